// The browser device-code sign-in of ConsoleModel.
//
// The steps that touch the model or the browser run on the GUI thread; the
// requests and the waits between polls run on worker tasks, which hand their
// results back through post(). The token, once the service has issued it, is
// held by the operation until it is either committed to the model or revoked,
// exactly once, whichever way the operation ends.

#include "console/ConsoleModel.h"

#include "console/OperatorSignIn.h"
#include "service/DesktopAuth.h"
#include "service/OVError.h"

#include <mutex>

namespace ov {

namespace {

const QString startRoute = QStringLiteral("/v1/desktop/start");
const QString pollRoute = QStringLiteral("/v1/desktop/poll");
const QString operatorRoute = QStringLiteral("/v1/me");

OVError expired()
{
    return OVError::invalid(QStringLiteral("Sign-in expired. Start a new request."));
}

} // namespace

struct ConsoleModel::SignInApproval {
    API api;
    Operator account;
    std::optional<QString> expiresAt;
};

struct ConsoleModel::SignInOperation {
    QUuid generation;
    Verify verify;
    TaskHandle task; // the worker of the current step; GUI thread only

    bool isCancelled() const
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    // Keeps a newly issued token; false when the operation was cancelled
    // before (the caller then revokes it itself).
    bool holdToken(const API& api)
    {
        std::lock_guard lock(mutex);
        if (cancelled)
            return false;
        issued = api;
        return true;
    }
    // The held token, for a commit or a revoke; none when already taken.
    std::optional<API> takeToken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(issued, std::nullopt);
    }
    // From clear(): stops the worker and revokes a token still held.
    void cancel()
    {
        std::optional<API> token;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            token = std::exchange(issued, std::nullopt);
        }
        task.cancel();
        if (token)
            sendLogout(*token);
    }
    // The model goes away: stop, and send nothing.
    void abandon()
    {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            issued.reset();
        }
        task.cancel();
    }

private:
    mutable std::mutex mutex;
    bool cancelled = false;
    std::optional<API> issued;
};

void ConsoleModel::cancelSignIn()
{
    if (auto operation = std::exchange(authentication_, nullptr))
        operation->cancel();
}

void ConsoleModel::abandonSignIn()
{
    if (auto operation = std::exchange(authentication_, nullptr))
        operation->abandon();
}

void ConsoleModel::signIn(Verify verify)
{
    expireOperatorSession();
    if (signingIn_ || account_)
        return;
    setError(std::nullopt);
    setSigningIn(true);

    auto operation = std::make_shared<SignInOperation>();
    operation->generation = generation_;
    operation->verify = std::move(verify);
    authentication_ = operation;

    const API api = makeAPI(std::nullopt);
    operation->task = startTask(this, [this, operation, api](const TaskContext& context) {
        try {
            const auto key = OperatorSignIn::ProofKey::generate();
            if (!key)
                throw OVError::invalid(QStringLiteral("Secure sign-in could not start."));
            const auto start = api.json<DesktopAuth::Start>(
                context.stopToken(), startRoute, QJsonObject{{QStringLiteral("challenge"), key->challenge}});
            const QUrl browserURL = start.validatedBrowserURL();
            context.post([this, operation, start, browserURL, verifier = key->verifier] {
                signInCodeIssued(operation, start, browserURL, verifier);
            });
        } catch (const Cancelled&) {
        } catch (...) {
            context.post([this, operation, failure = std::current_exception()] { signInFailed(operation, failure); });
        }
    });
}

void ConsoleModel::signInCodeIssued(const std::shared_ptr<SignInOperation>& operation,
                                    const DesktopAuth::Start& start, const QUrl& browserURL, const QString& verifier)
{
    if (operation->isCancelled())
        return signInFinished(operation);
    setAuthCode(start.userCode);
    if (!environment_.browser || !environment_.browser->open(browserURL)) {
        return signInFailed(operation, std::make_exception_ptr(
                                           OVError::invalid(QStringLiteral("Could not open Tessary in your browser."))));
    }

    const Clock* clock = environment_.clock;
    const Clock::TimePoint deadline = clock->now() + OperatorSignIn::waitWindow(start.expiresIn);
    const Clock::Duration interval = OperatorSignIn::pollInterval(start.interval);
    const QJsonObject pollBody{{QStringLiteral("deviceCode"), start.deviceCode},
                               {QStringLiteral("verifier"), verifier}};
    const API api = makeAPI(std::nullopt);
    const QUrl endpoint = environment_.endpoint;
    const auto transport = environment_.transport;

    operation->task = startTask(this, [=, this](const TaskContext& context) {
        std::optional<API> issued;
        try {
            HttpsResponse reply;
            for (;;) {
                if (clock->now() >= deadline)
                    throw expired();
                if (!clock->sleepFor(context.stopToken(), interval))
                    throw Cancelled();
                if (clock->now() >= deadline)
                    throw expired();
                reply = api.request(context.stopToken(), pollRoute, pollBody, QSet<int>{200, 202, 429});
                if (reply.status == 200)
                    break;
            }
            const auto signIn = json::decodeBytes<DesktopAuth::SignIn>(reply.body);
            if (signIn.endpoint != endpoint || signIn.operatorToken.isEmpty())
                throw OVError::invalid(QStringLiteral("Unexpected Tessary management endpoint."));

            const API session(endpoint, signIn.operatorToken, transport);
            if (!operation->holdToken(session)) {
                sendLogout(session);
                return;
            }
            issued = session;
            const auto account = session.json<Operator>(context.stopToken(), operatorRoute);
            context.post([this, operation, approval = SignInApproval{session, account, signIn.expiresAt}] {
                signInApproved(operation, approval);
            });
        } catch (const Cancelled&) {
            // clear() has revoked a held token already.
        } catch (...) {
            if (auto token = operation->takeToken())
                sendLogout(*token);
            context.post([this, operation, failure = std::current_exception()] { signInFailed(operation, failure); });
        }
    });
}

void ConsoleModel::signInApproved(const std::shared_ptr<SignInOperation>& operation, const SignInApproval& approval)
{
    if (operation->isCancelled())
        return signInFinished(operation);
    try {
        if (operation->verify)
            operation->verify(approval.api);
    } catch (...) {
        if (auto token = operation->takeToken())
            sendLogout(*token);
        return signInFailed(operation, std::current_exception());
    }
    // `verify` may have signed out, which cancels this operation and revokes.
    if (operation->isCancelled())
        return signInFinished(operation);

    const auto expiry = approval.expiresAt ? OperatorSignIn::parseExpiry(*approval.expiresAt) : std::nullopt;
    if (expiry && *expiry <= environment_.clock->currentDateTime()) {
        if (auto token = operation->takeToken())
            sendLogout(*token);
        return signInFailed(operation, std::make_exception_ptr(OVError::invalid(
                                           QStringLiteral("Tessary sign-in expired. Start a new request."))));
    }

    // Commit, with no wait in between: token, expiry, operator.
    operation->takeToken();
    api_ = approval.api;
    operatorExpiry_ = expiry;
    setAccount(approval.account);

    refresh([this, operation] { signInFinished(operation); });
}

void ConsoleModel::signInFailed(const std::shared_ptr<SignInOperation>& operation, const std::exception_ptr& error)
{
    if (generation_ == operation->generation && !operation->isCancelled()) {
        try {
            std::rethrow_exception(error);
        } catch (const Cancelled&) {
            return signInFinished(operation);
        } catch (...) {
        }
        setError(describe(error));
    }
    signInFinished(operation);
}

void ConsoleModel::signInFinished(const std::shared_ptr<SignInOperation>& operation)
{
    if (generation_ != operation->generation)
        return;
    setSigningIn(false);
    setAuthCode(std::nullopt);
    if (authentication_ == operation)
        authentication_.reset();
}

} // namespace ov
