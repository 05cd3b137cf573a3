#pragma once

#include "platform/Clock.h"

#include <functional>
#include <mutex>

namespace ov::test {

// A clock whose sleeps end at once and move its time on by as much: a loop
// that waits 2 s between polls runs through in no time, and the test sees
// exactly the times the loop saw. advance() stands for time that an
// operation itself takes.
class InstantClock final : public Clock {
public:
    TimePoint now() const override
    {
        std::lock_guard lock(mutex_);
        return TimePoint{} + elapsed_;
    }
    QDateTime currentDateTime() const override
    {
        std::lock_guard lock(mutex_);
        return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)
            .addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_).count());
    }
    bool sleepFor(std::stop_token stop, Duration duration) const override
    {
        if (stop.stop_requested())
            return false;
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            elapsed_ += duration;
            ++sleeps_;
            hook = onSleep_;
        }
        if (hook)
            hook();
        return !stop.stop_requested();
    }

    void advance(Duration by)
    {
        std::lock_guard lock(mutex_);
        elapsed_ += by;
    }
    int sleeps() const
    {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    // Runs after each sleep, before the sleeper goes on (to cancel it, say).
    void onSleep(std::function<void()> hook)
    {
        std::lock_guard lock(mutex_);
        onSleep_ = std::move(hook);
    }

private:
    mutable std::mutex mutex_;
    mutable Duration elapsed_{};
    mutable int sleeps_ = 0;
    std::function<void()> onSleep_;
};

} // namespace ov::test
