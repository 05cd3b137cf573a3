/*
 * Shows the processes that `ps` sorts by CPU use, with printed columns rearranged so that the name
 * leads.
 */
#include "collect/mac/LocalDiagnosticsProcesses.h"

#include "collect/mac/CommandRunner.h"

namespace ov::LocalDiagnostics {

QList<QStringList> processRows(const QString& detail)
{
    QList<QStringList> rows;
    const QStringList lines = detailLines(detail);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The limit of 4 keeps a command with blanks whole: "501 12.5 0.3 /opt/My Tool" becomes
        // "/opt/My Tool", "501", "12.5", "0.3".
        const QStringList pieces = whitespacePieces(lines.at(i), 4);
        if (pieces.size() == 4)
            rows << QStringList{pieces.at(3), pieces.at(0), pieces.at(1), pieces.at(2)};
    }
    return rows;
}

DiagnosticBlock processes(std::stop_token stop, const QString& toolRoot)
{
    // The 30 lines include the header, which leaves 29 processes.
    const DiagnosticBlock block = toolBlock(
        toolRoot, QStringLiteral("Top Processes"), QStringLiteral("/bin/ps"),
        {QStringLiteral("-Ar"), QStringLiteral("-o"), QStringLiteral("pid,pcpu,pmem,comm")}, std::move(stop), 7, 30);
    return applyTableRule(
        block, {QStringLiteral("Process"), QStringLiteral("PID"), QStringLiteral("CPU %"), QStringLiteral("Memory %")},
        processRows);
}

} // namespace ov::LocalDiagnostics
