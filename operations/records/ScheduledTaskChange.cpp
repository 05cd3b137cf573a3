/*
 * Turns the six operations into their texts and back: fromRawValue compares its input with the
 * rawValue of each entry of allCases, so the switch is the one table of texts and a new operation
 * belongs in both.
 */
#include "operations/records/ScheduledTaskChange.h"

namespace ov {

const std::array<ScheduledTaskChange, 6>& ScheduledTaskChange::allCases()
{
    static const std::array<ScheduledTaskChange, 6> cases{list, install, run, enable, disable, schedule};
    return cases;
}

std::optional<ScheduledTaskChange> ScheduledTaskChange::fromRawValue(QStringView raw)
{
    for (ScheduledTaskChange change : allCases())
        if (raw == change.rawValue())
            return change;
    return std::nullopt;
}

QString ScheduledTaskChange::rawValue() const
{
    switch (value_) {
    case list:
        return QStringLiteral("list");
    case install:
        return QStringLiteral("install");
    case run:
        return QStringLiteral("run");
    case enable:
        return QStringLiteral("enable");
    case disable:
        return QStringLiteral("disable");
    case schedule:
        return QStringLiteral("schedule");
    }
    // Reached only when value_ holds none of the six enumerators.
    return {};
}

} // namespace ov
