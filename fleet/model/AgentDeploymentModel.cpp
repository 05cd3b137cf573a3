#include "fleet/model/AgentDeploymentModel.h"

#include "console/ConsoleModel.h"
#include "fleet/model/UpdateJob.h"
#include "platform/Text.h"
#include "service/Empty.h"
#include "service/FleetInvitation.h"
#include "service/MacAgentInvitation.h"
#include "service/OVError.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace ov {

namespace {

// The reply of the client-code request.
struct CodeReply {
    QString code;
    static CodeReply decodeJson(const json::Object& o) { return CodeReply{o.get<QString>(u"code")}; }
};

OVError failure(const char* text)
{
    return OVError::invalid(QString::fromUtf8(text));
}

} // namespace

AgentDeploymentModel::AgentDeploymentModel(ConsoleModel& console, std::optional<FleetDevice> selected,
                                           bool canManage, Services services, QObject* parent)
    : QObject(parent), console_(console), canManage_(canManage), services_(std::move(services))
{
    setSelected(std::move(selected));
}

AgentDeploymentModel::~AgentDeploymentModel() = default;

// --- state -------------------------------------------------------------------

void AgentDeploymentModel::setClientID(std::optional<Identifier> id)
{
    if (id == clientID_)
        return;
    clientID_ = std::move(id);
    // A code belongs to the client it was made for.
    clientCode_.reset();
    Q_EMIT changed();
}

void AgentDeploymentModel::setClientName(const QString& name)
{
    clientName_ = name;
    Q_EMIT changed();
}

void AgentDeploymentModel::setClientType(const QString& type)
{
    clientType_ = type;
    Q_EMIT changed();
}

void AgentDeploymentModel::setDeviceName(const QString& name)
{
    deviceName_ = name;
    Q_EMIT changed();
}

void AgentDeploymentModel::setDeviceUser(const QString& user)
{
    deviceUser_ = user;
    Q_EMIT changed();
}

void AgentDeploymentModel::setReusable(bool on)
{
    reusable_ = on;
    Q_EMIT changed();
}

void AgentDeploymentModel::setWarning(bool on)
{
    warning_ = on;
    Q_EMIT changed();
}

void AgentDeploymentModel::setCodeWarning(bool on)
{
    codeWarning_ = on;
    Q_EMIT changed();
}

void AgentDeploymentModel::setSelected(std::optional<FleetDevice> device)
{
    const bool sameDevice = selected_.has_value() == device.has_value() && (!device || selected_->id == device->id);
    const bool first = !selected_ && deviceName_.isEmpty() && deviceUser_.isEmpty();
    selected_ = std::move(device);
    if (!sameDevice || first) {
        deviceName_ = selected_ ? selected_->name : QString();
        deviceUser_ = selected_ ? selected_->deviceUser.value_or(QString()) : QString();
    }
    Q_EMIT changed();
}

void AgentDeploymentModel::setMessage(std::optional<QString> message)
{
    message_ = std::move(message);
    Q_EMIT changed();
}

bool AgentDeploymentModel::canCreateClient() const
{
    return !clientName_.trimmed().isEmpty() && clientName_.size() <= maximumFieldLength;
}

bool AgentDeploymentModel::canAssign() const
{
    return !deviceName_.trimmed().isEmpty() && deviceName_.size() <= maximumFieldLength
        && deviceUser_.size() <= maximumFieldLength;
}

bool AgentDeploymentModel::showsSelectedDevice() const
{
    return selected_ && !selected_->revoked;
}

// --- the runner --------------------------------------------------------------

void AgentDeploymentModel::perform(Operation operation)
{
    if (busy_)
        return;
    busy_ = true;
    message_.reset();
    Q_EMIT changed();
    // Each step ends the operation once, whichever of them fails.
    auto ended = std::make_shared<bool>(false);
    QPointer<AgentDeploymentModel> self(this);
    Done done = [self, ended](std::exception_ptr error) {
        if (*ended || !self)
            return;
        *ended = true;
        self->finish(error);
    };
    try {
        operation(done);
    } catch (...) {
        done(std::current_exception());
    }
}

void AgentDeploymentModel::finish(std::exception_ptr error)
{
    if (error && !isCancellation(error))
        message_ = ConsoleModel::describe(error);
    busy_ = false;
    Q_EMIT changed();
}

template <class T>
void AgentDeploymentModel::onWorker(std::function<T(std::stop_token)> work, std::function<void(T)> then, Done done)
{
    runJob<T>(
        this, std::move(work),
        [then = std::move(then), done](T value) {
            try {
                then(std::move(value));
            } catch (...) {
                done(std::current_exception());
            }
        },
        [done](std::exception_ptr error) { done(error); });
}

// --- clients, codes and assignment ---------------------------------------------

void AgentDeploymentModel::shown()
{
    if (canManage_)
        refreshClients();
}

void AgentDeploymentModel::loadClients(Done done)
{
    const API api = console_.connection();
    onWorker<QList<FleetClient>>(
        [api](std::stop_token stop) { return api.json<QList<FleetClient>>(stop, QStringLiteral("/v1/clients")); },
        [this, done](QList<FleetClient> clients) {
            const text::StandardOrder order;
            std::stable_sort(clients.begin(), clients.end(), [&order](const FleetClient& a, const FleetClient& b) {
                return order.compare(a.name, b.name) < 0;
            });
            clients_ = std::move(clients);
            if (clientID_ && std::none_of(clients_.begin(), clients_.end(),
                                          [this](const FleetClient& c) { return c.id == *clientID_; }))
                setClientID(std::nullopt);
            Q_EMIT changed();
            done(nullptr);
        },
        done);
}

void AgentDeploymentModel::refreshClients()
{
    perform([this](Done done) { loadClients(done); });
}

void AgentDeploymentModel::createClient()
{
    if (busy_ || !canCreateClient())
        return;
    const QString name = clientName_.trimmed();
    const QString type = clientType_;
    perform([this, name, type](Done done) {
        const API api = console_.connection();
        onWorker<FleetClient>(
            [api, name, type](std::stop_token stop) {
                return api.json<FleetClient>(stop, QStringLiteral("/v1/clients"),
                                             QJsonObject{{QStringLiteral("name"), name},
                                                         {QStringLiteral("type"), type}});
            },
            [this, done](FleetClient created) {
                setClientName(QString());
                loadClients([this, done, created](std::exception_ptr error) {
                    if (error)
                        return done(error);
                    setClientID(created.id);
                    setMessage(QStringLiteral("Created ") + created.name + QStringLiteral("."));
                    done(nullptr);
                });
            },
            done);
    });
}

void AgentDeploymentModel::rotateClientCode()
{
    if (!clientID_)
        return;
    const Identifier client = *clientID_;
    perform([this, client](Done done) {
        const API api = console_.connection();
        onWorker<CodeReply>(
            [api, client](std::stop_token stop) {
                return api.json<CodeReply>(stop, QStringLiteral("/v1/client-code"),
                                           QJsonObject{{QStringLiteral("clientId"), client.raw()}});
            },
            [this, done](CodeReply reply) {
                static const QRegularExpression pattern(
                    QRegularExpression::anchoredPattern(QStringLiteral("[A-F0-9]{20}")));
                if (!pattern.match(reply.code).hasMatch())
                    throw failure("The service returned an invalid client code.");
                clientCode_ = reply.code;
                setMessage(QStringLiteral("Client code generated."));
                done(nullptr);
            },
            done);
    });
}

void AgentDeploymentModel::copyClientCode()
{
    if (busy_ || !clientCode_)
        return;
    services_.copyText(*clientCode_);
    clientCode_.reset();
    setMessage(QStringLiteral("Client code copied. Share it privately."));
}

void AgentDeploymentModel::assign(const FleetDevice& device)
{
    if (busy_ || !canAssign())
        return;
    const QString path = QStringLiteral("/v1/devices/") + device.id.raw() + QStringLiteral("/assign");
    const QJsonObject body{
        {QStringLiteral("clientId"), clientID_ ? QJsonValue(clientID_->raw()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("deviceName"), deviceName_.trimmed()},
        {QStringLiteral("deviceUser"), deviceUser_},
    };
    perform([this, path, body](Done done) {
        const API api = console_.connection();
        onWorker<Empty>([api, path, body](std::stop_token stop) { return api.json<Empty>(stop, path, body); },
                        [this, done](Empty) {
                            setMessage(QStringLiteral("Updated the device and its client assignment."));
                            // Busy until the list shows the new name and client.
                            console_.refresh([done] { done(nullptr); });
                        },
                        done);
    });
}

// --- invitations and packages --------------------------------------------------

QJsonObject AgentDeploymentModel::distributionBody() const
{
    QJsonObject body{{QStringLiteral("reusable"), reusable_}};
    if (clientID_)
        body.insert(QStringLiteral("clientId"), clientID_->raw());
    return body;
}

QUrl AgentDeploymentModel::invitationMail(const QUrl& link)
{
    const QString subject = QStringLiteral("Orvane remote support invitation");
    const QString body = QStringLiteral("Open the link to download and enroll your Orvane support agent.\n\n") +
                         link.toString(QUrl::FullyEncoded);
    // Everything but the unreserved characters is escaped, so "#", "&", "="
    // and the line feeds stay inside their item.
    const QByteArray encoded = QByteArrayLiteral("mailto:?subject=") + QUrl::toPercentEncoding(subject) +
                               QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void AgentDeploymentModel::invite(bool email)
{
    const QJsonObject body = distributionBody();
    perform([this, email, body](Done done) {
        const API api = console_.connection();
        onWorker<QUrl>(
            [api, body](std::stop_token stop) {
                return api.json<FleetInvitation>(stop, QStringLiteral("/v1/distribution"), body)
                    .validatedURL(api.base);
            },
            [this, email, done](QUrl link) {
                if (!email) {
                    services_.copyText(link.toString(QUrl::FullyEncoded));
                    setMessage(QStringLiteral("Agent invitation copied."));
                    return done(nullptr);
                }
                const QUrl mail = invitationMail(link);
                if (!mail.isValid() || !services_.openURL || !services_.openURL(mail))
                    throw failure("Could not open your default mail app.");
                setMessage(QStringLiteral("Invitation opened in your mail app."));
                done(nullptr);
            },
            done);
    });
}

void AgentDeploymentModel::exportPackage(bool macOS)
{
    const QJsonObject body = distributionBody();
    perform([this, macOS, body](Done done) {
        SavePanelRequest request;
        request.suggestedName = macOS ? WindowsAgentExport::macFilename : WindowsAgentExport::filename;
        request.extensions = {macOS ? QStringLiteral("zip") : QStringLiteral("exe")};
        services_.savePanel(request, [this, self = QPointer(this), macOS, body, done](std::optional<QString> file) {
            if (!self)
                return;
            if (!file || file->isEmpty())
                return done(nullptr);
            try {
                const QFileInfo chosen(*file);
                if (chosen.suffix().toLower() != (macOS ? QStringLiteral("zip") : QStringLiteral("exe")))
                    throw macOS ? failure("Keep the .zip extension for the Mac agent package.")
                                : failure("Keep the .exe extension for the Windows installer.");
                const API api = console_.connection();
                const WindowsAgentExport::Environment download = services_.download;
                onWorker<bool>(
                    [api, body, macOS, destination = *file, download](std::stop_token stop) {
                        const QUrl link = api.json<FleetInvitation>(stop, QStringLiteral("/v1/distribution"), body)
                                              .validatedURL(api.base);
                        if (macOS)
                            WindowsAgentExport::saveMac(link, api.base, destination, stop, download);
                        else
                            WindowsAgentExport::save(link, api.base, destination, stop, download);
                        return true;
                    },
                    [this, done, name = chosen.fileName()](bool) {
                        setMessage(QStringLiteral("Saved ") + name + QStringLiteral("."));
                        done(nullptr);
                    },
                    done);
            } catch (...) {
                done(std::current_exception());
            }
        });
    });
}

void AgentDeploymentModel::exportMac()
{
    std::optional<Identifier> client = clientID_;
    perform([this, client](Done done) {
        SavePanelRequest request;
        request.suggestedName = MacAgentInvitation::filename;
        request.extensions = {QStringLiteral("json")};
        services_.savePanel(request, [this, self = QPointer(this), client, done](std::optional<QString> file) {
            if (!self)
                return;
            if (!file || file->isEmpty())
                return done(nullptr);
            try {
                const API api = console_.connection();
                if (!console_.account())
                    throw failure("Sign in with Tessary first.");
                const QString provider = console_.account()->companyName;
                QJsonObject body{{QStringLiteral("deployment"), true},
                                 {QStringLiteral("mode"), client ? QStringLiteral("predefined")
                                                                 : QStringLiteral("adhoc")}};
                if (client)
                    body.insert(QStringLiteral("clientId"), client->raw());
                onWorker<qint64>(
                    [api, body, provider, destination = *file](std::stop_token stop) {
                        const auto invitation =
                            api.json<MacAgentInvitation>(stop, QStringLiteral("/v1/invitations"), body);
                        invitation.save(destination, api.base.toString(QUrl::FullyEncoded), provider);
                        return invitation.expiresInSeconds;
                    },
                    [this, done, name = QFileInfo(*file).fileName()](qint64 seconds) {
                        const QDateTime expires = services_.clock->currentDateTime().addSecs(seconds).toLocalTime();
                        setMessage(QStringLiteral("Saved ") + name +
                                   QStringLiteral(". This single-use invitation expires ") +
                                   QLocale().toString(expires, QLocale::ShortFormat) + QStringLiteral("."));
                        done(nullptr);
                    },
                    done);
            } catch (...) {
                done(std::current_exception());
            }
        });
    });
}

void AgentDeploymentModel::revoke()
{
    perform([this](Done done) {
        const API api = console_.connection();
        onWorker<Empty>(
            [api](std::stop_token stop) {
                return api.json<Empty>(stop, QStringLiteral("/v1/distribution/revoke"), QJsonObject());
            },
            [this, done](Empty) {
                setMessage(QStringLiteral("Hosted invitations revoked."));
                done(nullptr);
            },
            done);
    });
}

void AgentDeploymentModel::openVerifiedInstaller()
{
    perform([this](Done done) {
        UpdateInstaller::choose(this, UpdateInstaller::Product::agent, services_.installer,
                                [done] { done(nullptr); }, [done](std::exception_ptr error) { done(error); });
    });
}

} // namespace ov
