#pragma once

#include "collect/mac/LocalDiagnosticsRead.h"
#include "collect/mac/ScanOptions.h"
#include "platform/Clock.h"
#include "platform/HttpsClient.h"
#include "service/API.h"
#include "service/Identifier.h"
#include "targets/MacSSHTarget.h"
#include "workspace/ProbeRun.h"
#include "workspace/TargetProbe.h"

#include <QList>
#include <QString>

#include <optional>

namespace ov {

// The probe of a remote host or a managed device, in its fixed order: the
// row reset, the ports, the network step, the SSH step, the managed-device,
// WinRM and agent steps, and the tail that leaves the dashboard reading.
// Only Cancelled leaves run(); every other failure becomes a row.
class RemoteProbe {
public:
    struct Sources {
        LocalDiagnostics::LocalSources local;
        TargetProbe::Environment network;
        const Clock* clock = &Clock::system();
        // The roots a WinRM HTTPS endpoint must chain to; tests trust their CA.
        HttpsConfiguration winRMHttps;
        // Times the waits of agent requests.
        const Clock* agentClock = &Clock::continuous();
    };

    // Arguments, read-only during the run.
    std::optional<QString> host;
    std::optional<MacSSHTarget> ssh;
    ScanOptions options;
    std::optional<API> api;
    bool canRequestDiagnostics = false;
    std::optional<Identifier> managedDeviceID;
    Sources sources;

    void run(ProbeRun& run);

    // The rows the network step answers, in row order.
    static const QList<DetectionMethod>& networkRows();
    // One field per row in row order; a missing row reads "Untested · ".
    static QList<DiagnosticField> detectionFields(const Detections& detections, quint16 sshPort, quint16 winRMPort);

private:
    void resetRows(ProbeRun& run) const;
    void choosePorts(const ProbeRun& run);
    void networkStep(ProbeRun& run);
    void sshStep(ProbeRun& run);
    // The managed-device lookup, the WinRM HTTPS step and the agent step. They
    // read the arguments, the network results, the rows and collectedBlocks_,
    // and may set collectedBlocks_, failureText_, the management and agent
    // rows, managedDevice, canRequestManagedScans and directWinRM; never the
    // network or sshAuth rows. Cancelled passes through.
    void managedDeviceWinRMAndAgentSteps(ProbeRun& run);
    // The agent of a matched, online device for target information.
    void agentStep(ProbeRun& run, const FleetDevice& device);
    void tail(ProbeRun& run) const;
    static void publishNetworkEvidence(ProbeRun& run, const TargetNetworkResults& results);

    // Working values of one run.
    quint16 sshPort_ = 22;
    quint16 winRMPort_ = 5986;
    bool localNameFallback_ = false;
    TargetNetworkResults networkResults_;
    QList<DiagnosticBlock> collectedBlocks_;
    std::optional<QString> failureText_;
};

} // namespace ov
