/*
 * Turns the text of `netstat -rn` into the five-column "Routes" block: routes runs the tool and
 * hands routeRows to applyTableRule as the row parser.
 */
#include "collect/mac/LocalDiagnosticsRoutes.h"

#include "collect/mac/CommandRunner.h"

namespace ov::LocalDiagnostics {

QList<QStringList> routeRows(const QString& detail)
{
    QList<QStringList> rows;
    for (const QString& line : detailLines(detail)) {
        const QStringList pieces = whitespacePieces(line);
        // A title such as "Internet:" is a single piece and is dropped here. Four pieces are
        // enough because a route may show no expiry, so a row can be shorter than the five
        // columns.
        if (pieces.size() < 4 || pieces.at(0) == QStringLiteral("Destination"))
            continue;
        rows << pieces.mid(0, 5);
    }
    return rows;
}

DiagnosticBlock routes(std::stop_token stop, const QString& toolRoot)
{
    const DiagnosticBlock block = toolBlock(toolRoot, QStringLiteral("Routes"), QStringLiteral("/usr/sbin/netstat"),
                                            {QStringLiteral("-rn")}, std::move(stop), 7, 500);
    return applyTableRule(block,
                          {QStringLiteral("Destination"), QStringLiteral("Next Hop"), QStringLiteral("Flags"),
                           QStringLiteral("Interface"), QStringLiteral("Expires")},
                          routeRows);
}

} // namespace ov::LocalDiagnostics
