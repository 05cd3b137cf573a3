#pragma once

#include <optional>

namespace ov {

// A daily time on the target's own clock. Only make() builds one, so every
// value holds 0...23 and 0...59.
class ScheduledTaskTime {
public:
    static std::optional<ScheduledTaskTime> make(int hour, int minute)
    {
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return std::nullopt;
        return ScheduledTaskTime(hour, minute);
    }

    int hour() const { return hour_; }
    int minute() const { return minute_; }

    bool operator==(const ScheduledTaskTime&) const = default;

private:
    ScheduledTaskTime(int hour, int minute) : hour_(hour), minute_(minute) {}

    int hour_;
    int minute_;
};

} // namespace ov
