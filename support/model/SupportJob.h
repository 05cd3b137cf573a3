#pragma once

#include "platform/Task.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace ov {

// What a job's work function left behind: its value or what it threw.
template <class R>
struct JobOutcome {
    std::optional<R> value;
    std::exception_ptr error;

    bool succeeded() const { return value.has_value(); }
};

// The user's text for a failure; none for a cancellation, which is never shown.
std::optional<QString> failureText(const std::exception_ptr& error);

// One job of a support session: blocking work off the GUI thread whose outcome
// comes back to the GUI thread. Unlike a plain task post, the outcome is
// delivered after cancel() too, so the job can always do its own bookkeeping;
// it checks isCancelled() there and shows nothing. Nothing is delivered once
// the receiver is gone. Copies share one cancellation.
class SupportJob {
public:
    SupportJob();

    void cancel() const;
    bool isCancelled() const;
    std::stop_token stopToken() const;

    // Runs `work` on a worker, then `done` on the receiver's thread.
    template <class R>
    void run(QObject* receiver, std::function<R(std::stop_token)> work,
             std::function<void(JobOutcome<R>)> done) const
    {
        start(receiver, [work = std::move(work), done = std::move(done)](
                            std::stop_token stop, const Poster& post) mutable {
            JobOutcome<R> outcome;
            try {
                outcome.value.emplace(work(stop));
            } catch (...) {
                outcome.error = std::current_exception();
            }
            post([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
        });
    }

    // Hands a function to the receiver's thread; delivered after cancel() too.
    using Poster = std::function<void(std::function<void()>)>;
    // Runs `body` on a worker, for loops that post several results.
    void start(QObject* receiver, std::function<void(std::stop_token, const Poster&)> body) const;

    bool operator==(const SupportJob& other) const { return stop_ == other.stop_; }

private:
    std::shared_ptr<std::stop_source> stop_;
};

} // namespace ov
