#pragma once

#include "fleet/model/UpdateInstaller.h"
#include "fleet/model/WindowsAgentExport.h"
#include "platform/Clock.h"
#include "service/FleetClient.h"
#include "service/FleetDevice.h"
#include "service/Identifier.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace ov {

class ConsoleModel;

// What the deployment tab does: the client records of the operator's scope,
// client codes, the naming and assignment of the selected device, hosted
// invitations, agent packages, the Mac enrollment file and the revoke. One
// operation runs at a time; its failure becomes the status line. The client
// code is kept only until it is copied and never shown.
//
// Lives on the GUI thread; network and file work runs on workers. The model
// goes with the tab, and what a running operation would still deliver goes
// with it.
class AgentDeploymentModel final : public QObject {
    Q_OBJECT

public:
    // A save panel: the proposed name and the extensions it offers.
    struct SavePanelRequest {
        QString suggestedName;
        QStringList extensions;
    };

    // The desktop around the tab. The view passes the real ones; tests script them.
    struct Services {
        // Replaces the clipboard's content with plain text.
        std::function<void(const QString&)> copyText;
        // Hands a link to the system (the mail app for mailto); false when it refused.
        std::function<bool(const QUrl&)> openURL;
        // Shows a save panel and calls back once with the chosen file, or none.
        std::function<void(const SavePanelRequest&, std::function<void(std::optional<QString>)>)> savePanel;
        UpdateInstaller::Environment installer;
        WindowsAgentExport::Environment download;
        const Clock* clock = &Clock::system();
    };

    // Called with the failure of a step, or none when the operation succeeded.
    using Done = std::function<void(std::exception_ptr)>;
    using Operation = std::function<void(Done)>;

    static inline const QString businessType = QStringLiteral("business");
    static inline const QString residentialType = QStringLiteral("residential");
    static constexpr qsizetype maximumFieldLength = 128;

    AgentDeploymentModel(ConsoleModel& console, std::optional<FleetDevice> selected, bool canManage,
                         Services services, QObject* parent = nullptr);
    ~AgentDeploymentModel() override;

    // The state the tab shows.
    const QList<FleetClient>& clients() const { return clients_; }
    const std::optional<Identifier>& clientID() const { return clientID_; }
    const QString& clientName() const { return clientName_; }
    const QString& clientType() const { return clientType_; }
    const QString& deviceName() const { return deviceName_; }
    const QString& deviceUser() const { return deviceUser_; }
    bool reusable() const { return reusable_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& message() const { return message_; }
    bool warning() const { return warning_; }
    bool codeWarning() const { return codeWarning_; }
    // Whether a client code waits to be copied.
    bool hasClientCode() const { return clientCode_.has_value(); }
    bool canManage() const { return canManage_; }
    const std::optional<FleetDevice>& selected() const { return selected_; }

    void setClientID(std::optional<Identifier> id);
    void setClientName(const QString& name);
    void setClientType(const QString& type);
    void setDeviceName(const QString& name);
    void setDeviceUser(const QString& user);
    void setReusable(bool on);
    void setWarning(bool on);
    void setCodeWarning(bool on);
    // The device selected in the list; a new identity refills the device fields.
    void setSelected(std::optional<FleetDevice> device);

    // What the buttons allow.
    bool canCreateClient() const;
    bool canRotateClientCode() const { return clientID_.has_value(); }
    bool canAssign() const;
    // A selected device that is not revoked.
    bool showsSelectedDevice() const;

    // The tab was shown: with "manage", the client list is loaded.
    void shown();

    // Runs one operation unless one runs: busy, the status line cleared, and
    // the failure's description there when it fails.
    void perform(Operation operation);
    // The client list, sorted by name as people sort; as a step of an operation.
    void loadClients(Done done);
    void refreshClients();
    void createClient();
    void rotateClientCode();
    void copyClientCode();
    void assign(const FleetDevice& device);

    void invite(bool email);
    void exportPackage(bool macOS);
    void exportMac();
    void revoke();
    void openVerifiedInstaller();

    // The mail that carries an invitation link: no recipient, its subject and
    // body as completely percent-encoded query items.
    static QUrl invitationMail(const QUrl& link);

Q_SIGNALS:
    void changed();

private:
    template <class T>
    void onWorker(std::function<T(std::stop_token)> work, std::function<void(T)> then, Done done);
    QJsonObject distributionBody() const;
    void setMessage(std::optional<QString> message);
    void finish(std::exception_ptr error);

    ConsoleModel& console_;
    std::optional<FleetDevice> selected_;
    bool canManage_;
    Services services_;

    QList<FleetClient> clients_;
    std::optional<Identifier> clientID_;
    QString clientName_;
    QString clientType_ = businessType;
    QString deviceName_;
    QString deviceUser_;
    bool reusable_ = false;
    bool busy_ = false;
    std::optional<QString> message_;
    bool warning_ = false;
    bool codeWarning_ = false;
    std::optional<QString> clientCode_;
};

} // namespace ov
