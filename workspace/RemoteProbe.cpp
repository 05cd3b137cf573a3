#include "workspace/RemoteProbe.h"

#include "collect/mac/LocalDiagnosticsSSH.h"
#include "platform/Error.h"

namespace ov {

namespace {

DetectionResult row(DetectionState state, QString detail)
{
    return DetectionResult(state, std::move(detail));
}


} // namespace

const QList<DetectionMethod>& RemoteProbe::networkRows()
{
    static const QList<DetectionMethod> rows = [] {
        QList<DetectionMethod> list;
        for (DetectionMethod method : DetectionMethod::allCases())
            if (method == DetectionMethod::dns || method == DetectionMethod::ping || method.port())
                list.append(method);
        return list;
    }();
    return rows;
}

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
    sshPort_ = ssh ? quint16(ssh->port()) : quint16(22);
    localNameFallback_ = !ssh && !run.state().configuredWinRM;
}

void RemoteProbe::networkStep(ProbeRun& run)
{
    if (!host) {
        networkResults_ = TargetNetworkResults{};
        run.checkCancellation();
        return;
    }
    TargetNetworkResults results =
        TargetProbe::network(*host, sshPort_, winRMPort_, localNameFallback_, sources.network);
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
        LocalDiagnostics::verifyMac(*ssh, run.stopToken(), sources.local.ssh);
        LocalReading reading = LocalDiagnostics::read(DiagnosticPage::dashboard, options, ssh, run.stopToken(),
                                                      sources.local);
        run.checkCancellation();
        run.setRow(DetectionMethod::sshAuth,
                   row(DetectionState::pass,
                       QStringLiteral("The SSH login succeeded and the target identified itself as macOS.")));
        run.setRow(DetectionMethod::management,
                   row(DetectionState::pass, QStringLiteral("Direct macOS diagnostics via SSH.")));
        collectedBlocks_ = std::move(reading.blocks);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& error) {
        run.checkCancellation();
        run.setRow(DetectionMethod::sshAuth, row(DetectionState::fail, describe(error)));
    }
}

void RemoteProbe::managedDeviceWinRMAndAgentSteps(ProbeRun&)
{
    // Not built yet: without them the management row of a target that SSH
    // did not verify stays at its "Checking" text.
}

QList<DiagnosticField> RemoteProbe::detectionFields(const Detections& detections, quint16 sshPort, quint16 winRMPort)
{
    QList<DiagnosticField> fields;
    for (DetectionMethod method : DetectionMethod::allCases()) {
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
    const WorkspaceState& state = run.state();
    QList<DiagnosticBlock> blocks{
        DiagnosticBlock{QStringLiteral("Target Device"), {DiagnosticField{QStringLiteral("Target"), state.target.label()}}},
        DiagnosticBlock{QStringLiteral("Detection Methods"), detectionFields(state.detections, sshPort_, winRMPort_)},
    };
    blocks += collectedBlocks_;
    LocalReading reading{DiagnosticPage::dashboard, sources.clock->currentDateTime(), std::move(blocks)};

    const auto management = state.detections.constFind(DetectionMethod::management);
    const bool failed = management != state.detections.constEnd() && management->state == DetectionState::fail;
    std::optional<QString> failure = failed ? failureText_ : std::nullopt;
    run.publish(WorkspaceProperty::readings | (failure ? WorkspaceProperty::failures : WorkspaceProperty::none),
                [reading = std::move(reading), failure](WorkspaceState& s) {
                    if (failure)
                        s.failures.insert(DiagnosticPage::dashboard, *failure);
                    s.readings.insert(DiagnosticPage::dashboard, reading);
                });
}

} // namespace ov
