/*
 * Answers what the pages and the scan ask about the current target: whether a page can be
 * collected, over which connection, and under which account. The methods only read the state, so
 * each answer reflects the fields at the moment of the call. Those that offer a scan or a
 * connection refuse while targetIsEdited is set, because the stored connections may belong to the
 * target before the edit.
 */
#include "workspace/WorkspaceState.h"

#include "collect/windows/DiagnosticsSections.h"

namespace ov {

bool WorkspaceState::sshAuthPassed() const
{
    const auto row = detections.constFind(DetectionMethod::sshAuth);
    return row != detections.constEnd() && row->state == DetectionState::pass;
}

bool WorkspaceState::isWindowsTarget() const
{
    if (directWinRM)
        return true;
    if (!managedDevice || managedDevice->platform != FleetDevice::windowsPlatform)
        return false;
    // A passed SSH login outranks the platform of the enrolled device.
    return !sshAuthPassed();
}

bool WorkspaceState::canCollect(DiagnosticPage page) const
{
    if (targetIsEdited)
        return false;
    if (target.isLocal())
        return true;
    if (directWinRM)
        return true;
    if (target.ssh() && sshAuthPassed())
        return true;
    // Once WinRM is configured there is no fallback to the agent: without a live directWinRM the
    // page is refused.
    if (configuredWinRM)
        return false;
    if (!canRequestManagedScans)
        return false;
    if (!managedDevice || !managedDevice->online || managedDevice->revoked || !managedDevice->capabilities
        || managedDevice->capabilities->diagnostics != 1)
        return false;
    const QStringList& sections =
        managedDevice->platform == FleetDevice::windowsPlatform ? Diagnostics::windowsSections : Diagnostics::sections;
    // Both lists are searched by windowsSection(), whatever the platform, and agentPage() sends
    // that same name.
    return sections.contains(page.windowsSection());
}

bool WorkspaceState::canCollectSections() const
{
    for (DiagnosticPage page : DiagnosticPage::allCases())
        if (canCollect(page))
            return true;
    return false;
}

// The first matching reason wins, so an offline device is reported before a missing permission.
QString WorkspaceState::collectionRequirement() const
{
    if (targetIsEdited)
        return QStringLiteral("Click Probe to select the target before running a scan.");
    if (!managedDevice)
        return QStringLiteral("For Windows, configure a trusted WinRM HTTPS connection or use an enrolled agent. "
                              "For macOS, use SSH or select This Mac.");
    if (!managedDevice->online)
        return QStringLiteral("The enrolled device is offline. Refresh the target when the agent reconnects.");
    if (!canRequestManagedScans)
        return QStringLiteral("Sign in with an operator account that has Diagnostics permission, then probe again.");
    return QStringLiteral("This agent does not advertise this diagnostic section.");
}

quint16 WorkspaceState::winRMPort() const
{
    if (!configuredWinRM)
        return 5986;
    const int port = configuredWinRM->target.endpoint().port();
    // The range is tested before the cast, which would otherwise wrap: 70000 would become 4464.
    // Both 70000 and -1 give 5986.
    return port > 0 && port <= 65535 ? quint16(port) : quint16(5986);
}

std::optional<DirectWinRM> WorkspaceState::remediationConnection() const
{
    if (targetIsEdited)
        return std::nullopt;
    return directWinRM;
}

// Tries This Mac, then WinRM, then a verified SSH login. A target known only through its enrolled
// agent gets no value.
std::optional<ScheduledTaskTarget> WorkspaceState::scheduledTaskTarget() const
{
    if (targetIsEdited)
        return std::nullopt;
    if (target.isLocal())
        return ScheduledTaskTarget::mac();
    if (directWinRM)
        return ScheduledTaskTarget::windows(*directWinRM);
    if (const auto ssh = target.ssh(); ssh && sshAuthPassed())
        return ScheduledTaskTarget::mac(*ssh);
    return std::nullopt;
}

bool WorkspaceState::canRemediateThisMac() const
{
    return !targetIsEdited && target.isLocal();
}

std::optional<QString> WorkspaceState::remoteIdentity() const
{
    if (directWinRM) {
        // A user name is reported only for Kind::windows; any other WinRM connection is shown as
        // Kerberos.
        if (configuredWinRM && configuredWinRM->authentication.kind() == WinRMAuthentication::Kind::windows)
            return configuredWinRM->authentication.username();
        return QStringLiteral("Kerberos");
    }
    if (const auto ssh = target.ssh(); ssh && sshAuthPassed())
        return ssh->user();
    return std::nullopt;
}

} // namespace ov
