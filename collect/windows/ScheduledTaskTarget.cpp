#include "collect/windows/ScheduledTaskTarget.h"

#include "collect/mac/LocalDiagnosticsScheduledTasks.h"

namespace ov {

ScheduledTaskSnapshot ScheduledTaskTarget::apply(ScheduledTaskChange change,
                                                 const std::optional<ScheduledTaskTime>& time, std::stop_token stop,
                                                 const QString& ssh) const
{
    if (const Windows* windows = asWindows())
        return windows->winRM.scheduledTasks(change, time, std::move(stop));
    return LocalDiagnostics::scheduledTasks(change, time, asMac()->ssh, std::move(stop), ssh);
}

} // namespace ov
