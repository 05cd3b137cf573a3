/*
 * Runs the bundled helper through command() and turns its marker block into four labelled fields.
 * Cancellation, a declined prompt and failure leave by different ways, and the order of the checks
 * decides which one the caller sees.
 */
#include "collect/mac/LocalDiagnosticsAdministrator.h"

#include "collect/mac/CommandRunner.h"
#include "platform/Bundle.h"
#include "platform/Text.h"
#include "service/OVError.h"

#include <QFileInfo>
#include <QStringList>

#include <array>

namespace ov::LocalDiagnostics {

namespace {

const QString blockTitle = QStringLiteral("Administrator Health Checks");

} // namespace

std::optional<DiagnosticBlock> administratorHealth(std::stop_token stop, double timeLimit)
{
    const QString helper = Bundle::main().helpersPath() + QStringLiteral("/OrvaneAdministrator");
    const QFileInfo info(helper);
    if (!info.isFile() || !info.isExecutable())
        throw OVError::invalid(QStringLiteral("The local administrator diagnostic helper is missing."));

    const DiagnosticBlock block = command(blockTitle, helper, {}, stop, timeLimit, 24, false);
    // Comes first because a stopped run also leaves an issue, which would otherwise be thrown as
    // an ordinary error.
    if (stop.stop_requested())
        throw Cancelled();
    if (!block.detail)
        throw OVError::invalid(block.issue.value_or(QStringLiteral("Administrator diagnostics did not complete.")));
    // Tested before the issue, so a decline is still recognised when the helper also exits with a
    // failure status.
    if (*block.detail == QLatin1String("OV_ADMIN_CANCELLED"))
        return std::nullopt;
    // Whatever the helper printed explains its failure best.
    if (block.issue)
        throw OVError::invalid(*block.detail);
    return administratorHealthResult(*block.detail);
}

DiagnosticBlock administratorHealthResult(const QString& output)
{
    const QStringList lines = text::splitAtLineBreaks(output);
    // Five lines are the marker and one value for each of the four labels, which keeps the index i
    // + 1 below in range.
    if (lines.size() < 5 || lines.first() != QLatin1String("OV_ADMIN_HEALTH"))
        throw OVError::invalid(QStringLiteral("The administrator helper did not return health results."));

    static const std::array<QString, 4> labels{
        QStringLiteral("Remote Login"),
        QStringLiteral("Remote Apple Events"),
        QStringLiteral("Wake on Network Access"),
        QStringLiteral("FileVault"),
    };
    DiagnosticBlock block;
    block.title = blockTitle;
    for (qsizetype i = 0; i < qsizetype(labels.size()); ++i) {
        const QString& label = labels.at(i);
        const QString& line = lines.at(i + 1);
        const QString prefix = label + QStringLiteral(": ");
        // "FileVault: On" becomes "On"; a line without its label is shown whole.
        block.fields << DiagnosticField{label, line.startsWith(prefix) ? line.mid(prefix.size()) : line};
    }
    return block;
}

} // namespace ov::LocalDiagnostics
