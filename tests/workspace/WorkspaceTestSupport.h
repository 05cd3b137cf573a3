#pragma once

#include "collect/windows/DirectWinRM.h"
#include "collect/windows/WinRMConfiguration.h"
#include "platform/Bundle.h"
#include "service/FleetDevice.h"
#include "targets/Detection.h"
#include "targets/ProbeTarget.h"
#include "support/TestSupport.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QTemporaryDir>

namespace ov {

// Seeds the model's state and runs stand-in operations.
struct WorkspaceModelAccess {
    static WorkspaceState& state(LocalWorkspaceModel& model) { return model.state_; }
    static TaskHandle task(const LocalWorkspaceModel& model) { return model.task_; }
    // An operation that runs until it is cancelled; `ended` counts its end steps.
    static void startWaiting(LocalWorkspaceModel& model, int* ended)
    {
        model.startOperation([](const TaskContext& context) { context.sleepFor(std::chrono::hours(1)); },
                             [ended](bool) { ++*ended; });
    }
};

namespace test {

// A bundle tree of its own for the life of the object: the Windows programs a
// WinRM client needs and the administrator helper, when one is written.
class WorkspaceBundle {
public:
    WorkspaceBundle()
    {
        writeFile(path() + QStringLiteral("/Contents/Resources/Windows/DirectDiagnostics.ps1"), "# program\n");
        Bundle::setMainForTesting(path());
    }
    ~WorkspaceBundle() { Bundle::setMainForTesting({}); }
    WorkspaceBundle(const WorkspaceBundle&) = delete;
    WorkspaceBundle& operator=(const WorkspaceBundle&) = delete;

    QString path() const { return dir_.filePath(QStringLiteral("OrvaneConsole.app")); }
    QString helper() const { return path() + QStringLiteral("/Contents/Helpers/OrvaneAdministrator"); }
    void writeHelper(const QByteArray& body) { writeFile(helper(), "#!/bin/sh\n" + body, 0755); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

inline FleetDevice managedDevice(QString platform, bool online = true, std::optional<qint64> diagnostics = 1,
                                 bool revoked = false)
{
    FleetDevice device{.id = Identifier::random(), .name = QStringLiteral("PC01"), .platform = std::move(platform)};
    device.online = online;
    device.revoked = revoked;
    if (diagnostics)
        device.capabilities = Capabilities{.diagnostics = diagnostics};
    return device;
}

inline DirectWinRM winRM(quint16 port = 5986)
{
    return DirectWinRM(WinRMTarget(QStringLiteral("pc01.example.com"), port), WinRMAuthentication::integrated());
}

inline WinRMConfiguration configuration(WinRMAuthentication authentication, quint16 port = 5986)
{
    return WinRMConfiguration(WinRMTarget(QStringLiteral("pc01.example.com"), port), std::move(authentication));
}

inline DetectionResult row(DetectionState state)
{
    return DetectionResult(state, QStringLiteral("detail"));
}

// The titles of a reading's blocks, in order.
inline QStringList blockTitles(const LocalReading& reading)
{
    QStringList list;
    for (const DiagnosticBlock& block : reading.blocks)
        list.append(block.title);
    return list;
}

inline ProbeTarget sshTarget()
{
    return ProbeTarget(QStringLiteral("admin@mac01.example.com"));
}

inline ProbeTarget remoteTarget()
{
    return ProbeTarget(QStringLiteral("pc01.example.com"));
}

} // namespace test
} // namespace ov
