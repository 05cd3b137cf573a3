#pragma once

// Stands in for a target's task scheduler behind the Scheduled Tasks page:
// records each operation, answers with the snapshot or the failure it was
// given, and while held keeps the operation running until released or
// cancelled (then it throws Cancelled, as the real runners do).
//
//     test::FakeTaskScheduler scheduler;
//     scheduler.answer(snapshot);
//     ScheduledTasksWorkspaceModel model(ScheduledTaskTarget::mac(), "This Mac", scheduler.apply());

#include "operations/model/ScheduledTasksWorkspaceModel.h"
#include "platform/Error.h"
#include "service/OVError.h"

#include <QList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <variant>

namespace ov::test {

class FakeTaskScheduler {
public:
    FakeTaskScheduler() = default;
    // Lets held calls go and waits until no call is inside any more: a page
    // dropped mid-operation leaves its job to end on its own.
    ~FakeTaskScheduler()
    {
        release();
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return inside_ == 0; });
    }
    FakeTaskScheduler(const FakeTaskScheduler&) = delete;
    FakeTaskScheduler& operator=(const FakeTaskScheduler&) = delete;

    struct Call {
        ScheduledTaskChange change;
        std::optional<ScheduledTaskTime> time;
    };
    // A snapshot, or the sentence of an OVError.
    using Answer = std::variant<ScheduledTaskSnapshot, QString>;

    void answer(Answer answer)
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        wake_.notify_all();
    }
    QList<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    ScheduledTasksWorkspaceModel::Apply apply()
    {
        return [this](const ScheduledTaskTarget&, ScheduledTaskChange change,
                      const std::optional<ScheduledTaskTime>& time, std::stop_token stop) {
            std::unique_lock lock(mutex_);
            ++inside_;
            const std::shared_ptr<void> leave(nullptr, [this](void*) {
                --inside_;
                wake_.notify_all();
            });
            calls_ << Call{change, time};
            wake_.wait(lock, stop, [this] { return !held_; });
            if (stop.stop_requested())
                throw Cancelled();
            if (const auto* failure = std::get_if<QString>(&answer_))
                throw OVError::invalid(*failure);
            return std::get<ScheduledTaskSnapshot>(answer_);
        };
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    QList<Call> calls_;
    Answer answer_ = ScheduledTaskSnapshot{};
    bool held_ = false;
    int inside_ = 0;
};

// A task row as the Mac program reports the managed task or another job.
inline ScheduledTaskEntry approvedTask(const QString& id, std::optional<qint64> hour, std::optional<qint64> minute,
                                       const QString& state = QStringLiteral("Enabled"))
{
    return ScheduledTaskEntry{id, QStringLiteral("Orvane - Check Startup Disk Space"), state, {}, {}, {}, true, hour,
                              minute};
}
inline ScheduledTaskEntry viewOnlyTask(const QString& id, const QString& name = {})
{
    return ScheduledTaskEntry{id,  name.isEmpty() ? id : name, QStringLiteral("Loaded"), {}, {}, QStringLiteral("0"),
                              false, {}, {}};
}

} // namespace ov::test
