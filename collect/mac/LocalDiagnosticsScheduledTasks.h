#pragma once

#include "collect/mac/LocalDiagnosticsSSH.h"
#include "operations/records/ScheduledTaskChange.h"
#include "operations/records/ScheduledTaskSnapshot.h"
#include "operations/records/ScheduledTaskTime.h"
#include "targets/MacSSHTarget.h"

#include <optional>
#include <stop_token>

namespace ov::LocalDiagnostics {

// Runs one scheduled-task operation through the bundle's Tasks/MacScheduledTasks.sh,
// on This Mac (no `target`) or on the Mac over SSH, and reads the snapshot
// from its output. The script text travels as one word of
// `/bin/sh -c <text> orvane-tasks <operation> [hour minute]`. Blocks the
// calling thread for the whole run. Throws OVError::invalid, PlatformError
// (the script unreadable), or Cancelled once `stop` is set.
ScheduledTaskSnapshot scheduledTasks(ScheduledTaskChange change, const std::optional<ScheduledTaskTime>& time,
                                     const std::optional<MacSSHTarget>& target, std::stop_token stop = {},
                                     const QString& ssh = defaultSSHProgram);

} // namespace ov::LocalDiagnostics
