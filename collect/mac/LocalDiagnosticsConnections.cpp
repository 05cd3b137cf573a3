/*
 * Runs netstat and keeps the protocol, addresses and state of each TCP line, leaving out the two
 * queue columns.
 */
#include "collect/mac/LocalDiagnosticsConnections.h"

#include "collect/mac/CommandRunner.h"

namespace ov::LocalDiagnostics {

QList<QStringList> connectionRows(const QString& detail)
{
    QList<QStringList> rows;
    for (const QString& line : detailLines(detail)) {
        const QStringList pieces = whitespacePieces(line);
        // Also drops the headings, as "Proto" does not start with "tcp", while tcp4 and tcp6 both
        // pass.
        if (pieces.size() < 5 || !pieces.at(0).startsWith(QStringLiteral("tcp")))
            continue;
        // "tcp4 0 0 *.22 *.* LISTEN" has six pieces and gives tcp4, LISTEN, *.22, *.*.
        const QString state = pieces.size() == 5 ? QStringLiteral("\u2014") : pieces.at(5);
        rows << QStringList{pieces.at(0), state, pieces.at(3), pieces.at(4)};
    }
    return rows;
}

DiagnosticBlock connections(std::stop_token stop, const QString& toolRoot)
{
    const DiagnosticBlock block =
        toolBlock(toolRoot, QStringLiteral("TCP Connections / Listeners"), QStringLiteral("/usr/sbin/netstat"),
                  {QStringLiteral("-an"), QStringLiteral("-p"), QStringLiteral("tcp")}, std::move(stop), 7, 500);
    return applyTableRule(block,
                          {QStringLiteral("Protocol"), QStringLiteral("State"), QStringLiteral("Local Address"),
                           QStringLiteral("Remote Address")},
                          connectionRows);
}

} // namespace ov::LocalDiagnostics
