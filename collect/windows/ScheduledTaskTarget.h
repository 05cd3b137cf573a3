#pragma once

#include "collect/windows/DirectWinRM.h"
#include "targets/MacSSHTarget.h"

#include <QString>

#include <optional>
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

private:
    explicit ScheduledTaskTarget(std::variant<Windows, Mac> value) : value_(std::move(value)) {}

    std::variant<Windows, Mac> value_;
};

} // namespace ov
