/*
 * Probes a remote target by trying its ways in one after another and turns what they return into
 * detection rows and one dashboard reading. Network results gate the SSH and WinRM attempts, and
 * the state of the management row decides whether an agent is still asked. Steps hand results on
 * through member fields and through the run's own copy of the state, which each publish updates at
 * once, so a later step can read a row that an earlier one has just set. Blocks gathered along the
 * way wait in collectedBlocks_ until the tail joins them to the rows.
 */
#include "workspace/RemoteProbe.h"

#include "collect/mac/LocalDiagnosticsSSH.h"
#include "collect/windows/Diagnostics.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "platform/Error.h"
#include "workspace/AgentLookup.h"

namespace ov {

namespace {

using P = WorkspaceProperty;
using namespace std::chrono_literals;

DetectionResult row(DetectionState state, QString detail)
{
    return DetectionResult(state, std::move(detail));
}

const QString probeReason = QStringLiteral("Orvane target probe");
const QString noSession =
    QStringLiteral("No verified management session. Configure direct WinRM HTTPS or select an enrolled agent.");

// A method without a result counts as not passed, so callers need no separate check for an absent
// one.
bool passed(const std::optional<DetectionResult>& result)
{
    return result && result->state == DetectionState::pass;
}

// Only the probe's own cancellation ends it quietly; a Cancelled that the
// transport raised for anything else is a failure like any other.
void rethrowIfCancelled(const ProbeRun& run)
{
    if (run.stopToken().stop_requested())
        throw Cancelled();
}


} // namespace

const QList<DetectionMethod>& RemoteProbe::networkRows()
{
    // Built on the first call and shared by later ones. The order of allCases() carries over,
    // which keeps these rows in the same order as the fields of the dashboard.
    static const QList<DetectionMethod> rows = [] {
        QList<DetectionMethod> list;
        for (DetectionMethod method : DetectionMethod::allCases())
            if (method == DetectionMethod::dns || method == DetectionMethod::ping || method.port())
                list.append(method);
        return list;
    }();
    return rows;
}

// The order matters: the network step needs the chosen ports, the SSH step needs the network
// results, and the tail reads the rows the others leave. A Cancelled from a step skips the rest,
// so a probe stopped that way publishes no dashboard reading.
void RemoteProbe::run(ProbeRun& run)
{
    resetRows(run);
    choosePorts(run);
    networkStep(run);
    sshStep(run);
    managedDeviceWinRMAndAgentSteps(run);
    tail(run);
}

void RemoteProbe::resetRows(ProbeRun& run) const
{
    for (DetectionMethod method : networkRows()) {
        if (host)
            run.setRow(method, row(DetectionState::testing, QStringLiteral("Checking ") + method.title() + u'.'));
        else
            run.setRow(method,
                       row(DetectionState::notApplicable, QStringLiteral("The managed device has no network hostname.")));
    }
    run.setRow(DetectionMethod::management,
               row(DetectionState::testing, QStringLiteral("Checking management connectivity.")));
}

void RemoteProbe::choosePorts(const ProbeRun& run)
{
    // Read once: the configuration does not change during the run.
    winRMPort_ = run.state().winRMPort();
    // Without an SSH target the port is still 22, because the network step takes a port either way
    // and the tail prints it in the row label.
    sshPort_ = ssh ? quint16(ssh->port()) : quint16(22);
    // True only with neither an SSH target nor a configured WinRM connection; one of them is
    // enough to turn it off.
    localNameFallback_ = !ssh && !run.state().configuredWinRM;
}

void RemoteProbe::networkStep(ProbeRun& run)
{
    if (!host) {
        // Replaces the results of an earlier run, so the later steps cannot act on a port that
        // answered for another target.
        networkResults_ = TargetNetworkResults{};
        run.checkCancellation();
        return;
    }
    TargetNetworkResults results =
        TargetProbe::network(*host, sshPort_, winRMPort_, localNameFallback_, sources.network);
    // The stop token is not an argument of the network call, so a cancellation is acted on here
    // once it returns, before its rows are published.
    run.checkCancellation();
    publishNetworkEvidence(run, results);
    networkResults_ = std::move(results);
}

void RemoteProbe::publishNetworkEvidence(ProbeRun& run, const TargetNetworkResults& results)
{
    for (DetectionMethod method : networkRows())
        run.setRow(method, results[method].value_or(
                               row(DetectionState::notTested, QStringLiteral("No authorized network test result."))));
}

void RemoteProbe::sshStep(ProbeRun& run)
{
    // Cleared ahead of the early returns, so the tail does not show blocks of an earlier run when
    // SSH is skipped.
    collectedBlocks_.clear();
    if (!ssh) {
        run.setRow(DetectionMethod::sshAuth,
                   row(DetectionState::notTested,
                       QStringLiteral("Enter an SSH username or configure an SSH target to test authentication.")));
        return;
    }
    const auto port = networkResults_[DetectionMethod::ssh];
    if (!port || port->state != DetectionState::pass) {
        run.setRow(DetectionMethod::sshAuth,
                   row(DetectionState::notTested, QStringLiteral("Authentication requires a reachable SSH port.")));
        return;
    }
    run.setRow(DetectionMethod::sshAuth,
               row(DetectionState::testing, QStringLiteral("Verifying the host key and SSH authentication.")));
    try {
        // Both calls must succeed before a row turns to pass: a login that works but whose
        // dashboard read throws still ends as a failed sshAuth row.
        LocalDiagnostics::verifyMac(*ssh, run.stopToken(), sources.local.ssh);
        LocalReading reading = LocalDiagnostics::read(DiagnosticPage::dashboard, options, ssh, run.stopToken(),
                                                      sources.local);
        run.checkCancellation();
        run.setRow(DetectionMethod::sshAuth,
                   row(DetectionState::pass,
                       QStringLiteral("The SSH login succeeded and the target identified itself as macOS.")));
        // This pass makes the last step return before it asks an agent. After an SSH failure the
        // management row stays at testing, and that step settles it.
        run.setRow(DetectionMethod::management,
                   row(DetectionState::pass, QStringLiteral("Direct macOS diagnostics via SSH.")));
        collectedBlocks_ = std::move(reading.blocks);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& error) {
        // Stopping may itself make the transport throw. Checking first keeps such an error from
        // being shown as a failed login.
        run.checkCancellation();
        run.setRow(DetectionMethod::sshAuth, row(DetectionState::fail, describe(error)));
    }
}

void RemoteProbe::managedDeviceWinRMAndAgentSteps(ProbeRun& run)
{
    const bool configured = run.state().configuredWinRM.has_value();
    const QString hostText = host.value_or(QString());
    std::optional<AgentMatch> match;
    const auto lookUp = [&] {
        AgentMatch found = findAgent(hostText, managedDeviceID, api, run.stopToken());
        run.checkCancellation();
        return found;
    };

    // The lookup runs early only where its answer can rule out direct WinRM. In other cases
    // without a configured connection it is put off until after the WinRM attempt.
    if (!configured && (managedDeviceID || (!ssh && canRequestDiagnostics && api))) {
        run.setRow(DetectionMethod::agent,
                   row(DetectionState::testing, QStringLiteral("Looking up the device in Managed Devices.")));
        match = lookUp();
        run.setRow(DetectionMethod::agent, match->evidence);
    }

    // No lookup yet counts as no device found, so direct WinRM can be tried without the service.
    const bool noDeviceFound = !match || match->foundNone();
    const bool direct = !ssh && !managedDeviceID && noDeviceFound;
    // A configured connection is tried even if the HTTPS port test did not pass. Without one, a
    // passed test is required, and the attempt goes to the resolved host on 5986 with integrated
    // authentication.
    if (direct && (configured || passed(networkResults_[DetectionMethod::winRMHTTPS]))) {
        run.setRow(DetectionMethod::management,
                   row(DetectionState::testing, QStringLiteral("Authenticating directly to WinRM HTTPS.")));
        try {
            const WinRMConfiguration configuration =
                configured ? *run.state().configuredWinRM
                           : WinRMConfiguration(WinRMTarget(networkResults_.resolvedHost, 5986),
                                                WinRMAuthentication::integrated());
            const DirectWinRM client(configuration.target, configuration.authentication, sources.winRMHttps);
            LocalReading reading = client.read(DiagnosticPage::dashboard, 1, {}, 60s, run.stopToken());
            run.checkCancellation();
            // The run's copy has the client at once, and the choice of the agent row below relies
            // on that. No property is named because directWinRM has no signal of its own.
            run.publish(P::none, [client](WorkspaceState& s) { s.directWinRM = client; });
            collectedBlocks_ = std::move(reading.blocks);
            run.setRow(DetectionMethod::management,
                       row(DetectionState::pass,
                           QStringLiteral("Direct WinRM HTTPS returned Windows CIM and local collector data.")));
        } catch (const std::exception& error) {
            rethrowIfCancelled(run);
            // Kept for two uses: the detail of the management row and the dashboard failure that
            // the tail publishes.
            failureText_ = describe(error);
        }
    } else if (direct && passed(networkResults_[DetectionMethod::winRMHTTP])) {
        failureText_ = QStringLiteral(
            "The PC accepts WinRM HTTP. Direct collection in this build requires a trusted WinRM HTTPS endpoint.");
    }

    std::optional<FleetDevice> device;
    if (run.state().directWinRM || configured) {
        run.setRow(DetectionMethod::agent, row(DetectionState::notApplicable,
                                               QStringLiteral("Direct WinRM operates without an enrolled agent.")));
    } else {
        if (!match)
            match = lookUp();
        device = match->device;
        run.setRow(DetectionMethod::agent, match->evidence);
    }
    // The change runs twice, now on the copy and later on the model's thread, so it captures
    // values and no references to locals. An empty device clears the one held before.
    run.publish(P::managedDevice, [device, allowed = canRequestDiagnostics](WorkspaceState& s) {
        s.managedDevice = device;
        s.canRequestManagedScans = allowed;
    });

    // Comes after the publish above, so the managed device is recorded even when SSH or WinRM
    // already gave a session.
    if (passed(run.state().detections.value(DetectionMethod::management, row(DetectionState::notTested, {}))))
        return;
    if (api && device && device->online && canRequestDiagnostics)
        return agentStep(run, *device);

    // The first reason that fits wins. For example, with no failure text, a matched device that is
    // offline falls through to the agent row's own detail.
    const QString agentDetail = run.state().detections.value(DetectionMethod::agent, row(DetectionState::notTested, {})).detail;
    QString detail;
    if (failureText_)
        detail = *failureText_;
    else if (device && device->online)
        detail = QStringLiteral("This operator cannot request agent diagnostics.");
    else if (managedDeviceID)
        detail = agentDetail;
    else if (!match)
        detail = noSession;
    else if (match->device || match->ambiguous)
        detail = agentDetail;
    else
        detail = noSession;
    run.setRow(DetectionMethod::management, row(DetectionState::fail, detail));
}

void RemoteProbe::agentStep(ProbeRun& run, const FleetDevice& device)
{
    const Diagnostics::Progress ignored = [](const QString&) {};
    try {
        // Null when the device reports no capabilities, which leads to the plain text summary.
        // Structured blocks need both the Windows platform and diagnostics equal to 1.
        const Capabilities* capabilities = device.capabilities ? &*device.capabilities : nullptr;
        if (device.platform == FleetDevice::windowsPlatform && capabilities && capabilities->diagnostics == 1) {
            const QByteArray bytes = Diagnostics::resultBytes(device, QStringLiteral("Probe"), probeReason, *api, {},
                                                              70s, ignored, run.stopToken(), *sources.agentClock);
            collectedBlocks_ += WindowsDiagnosticPayload::blocks(bytes, DiagnosticPage::dashboard);
        } else {
            const QString summary = Diagnostics::run(device, Diagnostics::systemSummary, probeReason, *api, 45s,
                                                     ignored, run.stopToken(), *sources.agentClock);
            collectedBlocks_.append(DiagnosticBlock{QStringLiteral("Agent System Summary"), {}, summary, {}, {}});
        }
        run.checkCancellation();
        run.setRow(DetectionMethod::management,
                   row(DetectionState::pass, QStringLiteral("The enrolled agent returned target information over HTTPS.")));
    } catch (const std::exception& error) {
        // An error here changes only the management row. failureText_ is left alone, so the tail
        // adds no dashboard failure for it.
        rethrowIfCancelled(run);
        run.setRow(DetectionMethod::management, row(DetectionState::fail, describe(error)));
    }
}

QList<DiagnosticField> RemoteProbe::detectionFields(const Detections& detections, quint16 sshPort, quint16 winRMPort)
{
    QList<DiagnosticField> fields;
    for (DetectionMethod method : DetectionMethod::allCases()) {
        // Two titles are replaced to show the port in use: an sshPort of 2222 gives "SSH 2222".
        QString label = method.title();
        if (method == DetectionMethod::ssh)
            label = QStringLiteral("SSH ") + QString::number(sshPort);
        else if (method == DetectionMethod::winRMHTTPS)
            label = QStringLiteral("WINRM ") + QString::number(winRMPort);
        const auto found = detections.constFind(method);
        const DetectionResult result =
            found != detections.constEnd() ? *found : DetectionResult(DetectionState::notTested, QString());
        fields.append(DiagnosticField{label, result.text + QStringLiteral(" · ") + result.detail});
    }
    return fields;
}

void RemoteProbe::tail(ProbeRun& run) const
{
    // Refers to the run's copy, so the rows read below include those set a moment ago, whether or
    // not the model has applied them yet.
    const WorkspaceState& state = run.state();
    QList<DiagnosticBlock> blocks{
        DiagnosticBlock{QStringLiteral("Target Device"), {DiagnosticField{QStringLiteral("Target"), state.target.label()}}},
        DiagnosticBlock{QStringLiteral("Detection Methods"), detectionFields(state.detections, sshPort_, winRMPort_)},
    };
    blocks += collectedBlocks_;
    LocalReading reading{DiagnosticPage::dashboard, sources.clock->currentDateTime(), std::move(blocks)};

    const auto management = state.detections.constFind(DetectionMethod::management);
    const bool failed = management != state.detections.constEnd() && management->state == DetectionState::fail;
    // Needs both a failed management row and a stored text. A failure without that text shows in
    // the rows alone.
    std::optional<QString> failure = failed ? failureText_ : std::nullopt;
    // The reading is published in either case, so a failed probe still shows its detection rows.
    // The failures signal is requested only when an entry is added.
    run.publish(WorkspaceProperty::readings | (failure ? WorkspaceProperty::failures : WorkspaceProperty::none),
                [reading = std::move(reading), failure](WorkspaceState& s) {
                    if (failure)
                        s.failures.insert(DiagnosticPage::dashboard, *failure);
                    s.readings.insert(DiagnosticPage::dashboard, reading);
                });
}

} // namespace ov
