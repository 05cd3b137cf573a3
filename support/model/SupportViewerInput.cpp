/*
 * Queues remote input and posts it to the session's input route, one message at a time. send
 * checks a message and stamps it with the frame revision, keeps a move in a single slot and other
 * kinds in a bounded queue, then starts a drain if none is running. Each reply leads to the next
 * step until both are empty. A set inputTask_ means a drain is running, so each drain has to end
 * in finishDrain.
 */
#include "support/model/SupportViewer.h"

#include "service/Empty.h"

#include <chrono>
#include <cmath>

namespace ov {

namespace {

constexpr auto movePace = std::chrono::milliseconds(40);

std::optional<QString> kindOf(const QJsonObject& message)
{
    const QJsonValue kind = message.value(QStringLiteral("kind"));
    return kind.isString() ? std::optional<QString>(kind.toString()) : std::nullopt;
}

std::optional<qint64> revisionOf(const QJsonObject& message)
{
    const QJsonValue revision = message.value(QStringLiteral("revision"));
    if (!revision.isDouble())
        return std::nullopt;
    const double value = revision.toDouble();
    // Only whole numbers count as a revision: 7 passes, 7.5 gives nullopt.
    if (value != std::floor(value))
        return std::nullopt;
    return revision.toInteger();
}

} // namespace

void SupportViewer::send(QJsonObject message, std::optional<qint64> frameRevision)
{
    if (drawingTool_ != DrawingTool::pointer || !inputEnabled_ || !canInput_ || changingDisplay_ || !revision_)
        return;
    if (frameRevision && *frameRevision != *revision_)
        return;
    const std::optional<QString> kind = kindOf(message);
    if (message.isEmpty() || !kind)
        return;
    // The stamp lets drainNext drop the message if the frame changes while it waits.
    message.insert(QStringLiteral("revision"), *revision_);

    if (*kind == u"move") {
        if (!supportsPointer_)
            return;
        // A newer move replaces the waiting one, so fast pointer motion cannot fill the queue.
        latestMove_ = message;
        drainInput();
        return;
    }
    if (!supportsPointer_) {
        const bool allowed = *kind == u"click" || *kind == u"text" || *kind == u"key"
                             || (*kind == u"right-click" && supportsSecondaryClick());
        if (!allowed)
            return;
    }
    // Queued messages go before a waiting move, so an older move would be posted after this one
    // and pull the pointer back.
    if (*kind == u"button" || *kind == u"wheel")
        latestMove_.reset();
    // Dropping just this message could lose a button-up and leave the button held. The whole queue
    // gives way to a release instead.
    if (pendingInput_.size() >= maxQueuedInput) {
        setInputError(QStringLiteral("The remote input queue is busy."));
        releasePointer();
        return;
    }
    pendingInput_.append(message);
    drainInput();
}

void SupportViewer::releasePointer()
{
    pendingInput_.clear();
    latestMove_.reset();
    if (supportsPointer_) {
        // A release carries no revision, and drainNext exempts it from the frame and permission
        // checks, so it still goes out after either has changed.
        pendingInput_.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("release")}});
        drainInput();
    }
}

void SupportViewer::enableInput(bool enabled)
{
    if (!controlRequested_)
        return;
    assign(inputEnabled_, enabled);
    if (enabled)
        return;
    releasePointer();
    // A block counts whether it was requested here or reported by the host; giving up input asks
    // for it to be lifted.
    const bool blocked = blockInputRequested_ || (host_ && host_->blocked == true);
    if (blocked && controlRequested_)
        changeDisplay(QJsonObject{{QStringLiteral("blockInput"), false}});
}

void SupportViewer::drainInput()
{
    // A running drain reads the queue afresh at each step, so it will find the new message without
    // a second job.
    if (inputTask_ || !viewer_ || !route_)
        return;
    SupportJob job;
    inputTask_ = job;
    drainNext(job, *viewer_, *route_);
}

// One step of the drain: picks the next message from the queue as it stands
// now, posts it, and comes back here when the reply is in. Only one request
// is ever in flight, and queued messages go before a waiting move.
void SupportViewer::drainNext(const SupportJob& job, const API& api, const QString& route)
{
    for (;;) {
        if (job.isCancelled())
            return finishDrain();
        QJsonObject message;
        const Clock::TimePoint now = clock_.now();
        if (!pendingInput_.isEmpty()) {
            message = pendingInput_.takeFirst();
        } else if (latestMove_ && now < nextMoveAt_) {
            // With a move posted at 1000 ms, the next may go at 1040; one arriving at 1010 waits
            // 30 ms. The choice is made again after the wait, so a button press queued meanwhile
            // goes first.
            const Clock::Duration wait = nextMoveAt_ - now;
            const Clock* clock = &clock_;
            job.run<bool>(
                this, [clock, wait](std::stop_token stop) { return clock->sleepFor(stop, wait); },
                [this, job, api, route](JobOutcome<bool>) { drainNext(job, api, route); });
            return;
        } else if (latestMove_) {
            message = *latestMove_;
            latestMove_.reset();
            nextMoveAt_ = now + movePace;
        } else {
            return finishDrain();
        }

        const std::optional<QString> kind = kindOf(message);
        // Input made on an older frame is never posted.
        if (kind != u"release" && (!canInput_ || revisionOf(message) != revision_))
            continue;

        assign(sendingInput_, kind == u"text" || kind == u"key");
        job.run<Empty>(
            this,
            [api, path = route + QStringLiteral("/input"), message](std::stop_token stop) {
                return api.json<Empty>(stop, path, message);
            },
            [this, job, api, route, kind](JobOutcome<Empty> outcome) {
                // A successful move or release leaves an earlier error on show; other kinds clear
                // it.
                if (outcome.succeeded()) {
                    if (kind != u"move" && kind != u"release")
                        setInputError(std::nullopt);
                } else {
                    if (job.isCancelled())
                        return finishDrain();
                    // After a failed button message the host's button state is unknown, so a
                    // release is queued. inputTask_ is still set, so releasePointer starts no
                    // second drain, and the drainNext call below posts it.
                    setInputError(failureText(outcome.error));
                    if (kind == u"button")
                        releasePointer();
                }
                assign(sendingInput_, false);
                drainNext(job, api, route);
            });
        return;
    }
}

void SupportViewer::finishDrain()
{
    assign(sendingInput_, false);
    inputTask_.reset();
}

} // namespace ov
