/*
 * Supplies real time from the system's clocks, and simulated time that moves only through
 * advance(). In ManualClock one mutex guards elapsed_ and sleepers_, and one condition variable
 * carries both kinds of news: time has moved, or a sleeper has come or gone. A test therefore
 * starts its worker, calls waitForSleepers() and then advance().
 */
#include "platform/Clock.h"

namespace ov {

namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTimeUtc(); }
    bool sleepFor(std::stop_token stop, Duration duration) const override
    {
        return ov::sleepFor(std::move(stop), duration);
    }
};

} // namespace

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

bool sleepFor(std::stop_token stop, Clock::Duration duration)
{
    std::mutex mutex;
    // Both objects are local, so no other thread can notify them; with a predicate that stays
    // false, only the timeout or a stop request ends the wait.
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    // wait_for with a stop token returns early when a stop is requested.
    cv.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

bool Clock::sleepUntil(std::stop_token stop, TimePoint deadline) const
{
    // A deadline already past gives a negative duration, which ends the wait at once.
    return sleepFor(std::move(stop), deadline - now());
}

ManualClock::ManualClock(QDateTime start) : start_(std::move(start)) {}

Clock::TimePoint ManualClock::now() const
{
    std::lock_guard lock(mutex_);
    return TimePoint{} + elapsed_;
}

QDateTime ManualClock::currentDateTime() const
{
    std::lock_guard lock(mutex_);
    return start_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_).count());
}

bool ManualClock::sleepFor(std::stop_token stop, Duration duration) const
{
    std::unique_lock lock(mutex_);
    // Fixed once in elapsed time, so small advances add up: a 10 s sleep begun at 5 s ends when
    // the total reaches 15 s.
    const Duration deadline = elapsed_ + duration;
    ++sleepers_;
    changed_.notify_all();
    const bool reached = changed_.wait(lock, stop, [&] { return elapsed_ >= deadline; });
    --sleepers_;
    changed_.notify_all();
    // The wait reports only whether the deadline was reached; if a stop was requested as well, the
    // stop wins.
    return reached && !stop.stop_requested();
}

// Compares the absolute deadline under a single lock. The base version reads now() and then sleeps
// in two steps, and an advance() between them would delay the wake-up by that amount.
bool ManualClock::sleepUntil(std::stop_token stop, TimePoint deadline) const
{
    std::unique_lock lock(mutex_);
    ++sleepers_;
    changed_.notify_all();
    const bool reached = changed_.wait(lock, stop, [&] { return TimePoint{} + elapsed_ >= deadline; });
    --sleepers_;
    changed_.notify_all();
    return reached && !stop.stop_requested();
}

void ManualClock::advance(Duration by)
{
    {
        std::lock_guard lock(mutex_);
        elapsed_ += by;
    }
    changed_.notify_all();
}

int ManualClock::sleepers() const
{
    std::lock_guard lock(mutex_);
    return sleepers_;
}

void ManualClock::waitForSleepers(int count) const
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sleepers_ >= count; });
}

} // namespace ov
