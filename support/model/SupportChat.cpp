/*
 * Keeps a chat transcript current by polling and posts messages one at a time. The poll fetches on
 * a job and posts its outcome back to the object, which compares, stores and signals. Sends run as
 * separate jobs that disconnect does not cancel, so a generation id tells their late replies
 * apart. connect must come before send, and a second connect does nothing until disconnect has
 * run.
 */
#include "support/model/SupportChat.h"

#include "service/Empty.h"

#include <chrono>

namespace ov {

namespace {

struct Transcript {
    QList<SupportChat::Message> messages;
    static Transcript decodeJson(const json::Object& o) { return {o.get<QList<SupportChat::Message>>(u"messages")}; }
};

} // namespace

SupportChat::Message SupportChat::Message::decodeJson(const json::Object& o)
{
    return Message{o.get<qint64>(u"id"), o.get<QString>(u"sender"), o.get<QString>(u"name"), o.get<QString>(u"text")};
}

// The clock is kept by reference and must outlive the chat and its poll.
SupportChat::SupportChat(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

SupportChat::~SupportChat()
{
    // Nobody is left to read the transcript.
    if (poll_)
        poll_->cancel();
}

bool SupportChat::accepts(const QString& text)
{
    const QString trimmed = text.trimmed();
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
    if (trimmed.isEmpty() || trimmed.size() > maxMessageLength)
        return false;
    for (QChar c : trimmed)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

void SupportChat::connect(const API& api, const QString& sessionPath)
{
    if (connected_)
        return;
    const QString path = sessionPath + QStringLiteral("/chat");
    channel_ = Channel{api, path};
    // The old transcript stays readable after disconnect, so it is dropped here, and listeners
    // hear of it only if there was one.
    const bool hadMessages = !messages_.isEmpty();
    messages_.clear();
    sendError_.reset();
    receiveError_.reset();
    connected_ = true;
    startPoll(api, path);
    if (hadMessages)
        emit messagesChanged();
    emit statusChanged();
}

void SupportChat::startPoll(const API& api, const QString& path)
{
    SupportJob job;
    // The handle is stored before the job starts, so disconnect and the destructor can cancel it
    // from then on.
    poll_ = job;
    const Clock* clock = &clock_;
    job.start(this, [this, job, api, path, clock](std::stop_token stop, const SupportJob::Poster& post) {
        while (!stop.stop_requested()) {
            JobOutcome<Transcript> outcome;
            try {
                outcome.value = api.json<Transcript>(stop, path);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            post([this, job, outcome = std::move(outcome)] {
                // An outcome may already be queued when disconnect cancels the job. Without this
                // test it could put the old session's messages into a newly connected chat.
                if (job.isCancelled())
                    return;
                if (outcome.value) {
                    if (outcome.value->messages != messages_) {
                        messages_ = outcome.value->messages;
                        emit messagesChanged();
                    }
                    setReceiveError(std::nullopt);
                } else if (auto text = failureText(outcome.error)) {
                    setReceiveError(*text);
                }
            });
            // The wait comes after the fetch, so a slow reply delays the next request instead of
            // overlapping it. A false result ends the poll.
            if (!clock->sleepFor(stop, std::chrono::seconds(1)))
                return;
        }
    });
}

void SupportChat::setReceiveError(std::optional<QString> error)
{
    if (receiveError_ == error)
        return;
    receiveError_ = std::move(error);
    emit statusChanged();
}

void SupportChat::disconnect()
{
    if (!connected_)
        return;
    // Replies to sends still under way no longer match and leave the new state alone.
    generation_ = QUuid::createUuid();
    connected_ = false;
    sending_ = false;
    channel_.reset();
    if (poll_)
        poll_->cancel();
    poll_.reset();
    emit statusChanged();
}

bool SupportChat::send(const QString& text, std::function<void(bool)> finished)
{
    if (!channel_ || sending_ || !accepts(text))
        return false;
    const QUuid generation = generation_;
    sending_ = true;
    sendError_.reset();
    emit statusChanged();
    const API api = channel_->api;
    const QString path = channel_->path;
    const QJsonObject body{{QStringLiteral("text"), text.trimmed()}};
    SupportJob().run<Empty>(
        this, [api, path, body](std::stop_token stop) { return api.json<Empty>(stop, path, body); },
        [this, generation, finished = std::move(finished)](JobOutcome<Empty> outcome) {
            bool accepted = false;
            // After send, disconnect, connect and a second send, the first reply arrives with the
            // old id. Clearing sending_ for it would allow a third message while the second is
            // still out.
            if (generation_ == generation) {
                if (outcome.succeeded()) {
                    accepted = true;
                } else {
                    sendError_ = failureText(outcome.error);
                }
                sending_ = false;
                emit statusChanged();
            }
            // Runs for a stale reply too, with false, so the caller is not left waiting.
            if (finished)
                finished(accepted);
        });
    return true;
}

} // namespace ov
