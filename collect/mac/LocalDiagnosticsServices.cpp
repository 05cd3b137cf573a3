/*
 * Lists launchd jobs as a table: services runs `launchctl list`, and serviceRows reorders each
 * line's PID, exit status and label into the column order given to applyTableRule.
 */
#include "collect/mac/LocalDiagnosticsServices.h"

#include "collect/mac/CommandRunner.h"

namespace ov::LocalDiagnostics {

QList<QStringList> serviceRows(const QString& detail)
{
    QList<QStringList> rows;
    const QStringList lines = detailLines(detail);
    // Starts after the header line; with no lines at all the loop never runs.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList pieces = whitespacePieces(lines.at(i));
        if (pieces.size() != 3)
            continue;
        // A "-" in the PID column means the job has no process. The line "412 0 com.example.job"
        // becomes com.example.job, Running, 412, 0.
        const QString state = pieces.at(0) == QStringLiteral("-") ? QStringLiteral("Idle") : QStringLiteral("Running");
        rows << QStringList{pieces.at(2), state, pieces.at(0), pieces.at(1)};
    }
    return rows;
}

DiagnosticBlock services(std::stop_token stop, const QString& toolRoot)
{
    const DiagnosticBlock block = toolBlock(toolRoot, QStringLiteral("Current Services"),
                                            QStringLiteral("/bin/launchctl"), {QStringLiteral("list")}, std::move(stop),
                                            7, 500);
    return applyTableRule(
        block, {QStringLiteral("Service"), QStringLiteral("State"), QStringLiteral("PID"), QStringLiteral("Last Exit")},
        serviceRows);
}

} // namespace ov::LocalDiagnostics
