#include "collect/windows/WinRMHTTPSConnection.h"

#include "collect/windows/WinRMChallengeHeader.h"
#include "collect/windows/WinRMHTTPSDelegate.h"
#include "collect/windows/WinRMSecurityContext.h"
#include "platform/HttpsError.h"
#include "platform/Text.h"
#include "service/OVError.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace ov {

namespace {

using Clock = std::chrono::steady_clock;
using Method = WinRMAuthenticationMethod;
using Disposition = WinRMChallengeDisposition;

constexpr auto idleLimit = std::chrono::seconds(28);
constexpr auto totalLimit = std::chrono::seconds(30);
// Connections kept open for later requests; more run at once when needed.
constexpr size_t keptConnections = 4;
// A Negotiate or NTLM handshake takes two or three legs; a peer that keeps
// asking for more is not signing anyone in.
constexpr int maxLegs = 6;

QString authenticationFailed()
{
    return QStringLiteral("WinRM authentication did not succeed. Use Target Options → Configure WinRM HTTPS "
                          "with an authorized Windows account.");
}

Method methodOf(const QByteArray& scheme)
{
    if (scheme.compare("Negotiate", Qt::CaseInsensitive) == 0)
        return Method::negotiate;
    if (scheme.compare("NTLM", Qt::CaseInsensitive) == 0)
        return Method::ntlm;
    if (scheme.compare("Basic", Qt::CaseInsensitive) == 0)
        return Method::basic;
    return Method::other;
}

// Strongest first, so Basic is used only when the PC offers nothing better.
int preference(Method method)
{
    switch (method) {
    case Method::negotiate: return 0;
    case Method::ntlm: return 1;
    case Method::basic: return 2;
    default: return 3;
    }
}

} // namespace

struct WinRMHTTPSConnection::Session {
    Session(WinRMHTTPSDelegate delegate, HttpsConfiguration https)
        : delegate(std::move(delegate)), https(std::move(https))
    {
    }

    const WinRMHTTPSDelegate delegate;
    const HttpsConfiguration https;
    std::stop_source closing;
    // The PC took the account under Basic: later requests send it at once
    // instead of waiting for the challenge, as a browser does within a realm.
    std::atomic<bool> basicAccepted = false;

    std::mutex mutex;
    std::vector<std::unique_ptr<HttpsConnection>> idle;

    std::unique_ptr<HttpsConnection> lease()
    {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                std::unique_ptr<HttpsConnection> connection = std::move(idle.back());
                idle.pop_back();
                return connection;
            }
        }
        return std::make_unique<HttpsConnection>(https);
    }

    void giveBack(std::unique_ptr<HttpsConnection> connection)
    {
        std::lock_guard lock(mutex);
        if (idle.size() < keptConnections)
            idle.push_back(std::move(connection));
    }
};

namespace {

// One request with its sign-in, every leg on one kept-alive connection.
class Exchange {
public:
    Exchange(const WinRMHTTPSDelegate& delegate, std::atomic<bool>& basicAccepted, const HttpsRequest& request,
             HttpsConnection& connection, std::stop_token stop)
        : delegate_(delegate), basicAccepted_(basicAccepted), request_(request), connection_(connection),
          stop_(std::move(stop)), deadline_(Clock::now() + totalLimit)
    {
    }

    HttpsResponse run()
    {
        const bool preemptive = basicAccepted_.load();
        HttpsResponse response = leg(preemptive ? std::optional(basicAuthorization()) : std::nullopt);
        if (preemptive && response.status == 401)
            basicAccepted_ = false;
        int failures = 0;
        for (;;) {
            const bool proxy = response.status == 407;
            if (response.status != 401 && !proxy)
                return response;
            QList<AuthenticateChallenge> offered = parseAuthenticateChallenges(
                response.headers.values(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"));
            std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
                return preference(methodOf(a.scheme)) < preference(methodOf(b.scheme));
            });
            const QUrl& url = request_.url;
            const WinRMProtectionSpace space{proxy, url.scheme(), url.host(),
                                             url.port() < 0 ? std::nullopt : std::optional<int>(url.port())};
            const AuthenticateChallenge* chosen = nullptr;
            for (const AuthenticateChallenge& challenge : offered) {
                const Disposition disposition = delegate_.handle({space, methodOf(challenge.scheme), failures});
                if (disposition == Disposition::cancel)
                    throw OVError::invalid(authenticationFailed());
                if (disposition != Disposition::rejectProtectionSpace) {
                    chosen = &challenge;
                    break;
                }
            }
            if (chosen == nullptr)
                return response;
            response = attempt(methodOf(chosen->scheme), response);
            // Whatever challenge follows now is this attempt failing.
            ++failures;
        }
    }

private:
    HttpsResponse attempt(Method method, const HttpsResponse& challenged)
    {
        const WinRMAuthentication& account = delegate_.authentication();
        if (method == Method::basic) {
            HttpsResponse response = leg(basicAuthorization());
            if (challenged.status == 401 && response.status != 401 && response.status != 407)
                basicAccepted_ = true;
            return response;
        }
        const QByteArray scheme = method == Method::ntlm ? "NTLM" : "Negotiate";
        const QString host = delegate_.target().host();
        std::unique_ptr<WinRMSecurityContext> context;
        QByteArray token;
        try {
            context = account.kind() == WinRMAuthentication::Kind::windows
                          ? WinRMSecurityContext::ntlm(account.username(), account.password(), host)
                          : WinRMSecurityContext::kerberos(host);
            token = context->step({});
        } catch (const WinRMSecurityContext::Failure&) {
            // Nothing to offer (no ticket, no mechanism): the PC's 401 stands.
            return challenged;
        }
        HttpsResponse response = challenged;
        for (int legs = 0; legs < maxLegs && !token.isEmpty(); ++legs) {
            response = leg(scheme + ' ' + token.toBase64());
            if (response.status != 401)
                return response;
            const std::optional<QByteArray> peer = peerToken(response, scheme);
            if (!peer || context->isComplete())
                return response;
            try {
                token = context->step(*peer);
            } catch (const WinRMSecurityContext::Failure&) {
                return response;
            }
        }
        return response;
    }

    QByteArray basicAuthorization() const
    {
        const WinRMAuthentication& account = delegate_.authentication();
        return "Basic " + (account.username() + u':' + account.password()).toUtf8().toBase64();
    }

    static std::optional<QByteArray> peerToken(const HttpsResponse& response, const QByteArray& scheme)
    {
        for (const AuthenticateChallenge& challenge : parseAuthenticateChallenges(response.headers.values("WWW-Authenticate")))
            if (challenge.scheme.compare(scheme, Qt::CaseInsensitive) == 0 && !challenge.token.isEmpty())
                return text::decodeBase64Strict(challenge.token);
        return std::nullopt;
    }

    HttpsResponse leg(const std::optional<QByteArray>& authorization)
    {
        HttpsRequest leg = request_;
        leg.bodySink = {};
        if (authorization)
            leg.headers.set("Authorization", *authorization);
        // The whole request, every leg of its sign-in included, has 30 s.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
        // A request may ask for less time without data than the session's 28 s
        // (the shell's closing requests take 5 s).
        const auto idle = std::min<std::chrono::milliseconds>(request_.limits.idleTimeout, idleLimit);
        leg.limits = {idle, std::max(left, std::chrono::milliseconds(1)), WinRMHTTPSConnection::maxReplyBytes};
        HttpsResponse response;
        try {
            response = connection_.send(leg, stop_);
        } catch (const HttpsError& error) {
            if (error.kind() == HttpsError::Kind::certificate)
                throw OVError::invalid(QStringLiteral("macOS could not validate the WinRM HTTPS certificate. Use its "
                                                      "certified hostname and a trusted issuing CA."));
            if (error.kind() == HttpsError::Kind::tooLarge)
                throw OVError::invalid(QStringLiteral("WinRM exceeded its SOAP envelope limit."));
            throw;
        }
        if (response.status < 100 || response.status > 999)
            throw OVError::invalid(QStringLiteral("Invalid WinRM HTTPS response."));
        return response;
    }

    const WinRMHTTPSDelegate& delegate_;
    std::atomic<bool>& basicAccepted_;
    const HttpsRequest& request_;
    HttpsConnection& connection_;
    std::stop_token stop_;
    Clock::time_point deadline_;
};

} // namespace

WinRMHTTPSConnection::WinRMHTTPSConnection(WinRMTarget target, WinRMAuthentication authentication,
                                           HttpsConfiguration https)
    : session_(std::make_shared<Session>(WinRMHTTPSDelegate(std::move(target), std::move(authentication)),
                                         std::move(https)))
{
}

WinRMHTTPSConnection::~WinRMHTTPSConnection()
{
    session_->closing.request_stop();
}

WinRMHTTPSReply WinRMHTTPSConnection::send(const HttpsRequest& request, std::stop_token stop) const
{
    // The call keeps the session, not this object: when the last owner goes,
    // the session's stop ends the call promptly.
    const std::shared_ptr<Session> session = session_;
    std::stop_source stopper;
    const std::stop_callback byCaller(stop, [&stopper] { stopper.request_stop(); });
    const std::stop_callback byClosing(session->closing.get_token(), [&stopper] { stopper.request_stop(); });

    std::unique_ptr<HttpsConnection> connection = session->lease();
    HttpsResponse response = Exchange(session->delegate, session->basicAccepted, request, *connection, stopper.get_token()).run();
    session->giveBack(std::move(connection));
    return {std::move(response.body), response.status};
}

} // namespace ov
