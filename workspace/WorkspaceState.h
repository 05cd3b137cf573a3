#pragma once

#include "collect/windows/DirectWinRM.h"
#include "collect/windows/ScheduledTaskTarget.h"
#include "collect/windows/WinRMConfiguration.h"
#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticResult.h"
#include "diagnostics/model/LocalSnapshot.h"
#include "service/FleetDevice.h"
#include "targets/Detection.h"
#include "targets/ProbeTarget.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace ov {

// Everything the workspace knows about its current target, as plain values,
// with the rules the pages ask of it. LocalWorkspaceModel holds one and
// publishes its changes; tests build one directly.
struct WorkspaceState {
    // Published.
    QHash<DiagnosticPage, LocalReading> readings;
    QList<LocalSnapshot> history;
    std::optional<DiagnosticPage> active;
    ProbeTarget target = ProbeTarget::Local{};
    Detections detections;
    std::optional<FleetDevice> managedDevice;
    bool isProbing = false;
    QHash<DiagnosticPage, QString> failures;
    int count = 0;
    int total = 0;
    QUuid targetRevision = QUuid::createUuid();
    std::optional<QString> issue;

    // Private to the model.
    bool targetIsEdited = false;
    bool canRequestManagedScans = false;
    std::optional<DirectWinRM> directWinRM;
    std::optional<WinRMConfiguration> configuredWinRM;

    // The sshAuth row is there and passed.
    bool sshAuthPassed() const;

    // The target is treated as a Windows PC.
    bool isWindowsTarget() const;
    bool canCollect(DiagnosticPage page) const;
    bool canCollectSections() const;
    // Why pages cannot be collected; meaningful only where canCollect is false.
    QString collectionRequirement() const;
    // The WinRM HTTPS port the WinRM target sheet offers.
    quint16 winRMPort() const;
    std::optional<DirectWinRM> remediationConnection() const;
    std::optional<ScheduledTaskTarget> scheduledTaskTarget() const;
    bool canRemediateThisMac() const;
    // The account the console acts as on the target.
    std::optional<QString> remoteIdentity() const;
};

// The published properties, to name which of them a change touches.
enum class WorkspaceProperty : quint16 {
    none = 0,
    readings = 1 << 0,
    history = 1 << 1,
    active = 1 << 2,
    target = 1 << 3,
    detections = 1 << 4,
    managedDevice = 1 << 5,
    isProbing = 1 << 6,
    failures = 1 << 7,
    count = 1 << 8,
    total = 1 << 9,
    targetRevision = 1 << 10,
    issue = 1 << 11,
};
Q_DECLARE_FLAGS(WorkspaceProperties, WorkspaceProperty)
Q_DECLARE_OPERATORS_FOR_FLAGS(WorkspaceProperties)

using WorkspaceChange = std::function<void(WorkspaceState&)>;

} // namespace ov
