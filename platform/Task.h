#pragma once

#include "platform/Clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace ov {

namespace detail {
struct TaskState;
}

// What a running task sees of itself: its cancellation and the way back to
// the GUI thread.
class TaskContext {
public:
    explicit TaskContext(std::shared_ptr<detail::TaskState> state);

    std::stop_token stopToken() const;
    bool isCancelled() const;
    // Throws ov::Cancelled when the task was cancelled.
    void throwIfCancelled() const;
    // Interruptible sleep on the real clock; false when cancelled.
    bool sleepFor(Clock::Duration duration) const;

    // Runs `fn` on the receiver's thread, unless the task has been cancelled or
    // the receiver is gone by the time it would run. This is the one place where
    // late results of an abandoned task are dropped.
    void post(std::function<void()> fn) const;
    // Like post(), but also after cancellation: for the end step that every
    // run takes (clearing its handle and progress). Dropped only when the
    // receiver is gone.
    void postAlways(std::function<void()> fn) const;

private:
    void deliver(std::function<void()> fn, bool unlessCancelled) const;

    std::shared_ptr<detail::TaskState> state_;
};

// Handle of one started task. Copies refer to the same task. Dropping the last
// handle neither waits for nor cancels the task.
class TaskHandle {
public:
    TaskHandle() = default;

    void cancel();
    bool isRunning() const;
    bool isCancelled() const;
    // Waits for the work function to return; true when it did within `timeout`.
    bool wait(std::chrono::milliseconds timeout) const;
    // True when this handle refers to a task at all.
    bool isValid() const { return static_cast<bool>(state_); }

private:
    friend TaskHandle startTask(QObject*, std::function<void(const TaskContext&)>);
    explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TaskState> state_;
};

// Starts `work` on a new worker thread. Posts go to `receiver`'s thread and are
// dropped once `receiver` is destroyed. An ov::Cancelled thrown by `work` ends
// the task quietly; any other escaping exception is logged and swallowed, so
// work functions report their own failures through post().
TaskHandle startTask(QObject* receiver, std::function<void(const TaskContext&)> work);

// Cancels every running task and waits for all of them to return and their
// threads to end. Called once when the application quits, so no worker
// outlives the objects it posts to or races the process's exit.
void cancelAllTasksAndWait();

} // namespace ov
