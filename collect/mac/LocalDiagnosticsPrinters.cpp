/*
 * Lists the print queues from `lpstat -p`, with printerRows as the rule that makes the table rows.
 */
#include "collect/mac/LocalDiagnosticsPrinters.h"

#include "collect/mac/CommandRunner.h"

namespace ov::LocalDiagnostics {

QList<QStringList> printerRows(const QString& detail)
{
    QList<QStringList> rows;
    for (const QString& line : detailLines(detail)) {
        // At most three pieces, so the state keeps its blanks: "printer office is idle. enabled"
        // gives "office" and "is idle. enabled". Lines with another first word are dropped.
        const QStringList pieces = whitespacePieces(line, 3);
        if (pieces.size() == 3 && pieces.at(0) == QStringLiteral("printer"))
            rows << QStringList{pieces.at(1), pieces.at(2)};
    }
    return rows;
}

DiagnosticBlock printers(std::stop_token stop, const QString& toolRoot)
{
    const DiagnosticBlock block = toolBlock(toolRoot, QStringLiteral("Printers"), QStringLiteral("/usr/bin/lpstat"),
                                            {QStringLiteral("-p")}, std::move(stop), 7, 500);
    return applyTableRule(block, {QStringLiteral("Printer"), QStringLiteral("State")}, printerRows);
}

} // namespace ov::LocalDiagnostics
