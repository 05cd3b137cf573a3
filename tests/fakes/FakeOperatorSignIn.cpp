/*
 * Plays the service's side of a device-code sign-in. The start handler stores the challenge and
 * resets the poll count; the poll handler checks the verifier against that challenge, works
 * through the scripted pending answers and then hands out the token that the account and device
 * routes ask for. Handlers run on connection threads while the test edits the script and reads
 * results, so both sides meet in one shared state. Broken rules of start, poll and logout are
 * noted as faults, whether or not the request is also refused.
 */
#include "fakes/FakeOperatorSignIn.h"

#include "service/Encoding.h"
#include "service/Json.h"
#include "service/ModuleValues.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace ov::test {

namespace {

// A body that json::parse rejects gives an empty object, so its fields read as empty strings and
// the handler's own checks report it.
QJsonObject bodyOf(const FakeRequest& request)
{
    try {
        return json::parse(request.body).toObject();
    } catch (const Error&) {
        return {};
    }
}

QByteArray authorization(const FakeRequest& request)
{
    return request.headers.value("Authorization").value_or(QByteArray());
}

} // namespace

// The mutex is not recursive: fault(), scripted() and authorised() each take it, so a handler must
// call them without holding it.
struct FakeOperatorSignIn::State {
    QString base;
    mutable std::mutex mutex;
    Script script;
    QString challenge;
    // Counts since the last start that was answered normally; polls that are refused, failed or
    // held count too.
    int polls = 0;
    QStringList revoked;
    QStringList faults;
    // Atomic because the waiting handler and the test thread use these two without the mutex.
    // Nothing sets either back to false, so after one release later requests on the held route
    // fail at once.
    std::atomic<bool> holding = false;
    std::atomic<bool> released = false;

    void fault(const QString& text)
    {
        std::lock_guard lock(mutex);
        faults.append(text);
    }

    // Answers instead of the route when the script says so; true when it did.
    bool scripted(const QString& route, FakeReply& reply)
    {
        // Works on a copy so that the mutex is free during the wait below; otherwise update() and
        // polls() would block the test. A held request therefore does not see later script
        // changes.
        const Script now = [&] {
            std::lock_guard lock(mutex);
            return script;
        }();
        if (now.holdRoute == route) {
            holding = true;
            // When the client has gone or the server stops, the request counts as answered with
            // nothing sent.
            while (!released)
                if (!reply.pause(std::chrono::milliseconds(5)))
                    return true;
            FakeManagementService::sendError(reply, 500, QStringLiteral("Too late."));
            return true;
        }
        if (now.failRoute == route) {
            FakeManagementService::sendError(reply, now.failStatus, now.failMessage);
            return true;
        }
        return false;
    }

    bool authorised(const FakeRequest& request, FakeReply& reply)
    {
        std::lock_guard lock(mutex);
        if (authorization(request) == "Bearer " + script.token.toUtf8())
            return true;
        FakeManagementService::sendError(reply, 401, QStringLiteral("Sign in again."));
        return false;
    }
};

QString FakeOperatorSignIn::portalAddress(const QString& userCode)
{
    return QStringLiteral("https://") + hostedEndpoint().host() + QStringLiteral("/portal/?orvane=") + userCode;
}

FakeOperatorSignIn::FakeOperatorSignIn(FakeManagementService& service) : state_(std::make_shared<State>())
{
    state_->base = service.base().toString();
    auto state = state_;

    service.on("POST", QStringLiteral("/v1/desktop/start"), [state](const FakeRequest& request, FakeReply& reply) {
        // The 32 bytes of a SHA-256 digest take 43 characters in unpadded base64url.
        static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
        if (request.headers.contains("Authorization"))
            state->fault(QStringLiteral("start sent a token"));
        const QString challenge = bodyOf(request).value(QStringLiteral("challenge")).toString();
        if (!shape.match(challenge).hasMatch())
            state->fault(QStringLiteral("start sent no proper challenge"));
        if (state->scripted(QStringLiteral("/v1/desktop/start"), reply))
            return;
        // Taken only after the calls that lock for themselves, and kept while replying because `s`
        // refers into the shared script.
        std::lock_guard lock(state->mutex);
        const Script& s = state->script;
        state->challenge = challenge;
        state->polls = 0;
        reply.sendJson(200, QJsonObject{{QStringLiteral("deviceCode"), s.deviceCode},
                                        {QStringLiteral("userCode"), s.userCode},
                                        {QStringLiteral("verificationUrl"),
                                         s.verificationUrl.isEmpty() ? portalAddress(s.userCode) : s.verificationUrl},
                                        {QStringLiteral("expiresIn"), s.expiresIn},
                                        {QStringLiteral("interval"), s.interval}});
    });

    service.on("POST", QStringLiteral("/v1/desktop/poll"), [state](const FakeRequest& request, FakeReply& reply) {
        if (request.headers.contains("Authorization"))
            state->fault(QStringLiteral("poll sent a token"));
        const QJsonObject body = bodyOf(request);
        const QString verifier = body.value(QStringLiteral("verifier")).toString();
        const QString digest = base64URL(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
        {
            std::lock_guard lock(state->mutex);
            ++state->polls;
        }
        if (state->scripted(QStringLiteral("/v1/desktop/poll"), reply))
            return;
        std::unique_lock lock(state->mutex);
        const Script& s = state->script;
        if (verifier.size() != 43 || digest != state->challenge) {
            // fault() locks the same mutex, so keeping it here would deadlock.
            lock.unlock();
            state->fault(QStringLiteral("poll sent a verifier that does not match the challenge"));
            return FakeManagementService::sendError(reply, 400, QStringLiteral("Invalid verifier."));
        }
        if (body.value(QStringLiteral("deviceCode")).toString() != s.deviceCode) {
            lock.unlock();
            state->fault(QStringLiteral("poll sent another device code"));
            return FakeManagementService::sendError(reply, 400, QStringLiteral("Unknown device code."));
        }
        // With pendingStatuses {202, 429}, poll 1 takes index 0 (202), poll 2 index 1 (429), and
        // poll 3 falls through to the token. An empty list approves the first poll.
        if (state->polls <= s.pendingStatuses.size())
            return reply.sendJson(s.pendingStatuses[state->polls - 1],
                                  QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}});
        QJsonObject signIn{{QStringLiteral("operatorToken"), s.token},
                           {QStringLiteral("endpoint"), s.endpoint.isEmpty() ? state->base : s.endpoint}};
        if (s.expiresAt)
            signIn.insert(QStringLiteral("expiresAt"), *s.expiresAt);
        reply.sendJson(200, signIn);
    });

    for (const char* path : {"/v1/me", "/v1/devices"}) {
        const QString route = QString::fromLatin1(path);
        service.on("GET", route, [state, route](const FakeRequest& request, FakeReply& reply) {
            // The token is checked first, so a wrong one gets 401 even on a route scripted to fail
            // or hold.
            if (!state->authorised(request, reply) || state->scripted(route, reply))
                return;
            std::lock_guard lock(state->mutex);
            if (route == u"/v1/me")
                reply.sendJson(200, state->script.account);
            else
                reply.sendJson(200, state->script.devices);
        });
    }

    service.on("POST", QStringLiteral("/v1/operator/logout"), [state](const FakeRequest& request, FakeReply& reply) {
        if (request.body.trimmed() != "{}")
            state->fault(QStringLiteral("logout sent a body other than {}"));
        std::lock_guard lock(state->mutex);
        // Drops the 7 characters of "Bearer ". A request without the header adds an empty string.
        state->revoked.append(QString::fromUtf8(authorization(request).mid(7)));
        reply.sendJson(200, QJsonObject{{QStringLiteral("ok"), true}});
    });
}

void FakeOperatorSignIn::update(const std::function<void(Script&)>& change)
{
    // The callback runs under the mutex, so it must not call script(), polls() or another locking
    // method of this object.
    std::lock_guard lock(state_->mutex);
    change(state_->script);
}

FakeOperatorSignIn::Script FakeOperatorSignIn::script() const
{
    std::lock_guard lock(state_->mutex);
    return state_->script;
}

int FakeOperatorSignIn::polls() const
{
    std::lock_guard lock(state_->mutex);
    return state_->polls;
}

QStringList FakeOperatorSignIn::revokedTokens() const
{
    std::lock_guard lock(state_->mutex);
    return state_->revoked;
}

QStringList FakeOperatorSignIn::faults() const
{
    std::lock_guard lock(state_->mutex);
    return state_->faults;
}

bool FakeOperatorSignIn::holding() const
{
    return state_->holding;
}

void FakeOperatorSignIn::releaseHeld()
{
    state_->released = true;
}

} // namespace ov::test
