/*
 * Turns a stored exception into display text, and gives a job one stop source shared by its
 * copies, so that cancelling one copy, or the application's shutdown, asks the body running on the
 * worker to stop.
 */
#include "support/model/SupportJob.h"

#include "platform/Error.h"

namespace ov {

std::optional<QString> failureText(const std::exception_ptr& error)
{
    // std::rethrow_exception must not be given a null pointer, so an outcome without an error
    // leaves here.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return std::nullopt;
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("The request failed.");
}

SupportJob::SupportJob() : stop_(std::make_shared<std::stop_source>()) {}

void SupportJob::cancel() const
{
    stop_->request_stop();
}

bool SupportJob::isCancelled() const
{
    return stop_->stop_requested();
}

std::stop_token SupportJob::stopToken() const
{
    return stop_->get_token();
}

void SupportJob::start(QObject* receiver, std::function<void(std::stop_token, const Poster&)> body) const
{
    // The task takes its own reference, so the stop source outlives the SupportJob that started
    // it.
    auto stop = stop_;
    startTask(receiver, [stop, body = std::move(body)](const TaskContext& ctx) {
        // The application's own shutdown cancels the task: pass that on.
        std::stop_callback link(ctx.stopToken(), [stop] { stop->request_stop(); });
        const Poster post = [&ctx](std::function<void()> fn) { ctx.post(std::move(fn)); };
        body(stop->get_token(), post);
    });
}

} // namespace ov
