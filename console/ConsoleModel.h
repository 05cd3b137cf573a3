#pragma once

#include "console/SupportWindow.h"
#include "console/UrlOpener.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Task.h"
#include "service/API.h"
#include "service/DesktopAuth.h"
#include "service/FleetDevice.h"
#include "service/Identifier.h"
#include "service/ModuleValues.h"
#include "service/Operator.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ov {

// The operator's session with the management service, one per main window:
// the signed-in operator and the bearer token (memory only), the authorised
// API value every other part uses, the managed devices of the last refresh,
// the one error line of the Managed Devices page, and the remote-support
// windows, at most one per device.
//
// Lives on the GUI thread and is touched only there. Network work runs on
// worker tasks; every result is checked against the session generation it
// started with, so a sign-out, a 401 or an expiry turns late results into
// no-ops.
class ConsoleModel final : public QObject {
    Q_OBJECT

public:
    // What the model reaches the world through. The window passes the
    // browser; everything else has the production value. Only tests replace
    // the service address and its transport (the loopback fake), or the clock.
    struct Environment {
        std::shared_ptr<UrlOpener> browser;
        // The sign-in's wait window keeps running while the computer sleeps.
        const Clock* clock = &Clock::continuous();
        QUrl endpoint = hostedEndpoint();
        std::shared_ptr<const API::Transport> transport = API::sharedTransport();
    };

    // The extra check of a new operator session, run on the GUI thread with
    // the new API value before the session is committed; it fails by
    // throwing. The console passes none.
    using Verify = std::function<void(const API&)>;
    // Builds the support window of one device around the close handler it
    // must run as it closes.
    using MakeSupportWindow = std::function<std::unique_ptr<SupportWindow>(std::function<void()> onClose)>;

    explicit ConsoleModel(Environment environment, QObject* parent = nullptr);
    // Releases the state only: sends nothing to the service, closes no window.
    ~ConsoleModel() override;

    // Observable fields; each has its own change signal.
    const std::optional<Operator>& account() const { return account_; }
    const QList<FleetDevice>& devices() const { return devices_; }
    const std::optional<QString>& authCode() const { return authCode_; }
    bool signingIn() const { return signingIn_; }
    bool refreshing() const { return refreshing_; }
    const std::optional<QString>& error() const { return error_; }

    // The authorised client value for one service call, after the expiry
    // check. Throws OVError "Sign in with Tessary first." while signed out.
    API connection();

    // Reloads `devices` (GET "/v1/devices", sorted by name as people sort).
    // Does nothing while a refresh runs or while signed out. `finished`, when
    // given, runs on the GUI thread once this refresh has ended, whatever the
    // outcome, or at once when nothing was started.
    void refresh(std::function<void()> finished = {});

    // Shows an error in `error`; HTTP 401 also signs out locally first.
    void report(const Error& error);
    void report(const std::exception_ptr& error);

    // Ends the session locally and tells the service when a token was held.
    void signOut();
    // Ends the session when its expiry (if any) is at or before now.
    void expireOperatorSession();

    // Starts the browser device-code sign-in. Does nothing while signing in
    // or signed in. The outcome shows in the observable fields only.
    void signIn(Verify verify = {});

    // Brings the device's support window to the front, building it first
    // when none is open.
    void presentSupportWindow(const Identifier& device, const MakeSupportWindow& makeWindow);
    // Closes every open support window; each removes itself as it closes.
    void closeSupportWindows();
    int supportWindowCount() const { return static_cast<int>(supportWindows_.size()); }

    // The text of `expireOperatorSession()`.
    static QString sessionExpiredMessage();
    // The user-facing description of any failure.
    static QString describe(const std::exception_ptr& error);

Q_SIGNALS:
    void accountChanged();
    void devicesChanged();
    void authCodeChanged();
    void signingInChanged();
    void refreshingChanged();
    void errorChanged();

private:
    struct SignInOperation;
    struct SignInApproval;

    void clear();
    // Cancels the running sign-in (revoking a token it holds) and forgets it.
    void cancelSignIn();
    // The same when the model goes away, without telling the service.
    void abandonSignIn();
    void setAccount(std::optional<Operator> value);
    void setDevices(QList<FleetDevice> value);
    void setAuthCode(std::optional<QString> value);
    void setSigningIn(bool value);
    void setRefreshing(bool value);
    void setError(std::optional<QString> value);

    API makeAPI(std::optional<QString> token) const;
    // POST "/v1/operator/logout" with {} and the token of `api`, not waited for;
    // its reply and any failure are ignored.
    static void sendLogout(const API& api);

    // Steps of the sign-in on the GUI thread, each after a worker's post.
    void signInCodeIssued(const std::shared_ptr<SignInOperation>& operation, const DesktopAuth::Start& start,
                          const QUrl& browserURL, const QString& verifier);
    void signInApproved(const std::shared_ptr<SignInOperation>& operation, const SignInApproval& approval);
    void signInFailed(const std::shared_ptr<SignInOperation>& operation, const std::exception_ptr& error);
    void signInFinished(const std::shared_ptr<SignInOperation>& operation);

    Environment environment_;

    std::optional<Operator> account_;
    QList<FleetDevice> devices_;
    std::optional<QString> authCode_;
    bool signingIn_ = false;
    bool refreshing_ = false;
    std::optional<QString> error_;

    API api_;
    std::optional<QDateTime> operatorExpiry_;
    std::shared_ptr<SignInOperation> authentication_;
    QUuid generation_ = QUuid::createUuid();
    std::map<Identifier, std::shared_ptr<SupportWindow>> supportWindows_;
    TaskHandle refreshTask_;
};

} // namespace ov
