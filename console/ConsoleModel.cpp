#include "console/ConsoleModel.h"

#include "service/Empty.h"
#include "service/OVError.h"

#include <QCollator>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace ov {

namespace {

const QString devicesRoute = QStringLiteral("/v1/devices");
const QString logoutRoute = QStringLiteral("/v1/operator/logout");

// Names as people sort them: digit runs by value, case and width only as the
// last tie-break; names that compare equal keep the order of the reply.
void sortByName(QList<FleetDevice>& devices)
{
    // The C locale collates by code point; people expect their language's
    // order, so it sorts as English does.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(devices.begin(), devices.end(), [&](const FleetDevice& a, const FleetDevice& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

} // namespace

ConsoleModel::ConsoleModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), api_(makeAPI(std::nullopt))
{
    Q_ASSERT(environment_.clock);
}

ConsoleModel::~ConsoleModel()
{
    // Workers stop; their posts are dropped with this object. Nothing is sent
    // and the support windows stay as they are.
    refreshTask_.cancel();
    abandonSignIn();
}

API ConsoleModel::makeAPI(std::optional<QString> token) const
{
    return API(environment_.endpoint, std::move(token), environment_.transport);
}

QString ConsoleModel::sessionExpiredMessage()
{
    return QStringLiteral("Your Tessary session expired, so sign in again to continue.");
}

QString ConsoleModel::describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("The operation failed.");
}

// --- observable fields ---

void ConsoleModel::setAccount(std::optional<Operator> value)
{
    if (account_ == value)
        return;
    account_ = std::move(value);
    Q_EMIT accountChanged();
}

void ConsoleModel::setDevices(QList<FleetDevice> value)
{
    if (devices_ == value)
        return;
    devices_ = std::move(value);
    Q_EMIT devicesChanged();
}

void ConsoleModel::setAuthCode(std::optional<QString> value)
{
    if (authCode_ == value)
        return;
    authCode_ = std::move(value);
    Q_EMIT authCodeChanged();
}

void ConsoleModel::setSigningIn(bool value)
{
    if (signingIn_ == value)
        return;
    signingIn_ = value;
    Q_EMIT signingInChanged();
}

void ConsoleModel::setRefreshing(bool value)
{
    if (refreshing_ == value)
        return;
    refreshing_ = value;
    Q_EMIT refreshingChanged();
}

void ConsoleModel::setError(std::optional<QString> value)
{
    if (error_ == value)
        return;
    error_ = std::move(value);
    Q_EMIT errorChanged();
}

// --- session ---

API ConsoleModel::connection()
{
    expireOperatorSession();
    if (!account_)
        throw OVError::invalid(QStringLiteral("Sign in with Tessary first."));
    return api_;
}

void ConsoleModel::expireOperatorSession()
{
    if (!operatorExpiry_ || *operatorExpiry_ > environment_.clock->currentDateTime())
        return;
    clear();
    setError(sessionExpiredMessage());
}

void ConsoleModel::report(const Error& error)
{
    if (const auto* e = dynamic_cast<const OVError*>(&error); e && e->kind() == OVError::Kind::http && e->status() == 401)
        clear();
    setError(error.description());
}

void ConsoleModel::report(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
    } catch (const Error& e) {
        report(e);
    } catch (...) {
        setError(describe(error));
    }
}

void ConsoleModel::signOut()
{
    const std::optional<QString> token = api_.token;
    clear();
    setError(std::nullopt);
    if (token)
        sendLogout(makeAPI(*token));
}

void ConsoleModel::sendLogout(const API& api)
{
    // Not tied to the model: the service hears of it even when the window
    // closes meanwhile.
    startTask(nullptr, [api](const TaskContext& context) {
        try {
            api.request(context.stopToken(), logoutRoute, QJsonObject());
        } catch (...) {
        }
    });
}

void ConsoleModel::clear()
{
    closeSupportWindows();
    generation_ = QUuid::createUuid();
    cancelSignIn();

    // Every field first, then the signals, so an observer never sees half a
    // session.
    const bool accountWas = account_.has_value();
    const bool devicesWere = !devices_.isEmpty();
    const bool signingInWas = signingIn_;
    const bool refreshingWas = refreshing_;
    const bool authCodeWas = authCode_.has_value();
    account_.reset();
    devices_.clear();
    signingIn_ = false;
    refreshing_ = false;
    authCode_.reset();
    api_.token.reset();
    operatorExpiry_.reset();
    if (accountWas)
        Q_EMIT accountChanged();
    if (devicesWere)
        Q_EMIT devicesChanged();
    if (signingInWas)
        Q_EMIT signingInChanged();
    if (refreshingWas)
        Q_EMIT refreshingChanged();
    if (authCodeWas)
        Q_EMIT authCodeChanged();
}

// --- device list ---

void ConsoleModel::refresh(std::function<void()> finished)
{
    if (refreshing_ || !account_) {
        if (finished)
            finished();
        return;
    }
    setRefreshing(true);
    const QUuid generation = generation_;
    const API api = api_; // not connection(): a refresh does not check the expiry
    refreshTask_ = startTask(this, [this, api, generation, finished](const TaskContext& context) {
        std::optional<QList<FleetDevice>> list;
        std::exception_ptr failure;
        try {
            list = api.json<QList<FleetDevice>>(context.stopToken(), devicesRoute);
            sortByName(*list);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        context.post([this, generation, finished, list = std::move(list), failure] {
            if (generation_ == generation) {
                if (list) {
                    setDevices(*list);
                    setError(std::nullopt);
                } else {
                    report(failure);
                }
            }
            if (generation_ == generation)
                setRefreshing(false);
            if (finished)
                finished();
        });
    });
}

// --- support windows ---

void ConsoleModel::presentSupportWindow(const Identifier& device, const MakeSupportWindow& makeWindow)
{
    if (const auto it = supportWindows_.find(device); it != supportWindows_.end()) {
        it->second->bringToFront();
        return;
    }
    // The handler holds the model weakly and removes only its own window.
    auto self = QPointer<ConsoleModel>(this);
    auto owner = std::make_shared<const SupportWindow*>(nullptr);
    auto onClose = [self, device, owner] {
        if (!self)
            return;
        const auto it = self->supportWindows_.find(device);
        if (it == self->supportWindows_.end() || it->second.get() != *owner)
            return;
        // The window is still inside its own close: release the handle once
        // that call has returned.
        std::shared_ptr<SupportWindow> closing = std::move(it->second);
        self->supportWindows_.erase(it);
        QMetaObject::invokeMethod(
            self.data(), [closing = std::move(closing)] {}, Qt::QueuedConnection);
    };
    std::shared_ptr<SupportWindow> window = makeWindow(std::move(onClose));
    if (!window)
        return;
    *owner = window.get();
    supportWindows_[device] = window;
    window->bringToFront();
}

void ConsoleModel::closeSupportWindows()
{
    // Close handlers remove their entries while this runs: walk a snapshot.
    std::vector<std::shared_ptr<SupportWindow>> windows;
    windows.reserve(supportWindows_.size());
    for (const auto& [id, window] : supportWindows_)
        windows.push_back(window);
    for (const auto& window : windows)
        window->close();
}

} // namespace ov
