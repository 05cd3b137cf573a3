/*
 * Runs a chain of sleep, refresh and sleep again, in which the next interval starts after the
 * refresh reports its end, so a slow refresh delays the next one. A loop number ties each callback
 * to the run that created it.
 */
#include "fleet/model/FleetAutoRefresh.h"

#include "console/ConsoleModel.h"

#include <QPointer>

namespace ov {

FleetAutoRefresh::FleetAutoRefresh(ConsoleModel& console, const Clock& clock, QObject* parent)
    : QObject(parent), console_(console), clock_(clock)
{
}

FleetAutoRefresh::~FleetAutoRefresh()
{
    stop();
}

void FleetAutoRefresh::restart()
{
    stop();
    running_ = true;
    sleep();
}

void FleetAutoRefresh::stop()
{
    // Cancelling cannot recall a callback that is already posted or a refresh under way. Raising
    // the number makes them stale: one that captured 3 finds 4 and does nothing.
    ++loop_;
    running_ = false;
    sleeper_.cancel();
    // A cancelled sleep returns at once; waiting for it keeps the worker from
    // touching the clock after its owner has gone.
    if (sleeper_.isValid())
        sleeper_.wait(std::chrono::seconds(5));
    sleeper_ = {};
}

void FleetAutoRefresh::sleep()
{
    const quint64 loop = loop_;
    const Clock* clock = &clock_;
    const Clock::TimePoint deadline = clock_.now() + interval;
    sleeper_ = startTask(this, [this, clock, deadline, loop](const TaskContext& context) {
        if (!clock->sleepUntil(context.stopToken(), deadline))
            return;
        context.post([this, loop] {
            if (loop != loop_)
                return;
            // The refresh may end after this object is destroyed, so the pointer is tested before
            // loop_ is read.
            QPointer<FleetAutoRefresh> self(this);
            console_.refresh([self, loop] {
                if (self && loop == self->loop_)
                    self->sleep();
            });
        });
    });
}

} // namespace ov
