#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace ov {

// The operations the console can ask of a target's task scheduler. The raw
// text is what the target receives as the operation's name.
class ScheduledTaskChange {
public:
    enum Value : quint8 { list, install, run, enable, disable, schedule };

    constexpr ScheduledTaskChange(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    static const std::array<ScheduledTaskChange, 6>& allCases();
    // Exactly one of the six texts, in exact case.
    static std::optional<ScheduledTaskChange> fromRawValue(QStringView raw);

    QString rawValue() const;

private:
    Value value_;
};

inline size_t qHash(ScheduledTaskChange change, size_t seed = 0) noexcept
{
    return ::qHash(uint(change.value()), seed);
}

} // namespace ov
