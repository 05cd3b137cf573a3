#pragma once

#include "platform/Task.h"

#include <QObject>

#include <exception>
#include <functional>
#include <stop_token>

namespace ov {

// A failure handed back to the GUI thread; Cancelled arrives here too, and
// callers report nothing for it.
using JobFailed = std::function<void(std::exception_ptr)>;

// Runs `work` on a worker thread, then `done` with its value, or `failed`
// with what it threw, on the receiver's thread. Nothing is called once the
// receiver is gone.
template <class T>
TaskHandle runJob(QObject* receiver, std::function<T(std::stop_token)> work, std::function<void(T)> done,
                  JobFailed failed)
{
    return startTask(receiver, [work = std::move(work), done = std::move(done),
                                failed = std::move(failed)](const TaskContext& context) {
        try {
            T value = work(context.stopToken());
            context.post([done, value = std::move(value)] { done(value); });
        } catch (...) {
            context.post([failed, error = std::current_exception()] { failed(error); });
        }
    });
}

// Whether `error` is the cancellation of a task.
bool isCancellation(const std::exception_ptr& error);

} // namespace ov
