#pragma once

#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace ov {

// Time as the console's loops and timers see it. Production code uses
// Clock::system(); tests hand in a ManualClock so nothing waits for real time.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual QDateTime currentDateTime() const = 0;
    // Sleeps for `duration`; returns false at once when `stop` is requested.
    virtual bool sleepFor(std::stop_token stop, Duration duration) const = 0;
    // Sleeps until `deadline` on this clock; returns false at once when `stop`
    // is requested.
    virtual bool sleepUntil(std::stop_token stop, TimePoint deadline) const;

    static const Clock& system();
};

// Interruptible sleep on the real monotonic clock: wakes at once on a stop request.
bool sleepFor(std::stop_token stop, Clock::Duration duration);

class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));

    TimePoint now() const override;
    QDateTime currentDateTime() const override;
    bool sleepFor(std::stop_token stop, Duration duration) const override;
    bool sleepUntil(std::stop_token stop, TimePoint deadline) const override;

    // Moves time forward and wakes every sleeper whose deadline has passed.
    void advance(Duration by);
    // Number of threads currently sleeping on this clock.
    int sleepers() const;
    // Blocks until at least `count` threads sleep on this clock, so a test can
    // advance time only once the worker is waiting.
    void waitForSleepers(int count) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    Duration elapsed_{};
    QDateTime start_;
    mutable int sleepers_ = 0;
};

} // namespace ov
