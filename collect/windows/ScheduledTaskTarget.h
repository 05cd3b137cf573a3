#pragma once

#include "collect/mac/LocalDiagnosticsSSH.h"
#include "collect/windows/DirectWinRM.h"
#include "operations/records/ScheduledTaskChange.h"
#include "operations/records/ScheduledTaskSnapshot.h"
#include "operations/records/ScheduledTaskTime.h"
#include "targets/MacSSHTarget.h"

#include <QString>

#include <optional>
#include <stop_token>
#include <variant>

namespace ov {

// Where a scheduled-task operation goes: a Windows PC over WinRM HTTPS, or a
// Mac (This Mac without an SSH target, else the Mac over SSH).
class ScheduledTaskTarget {
public:
    struct Windows {
        DirectWinRM winRM;
    };
    struct Mac {
        std::optional<MacSSHTarget> ssh;
    };

    static ScheduledTaskTarget windows(DirectWinRM winRM) { return ScheduledTaskTarget(Windows{std::move(winRM)}); }
    static ScheduledTaskTarget mac(std::optional<MacSSHTarget> ssh = std::nullopt)
    {
        return ScheduledTaskTarget(Mac{std::move(ssh)});
    }

    const std::variant<Windows, Mac>& value() const { return value_; }
    const Windows* asWindows() const { return std::get_if<Windows>(&value_); }
    const Mac* asMac() const { return std::get_if<Mac>(&value_); }

    // The scheduler's name as the page shows it.
    QString platform() const
    {
        return asWindows() ? QStringLiteral("Windows Task Scheduler") : QStringLiteral("macOS LaunchAgents");
    }

    // Runs one operation on the target and returns the task list after it.
    // Windows: the PC's task runner over WinRM; Mac: the bundle's task script,
    // locally or through `ssh`. Blocks the calling thread, which must not be
    // the GUI thread; a stop on `stop` ends the run and throws Cancelled.
    // Other failures pass on unchanged (OVError, PlatformError, decoding and
    // transport errors).
    ScheduledTaskSnapshot apply(ScheduledTaskChange change, const std::optional<ScheduledTaskTime>& time,
                                std::stop_token stop = {},
                                const QString& ssh = LocalDiagnostics::defaultSSHProgram) const;

private:
    explicit ScheduledTaskTarget(std::variant<Windows, Mac> value) : value_(std::move(value)) {}

    std::variant<Windows, Mac> value_;
};

} // namespace ov
