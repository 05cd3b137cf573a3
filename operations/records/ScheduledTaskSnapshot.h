#pragma once

#include "service/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace ov {

// One task as the target reports it. `id` is unique within a snapshot.
struct ScheduledTaskEntry {
    QString id;
    QString name;
    // As reported; "disabled" in any letter case means disabled.
    QString state;
    std::optional<QString> lastRun;
    std::optional<QString> nextRun;
    std::optional<QString> result;
    // Only approved tasks may be run, enabled, disabled or rescheduled.
    bool approved = false;
    std::optional<qint64> hour;
    std::optional<qint64> minute;

    static ScheduledTaskEntry decodeJson(const json::Object& o);
    bool operator==(const ScheduledTaskEntry&) const = default;
};

// The task list of a target after an operation.
// The name the Mac program's managed task is shown with.
inline const QString managedMacTaskName = QStringLiteral("Orvane - Check Startup Disk Space");

struct ScheduledTaskSnapshot {
    QList<ScheduledTaskEntry> tasks;
    std::optional<QString> message;
    // The managed task already has its place on the target.
    bool reserved = false;

    static ScheduledTaskSnapshot decodeJson(const json::Object& o);
    // The snapshot of the Mac task program's output: its marker lines and the
    // launchd job list, read with the command runner's failure text
    // (`issue`). Throws OVError::invalid: the program's own error line first,
    // then the runner's failure, then a missing job list.
    static ScheduledTaskSnapshot macOutput(const std::optional<QString>& output, const std::optional<QString>& issue);
    bool operator==(const ScheduledTaskSnapshot&) const = default;
};

} // namespace ov
