/*
 * Plays device agents on top of a fake management service: the constructor registers the routes,
 * and the test scripts their answers and later reads what was recorded. Each handler first passes
 * through admit, then reads or updates the shared State under its mutex, and replies after
 * releasing it. Asking for a summary switches the device route to the second set of lists.
 * Requests that differ from what is expected are collected as problems, not thrown.
 */
#include "fakes/FakeAgentJobs.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace ov::test {

// Held by shared_ptr in the object and in each route handler, so the handlers stay valid even if
// the FakeAgentJobs goes first. The mutex guards what changes after construction; `token` and
// `job` are settled before the first route is registered and are read without it.
struct FakeAgentJobs::State {
    std::mutex mutex;
    QString token;
    Identifier job = Identifier::random();
    QList<QJsonArray> devices;
    QList<QJsonArray> summaries;
    bool summaryRequested = false;
    int deviceLists = 0;
    int listIndex = 0;
    QList<Step> polls;
    int pollCount = 0;
    Step started;
    std::function<void(const FakeRequest&)> hook;
    QList<QJsonObject> scans;
    QList<QJsonObject> summaryBodies;
    QList<Identifier> cancelled;
    QStringList problems;

    // Checks the token and calls the hook; false when the request is refused.
    bool admit(const FakeRequest& request, FakeReply& reply)
    {
        std::function<void(const FakeRequest&)> seen;
        {
            // The hook is copied under the lock but called outside it. The mutex is not recursive,
            // so a hook that calls pollCount() or polls() would otherwise deadlock.
            std::lock_guard lock(mutex);
            seen = hook;
        }
        // The hook runs before the token check, so it also sees requests that are then refused
        // with 401.
        if (seen)
            seen(request);
        if (request.headers.value("Authorization") == "Bearer " + token.toUtf8())
            return true;
        FakeManagementService::sendError(reply, 401, QStringLiteral("Sign in again."));
        return false;
    }
};

namespace {

QJsonObject bodyOf(const FakeRequest& request)
{
    // A body that is not a JSON object comes back as an empty object, so callers cannot tell it
    // from "{}" by this result alone.
    return QJsonDocument::fromJson(request.body).object();
}

// The job identifier in a path ".../diagnostic-jobs/<id>[/cancel]".
QString jobIn(const QString& path)
{
    // For "/v1/diagnostic-jobs/abc/cancel" this leaves "abc/cancel", and the next step cuts it to
    // "abc".
    const QString after = path.section(QStringLiteral("/diagnostic-jobs/"), 1);
    return after.section(u'/', 0, 0);
}

} // namespace

FakeAgentJobs::FakeAgentJobs(FakeManagementService& service, QString token) : state_(std::make_shared<State>())
{
    state_->token = std::move(token);
    state_->started = job(QStringLiteral("queued"));
    auto state = state_;
    service.on("GET", QStringLiteral("/v1/devices"), [state](const FakeRequest& request, FakeReply& reply) {
        if (!state->admit(request, reply))
            return;
        QJsonArray list;
        {
            std::lock_guard lock(state->mutex);
            // Until summaries() has been given lists, the device lists go on being used even after
            // a summary request.
            const QList<QJsonArray>& lists =
                state->summaryRequested && !state->summaries.isEmpty() ? state->summaries : state->devices;
            // The index is capped at the last list: with two lists, the third request has index 2
            // and gets list 1. With no lists scripted the answer is an empty array.
            if (!lists.isEmpty())
                list = lists.value(std::min<qsizetype>(state->listIndex, lists.size() - 1));
            ++state->listIndex;
            ++state->deviceLists;
        }
        reply.sendJson(200, list);
    });
    service.on("POST", QStringLiteral("/v1/devices/*/scan"), [state](const FakeRequest& request, FakeReply& reply) {
        if (!state->admit(request, reply))
            return;
        // The step is copied out and run without the lock, so one that stalls its reply does not
        // block other requests or the test's accessors.
        Step step;
        {
            std::lock_guard lock(state->mutex);
            state->scans.append(bodyOf(request));
            step = state->started;
        }
        step(state->job, reply);
    });
    service.on("POST", QStringLiteral("/v1/devices/*/diagnostics"),
               [state](const FakeRequest& request, FakeReply& reply) {
                   if (!state->admit(request, reply))
                       return;
                   {
                       std::lock_guard lock(state->mutex);
                       state->summaryBodies.append(bodyOf(request));
                       state->summaryRequested = true;
                       // Starts the summary lists at their first entry, however many device lists
                       // were answered before.
                       state->listIndex = 0;
                   }
                   reply.sendJson(200, QJsonObject{});
               });
    service.on("GET", QStringLiteral("/v1/diagnostic-jobs/*"), [state](const FakeRequest& request, FakeReply& reply) {
        if (!state->admit(request, reply))
            return;
        Step step;
        {
            std::lock_guard lock(state->mutex);
            // A poll naming another job is noted but still gets the next scripted answer, and it
            // counts as a poll.
            if (jobIn(request.path) != state->job.raw())
                state->problems.append(QStringLiteral("poll of another job: ") + request.path);
            if (!state->polls.isEmpty())
                step = state->polls.value(std::min<qsizetype>(state->pollCount, state->polls.size() - 1));
            ++state->pollCount;
        }
        // The step is empty when polls() was given nothing, and calling an empty std::function
        // would throw.
        if (!step)
            return FakeManagementService::sendError(reply, 500, QStringLiteral("No poll scripted."));
        step(state->job, reply);
    });
    service.on("POST", QStringLiteral("/v1/diagnostic-jobs/*/cancel"),
               [state](const FakeRequest& request, FakeReply& reply) {
                   if (!state->admit(request, reply))
                       return;
                   {
                       std::lock_guard lock(state->mutex);
                       // The parsed body is also empty for malformed JSON, so the raw text is
                       // compared too. Blanks around "{}" are accepted, but "{ }" is reported.
                       if (bodyOf(request) != QJsonObject() || request.body.trimmed() != "{}")
                           state->problems.append(QStringLiteral("cancel body: ") + QString::fromUtf8(request.body));
                       // The job named in the path is recorded as it stands, without comparing it
                       // with the one handed out.
                       if (const auto id = Identifier::parse(jobIn(request.path)))
                           state->cancelled.append(*id);
                   }
                   reply.sendJson(200, QJsonObject{});
               });
}

QJsonObject FakeAgentJobs::device(const Identifier& id, const QString& name, const QString& platform, bool online,
                                  std::optional<QString> hostname)
{
    QJsonObject device = {{"id", id.raw()},
                          {"name", name},
                          {"platform", platform},
                          {"clientName", "Harbour Dental"},
                          {"online", online},
                          {"revoked", false},
                          {"agentVersion", "2.14.0"}};
    // Without a host name the key is left out altogether rather than sent as null.
    if (hostname)
        device.insert("hostname", *hostname);
    return device;
}

FakeAgentJobs::Step FakeAgentJobs::job(const QString& state, int progress, const QString& error)
{
    // The values are captured by copy, because the step runs later and may be repeated. The
    // identifier is supplied only when it answers.
    return [state, progress, error](const Identifier& id, FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{"id", id.raw()},
                                        {"state", state},
                                        {"progress", progress},
                                        {"error", error},
                                        {"payload", QJsonValue::Null}});
    };
}

FakeAgentJobs::Step FakeAgentJobs::completed(const QByteArray& payload)
{
    // The digest and `bytes` describe the raw payload, not its base64 text: 3 payload bytes become
    // 4 characters, but `bytes` says 3.
    return [payload](const Identifier& id, FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{"id", id.raw()},
                                        {"state", "completed"},
                                        {"progress", 100},
                                        {"error", ""},
                                        {"payload", QString::fromLatin1(payload.toBase64())},
                                        {"sha256", QString::fromLatin1(
                                                       QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex())},
                                        {"bytes", payload.size()}});
    };
}

FakeAgentJobs::Step FakeAgentJobs::failing(int status, const QString& message)
{
    return [status, message](const Identifier&, FakeReply& reply) {
        FakeManagementService::sendError(reply, status, message);
    };
}

void FakeAgentJobs::devices(QList<QJsonArray> lists)
{
    // Going back to the device lists also forgets an earlier summary request. The total kept in
    // deviceLists is not reset.
    std::lock_guard lock(state_->mutex);
    state_->devices = std::move(lists);
    state_->summaryRequested = false;
    state_->listIndex = 0;
}

void FakeAgentJobs::summaries(QList<QJsonArray> lists)
{
    // The index is left alone here. Lists set before the summary request start at the first one,
    // since that request resets the index.
    std::lock_guard lock(state_->mutex);
    state_->summaries = std::move(lists);
}

void FakeAgentJobs::polls(QList<Step> steps)
{
    std::lock_guard lock(state_->mutex);
    state_->polls = std::move(steps);
    state_->pollCount = 0;
}

void FakeAgentJobs::started(Step step)
{
    std::lock_guard lock(state_->mutex);
    state_->started = std::move(step);
}

void FakeAgentJobs::onRequest(std::function<void(const FakeRequest&)> hook)
{
    std::lock_guard lock(state_->mutex);
    state_->hook = std::move(hook);
}

const Identifier& FakeAgentJobs::jobID() const
{
    // Needs no lock, since the identifier does not change after construction and the reference
    // stays good as long as the state.
    return state_->job;
}

QList<QJsonObject> FakeAgentJobs::scanRequests() const
{
    // Returns a copy made under the lock, so the caller can examine it while further requests
    // arrive; the other list accessors do the same.
    std::lock_guard lock(state_->mutex);
    return state_->scans;
}

QList<QJsonObject> FakeAgentJobs::summaryRequests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->summaryBodies;
}

int FakeAgentJobs::pollCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pollCount;
}

int FakeAgentJobs::deviceListCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->deviceLists;
}

QList<Identifier> FakeAgentJobs::cancelled() const
{
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

QStringList FakeAgentJobs::problems() const
{
    std::lock_guard lock(state_->mutex);
    return state_->problems;
}

} // namespace ov::test
