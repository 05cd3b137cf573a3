#include "platform/Task.h"

#include "platform/Error.h"

#include <QDebug>
#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

namespace ov {

namespace detail {

struct TaskState {
    std::stop_source stop;

    // Guards `receiver`: cleared from the receiver's destroyed() on its own
    // thread, read by post() on the worker.
    std::mutex receiverMutex;
    QObject* receiver = nullptr;
    QMetaObject::Connection destroyedConnection;

    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;

    // The worker, handed to the registry's `ended` once the work is done.
    std::thread thread;
};

} // namespace detail

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable empty;
    std::list<std::shared_ptr<detail::TaskState>> running;
    // Workers whose task is done but whose thread may still be ending: its
    // thread-local state (OpenSSL's among it) is torn down after the work
    // returns, and must not race the process's exit. Joined by the next
    // startTask() and by cancelAllTasksAndWait().
    std::list<std::thread> ended;
};

Registry& registry()
{
    static Registry* instance = new Registry; // never destroyed: workers may outlive static teardown
    return *instance;
}

// Their work is done: each join waits only for the thread's own teardown.
void joinAll(std::list<std::thread>& threads)
{
    for (std::thread& thread : threads)
        if (thread.joinable())
            thread.join();
}

void finish(const std::shared_ptr<detail::TaskState>& state)
{
    QObject::disconnect(state->destroyedConnection);
    {
        std::lock_guard lock(state->doneMutex);
        state->done = true;
    }
    state->doneChanged.notify_all();
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.running.remove(state);
    reg.ended.push_back(std::move(state->thread));
    if (reg.running.empty())
        reg.empty.notify_all();
}

} // namespace

TaskContext::TaskContext(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

std::stop_token TaskContext::stopToken() const
{
    return state_->stop.get_token();
}

bool TaskContext::isCancelled() const
{
    return state_->stop.stop_requested();
}

void TaskContext::throwIfCancelled() const
{
    if (isCancelled())
        throw Cancelled();
}

bool TaskContext::sleepFor(Clock::Duration duration) const
{
    return ov::sleepFor(stopToken(), duration);
}

void TaskContext::post(std::function<void()> fn) const
{
    if (isCancelled())
        return;
    deliver(std::move(fn), true);
}

void TaskContext::postAlways(std::function<void()> fn) const
{
    deliver(std::move(fn), false);
}

void TaskContext::deliver(std::function<void()> fn, bool unlessCancelled) const
{
    std::lock_guard lock(state_->receiverMutex);
    if (!state_->receiver)
        return;
    // While the lock is held the receiver cannot finish destroyed(), and Qt
    // discards events still queued for an object it destroys.
    auto state = state_;
    QMetaObject::invokeMethod(
        state_->receiver,
        [state, fn = std::move(fn), unlessCancelled] {
            if (unlessCancelled && state->stop.stop_requested())
                return;
            fn();
        },
        Qt::QueuedConnection);
}

void TaskHandle::cancel()
{
    if (state_)
        state_->stop.request_stop();
}

bool TaskHandle::isRunning() const
{
    if (!state_)
        return false;
    std::lock_guard lock(state_->doneMutex);
    return !state_->done;
}

bool TaskHandle::isCancelled() const
{
    return state_ && state_->stop.stop_requested();
}

bool TaskHandle::wait(std::chrono::milliseconds timeout) const
{
    if (!state_)
        return true;
    std::unique_lock lock(state_->doneMutex);
    return state_->doneChanged.wait_for(lock, timeout, [&] { return state_->done; });
}

TaskHandle startTask(QObject* receiver, std::function<void(const TaskContext&)> work)
{
    auto state = std::make_shared<detail::TaskState>();
    if (receiver) {
        state->receiver = receiver;
        std::weak_ptr<detail::TaskState> weak = state;
        state->destroyedConnection = QObject::connect(receiver, &QObject::destroyed, [weak] {
            if (auto s = weak.lock()) {
                std::lock_guard lock(s->receiverMutex);
                s->receiver = nullptr;
            }
        });
    }
    Registry& reg = registry();
    std::list<std::thread> ended;
    {
        std::lock_guard lock(reg.mutex);
        reg.running.push_back(state);
        ended.swap(reg.ended);
        // Made under the lock, so the worker's finish() finds its own thread stored.
        state->thread = std::thread([state, work = std::move(work)]() mutable {
            {
                // The work and what it captured are gone before the task counts as done.
                auto run = std::move(work);
                try {
                    run(TaskContext(state));
                } catch (const Cancelled&) {
                } catch (const std::exception& e) {
                    qWarning("A background task ended with an unhandled error: %s", e.what());
                } catch (...) {
                    qWarning("A background task ended with an unhandled error.");
                }
            }
            finish(state);
        });
    }
    joinAll(ended);
    return TaskHandle(state);
}

void cancelAllTasksAndWait()
{
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    for (auto& state : reg.running)
        state->stop.request_stop();
    reg.empty.wait(lock, [&] { return reg.running.empty(); });
    std::list<std::thread> ended;
    ended.swap(reg.ended);
    lock.unlock();
    joinAll(ended);
}

} // namespace ov
