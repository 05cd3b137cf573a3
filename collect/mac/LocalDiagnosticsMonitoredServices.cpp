/*
 * Looks up the configured launchd labels in one `launchctl list` run. The output is parsed once
 * into three-piece entries, then each label is searched among them, so the result follows the
 * order of the labels and not that of the tool.
 */
#include "collect/mac/LocalDiagnosticsMonitoredServices.h"

#include "collect/mac/CommandRunner.h"

namespace ov::LocalDiagnostics {

QList<DiagnosticField> monitoredServiceStates(const QString& detail, const QStringList& labels)
{
    QList<QStringList> entries;
    const QStringList lines = detailLines(detail);
    // Starts at 1 to leave out the header line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList pieces = whitespacePieces(lines.at(i));
        if (pieces.size() == 3)
            entries << std::move(pieces);
    }

    QList<DiagnosticField> fields;
    for (const QString& label : labels) {
        QString state = QStringLiteral("Absent from this login session");
        for (const QStringList& entry : entries) {
            if (entry.at(2) != label)
                continue;
            // The first piece is the PID, or "-" when no process runs; the second is the last exit
            // status. "- 78 com.example.agent" gives "Idle · last exit 78", and "412 0
            // com.example.agent" gives "Running · PID 412".
            state = entry.at(0) == QStringLiteral("-") ? QStringLiteral("Idle \u00b7 last exit ") + entry.at(1)
                                                       : QStringLiteral("Running \u00b7 PID ") + entry.at(0);
            break;
        }
        fields << DiagnosticField{label, state};
    }
    return fields;
}

DiagnosticBlock monitoredServices(const QStringList& labels, std::stop_token stop, const QString& toolRoot)
{
    const QString title = QStringLiteral("Monitored Services");
    if (labels.isEmpty()) {
        DiagnosticBlock block;
        block.title = title;
        block.issue = QStringLiteral("Add launchd labels in Settings.");
        return block;
    }
    const DiagnosticBlock block =
        toolBlock(toolRoot, title, QStringLiteral("/bin/launchctl"), {QStringLiteral("list")}, std::move(stop), 7, 500);
    // An issue wins even when there is output, so labels are not reported as absent on the
    // strength of a partial list.
    if (!block.detail || block.issue)
        return block;
    DiagnosticBlock states;
    states.title = title;
    states.fields = monitoredServiceStates(*block.detail, labels);
    return states;
}

} // namespace ov::LocalDiagnostics
