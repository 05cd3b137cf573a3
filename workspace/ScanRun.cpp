/*
 * Scans the chosen pages in turn and records each as a reading or a failure. run() picks one
 * transport from the workspace state, checks an SSH Mac again before the first page, then lets
 * collect() send each page to WinRM, to the local or SSH reader, or to agentPage(). Results reach
 * the workspace as closures given to run.publish(), while a local list gathers them for the
 * snapshot and the portal. The transport members are filled at the top of run(), and collect() and
 * agentPage() depend on them.
 */
#include "workspace/ScanRun.h"

#include "collect/mac/LocalDiagnosticsSSH.h"
#include "collect/mac/LocalDiagnosticsStorage.h"
#include "collect/windows/Diagnostics.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "platform/Error.h"
#include "service/OVError.h"
#include "workspace/TargetInventory.h"

#include <QJsonDocument>

#include <algorithm>

namespace ov {

namespace {

using P = WorkspaceProperty;

// A member's value as a field shows it: a text as it is, anything else as JSON.
QString fieldText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    return QString::fromUtf8(json::write(value));
}

// One block without an issue is enough. A reading with no blocks, or with an issue in each, gives
// false and is left out of the portal upload.
bool holdsAResult(const LocalReading& reading)
{
    return std::any_of(reading.blocks.begin(), reading.blocks.end(),
                       [](const DiagnosticBlock& block) { return !block.issue; });
}

} // namespace

DiagnosticBlock ScanRun::jsonBlock(DiagnosticPage page, const QByteArray& bytes)
{
    const QJsonValue value = json::parse(bytes);
    DiagnosticBlock block{page.title(), {}, {}, {}, {}};
    // A parsed value that is not an object, such as an array, gives a block with a title and no
    // fields, not an error.
    if (value.isObject()) {
        // QJsonObject keeps its keys in ascending order.
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member)
            block.fields.append(DiagnosticField{member.key(), fieldText(member.value())});
    }
    return block;
}

void ScanRun::run(ProbeRun& run)
{
    const WorkspaceState& start = run.state();
    // An SSH target alone is not enough: the sshAuth row must have passed too.
    if (const std::optional<MacSSHTarget> ssh = start.target.ssh(); ssh && start.sshAuthPassed())
        ssh_ = *ssh;
    winRM_ = start.directWinRM;
    // The enrolled device is the last choice, so a set device_ means that neither SSH nor WinRM is
    // in use. collect() relies on this when it takes an empty device_ as the sign for the local or
    // SSH reader.
    if (!start.target.isLocal() && !ssh_ && !winRM_)
        device_ = start.managedDevice;

    if (ssh_) {
        try {
            LocalDiagnostics::verifyMac(*ssh_, run.stopToken(), sources.local.ssh);
        } catch (const std::exception& error) {
            // The stop request decides, not the type of the exception: an interrupted check must
            // not mark the target as failed.
            if (run.stopToken().stop_requested())
                throw Cancelled();
            const QString text = describe(error);
            // Failing the sshAuth row also makes sshAuthPassed() false, so canCollect() no longer
            // accepts the SSH route. The scan then ends with no page run, no snapshot and no
            // upload.
            run.publish(P::detections | P::issue, [text](WorkspaceState& s) {
                s.detections.insert(DetectionMethod::sshAuth, DetectionResult(DetectionState::fail, text));
                s.detections.insert(DetectionMethod::management,
                                    DetectionResult(DetectionState::fail,
                                                    QStringLiteral("Direct SSH could not be verified.")));
                s.issue = text;
            });
            return;
        }
    }

    QList<LocalReading> collected;
    for (const DiagnosticPage page : pages) {
        run.checkCancellation();
        run.publish(P::active, [page](WorkspaceState& s) { s.active = page; });
        try {
            LocalReading reading = collect(run, page);
            // A reading that arrives after a stop is dropped here. The exception lands in the
            // catch below, which passes it on as Cancelled.
            run.checkCancellation();
            run.publish(P::failures | P::readings, [reading](WorkspaceState& s) {
                // A page that succeeds loses its earlier failure. The reverse does not hold: a
                // page that fails keeps its earlier reading.
                s.failures.remove(reading.page);
                s.readings.insert(reading.page, reading);
            });
            collected.append(std::move(reading));
        } catch (const std::exception& error) {
            // Only the scan's own cancellation ends it quietly.
            if (run.stopToken().stop_requested())
                throw Cancelled();
            const QString text = describe(error);
            run.publish(P::failures, [page, text](WorkspaceState& s) { s.failures.insert(page, text); });
            if (save)
                collected.append(LocalReading{page, sources.clock->currentDateTime(),
                                              {DiagnosticBlock{QStringLiteral("Collection Error"), {}, {}, text, {}}}});
        }
        // Failed pages count too, so three pages with one failure raise the count by three.
        run.publish(P::count, [](WorkspaceState& s) { ++s.count; });
    }

    // When save is true, saveSnapshot must hold a callable, since calling an empty std::function
    // throws std::bad_function_call.
    if (save)
        saveSnapshot(collected);
    if (api) {
        QList<LocalReading> results;
        for (const LocalReading& reading : collected)
            if (holdsAResult(reading))
                results.append(reading);
        // A Windows device reached over SSH is not flagged as Windows, because device_ stays empty
        // then; isWindowsTarget() decides the same way.
        const bool windows = winRM_ || (device_ && device_->platform == FleetDevice::windowsPlatform);
        PortalInventory::publish(results, run.state().target, device_, windows, *api, run.stopToken());
    }
}

LocalReading ScanRun::collect(const ProbeRun& run, DiagnosticPage page) const
{
    const WorkspaceState& state = run.state();
    // The exception becomes this page's failure text in run(), and the scan goes on with the next
    // page.
    if (!state.canCollect(page))
        throw OVError::invalid(state.collectionRequirement());

    LocalReading reading;
    if (winRM_)
        reading = winRM_->read(page, options.windowsLogHours, options.windowsParameters(page),
                               std::chrono::seconds(300), run.stopToken());
    else if (!device_)
        reading = LocalDiagnostics::read(page, options, ssh_, run.stopToken(), sources.local);
    else if (!api)
        throw OVError::invalid(QStringLiteral("Sign in to Managed Devices to run a scan."));
    else
        reading = agentPage(run, page);

    // Publishing replaces the whole reading of a page, so the block of detections is carried over
    // from the held dashboard; without this a new scan would drop it.
    if (page == DiagnosticPage::dashboard) {
        const auto held = state.readings.constFind(DiagnosticPage::dashboard);
        if (held != state.readings.constEnd())
            if (const DiagnosticBlock* detections = findBlock(held->blocks, QStringLiteral("Detection Methods")))
                reading.blocks.prepend(*detections);
    }
    return reading;
}

// Dereferences device_ and api without a test; collect() comes here only once both are known to be
// set.
LocalReading ScanRun::agentPage(const ProbeRun& run, DiagnosticPage page) const
{
    const WorkspaceState& state = run.state();
    const bool windows = device_->platform == FleetDevice::windowsPlatform;
    const QJsonObject parameters = windows ? options.windowsParameters(page) : QJsonObject();
    const QString reason = QStringLiteral("Orvane ") + page.title(state.isWindowsTarget()) + QStringLiteral(" scan");
    // Macs are asked by windowsSection() as well, the same name canCollect() looked up in the
    // section list for the device's platform.
    const QByteArray bytes =
        Diagnostics::resultBytes(*device_, page.windowsSection(), reason, *api, parameters, std::chrono::seconds(300),
                                 [](const QString&) {}, run.stopToken(), *sources.agentClock);
    QList<DiagnosticBlock> blocks;
    if (windows)
        blocks = WindowsDiagnosticPayload::blocks(bytes, page);
    else if (page == DiagnosticPage::storage)
        blocks = LocalDiagnostics::agentStorage(bytes);
    else
        blocks = {jsonBlock(page, bytes)};
    return LocalReading{page, sources.clock->currentDateTime(), std::move(blocks)};
}

} // namespace ov
