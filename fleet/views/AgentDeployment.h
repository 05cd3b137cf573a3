#pragma once

#include "fleet/model/AgentDeploymentModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace ov {

class ConsoleModel;
class WorkspaceButtonRow;

// The "Deployment & Clients" tab of the Managed Devices page: client
// assignment, agent packages and hosted invitations, the clients with their
// codes and the selected device (all with "manage"), the verified Mac agent
// installer, and the status line. It shows its model and forwards presses.
class AgentDeployment : public QWidget {
    Q_OBJECT
public:
    // The clipboard, the desktop's URL handler and file panels around `parent`.
    static AgentDeploymentModel::Services desktopServices(QWidget* parent);

    AgentDeployment(ConsoleModel& model, std::optional<FleetDevice> selected, bool canManage,
                    AgentDeploymentModel::Services services, QWidget* parent = nullptr);
    // With the desktop's services.
    AgentDeployment(ConsoleModel& model, std::optional<FleetDevice> selected, bool canManage,
                    QWidget* parent = nullptr);
    ~AgentDeployment() override;

    AgentDeploymentModel& deployment() { return *model_; }
    // The page's selection changed.
    void setSelected(std::optional<FleetDevice> device);

    QWidget* column() const { return column_; }
    QGroupBox* assignmentBox() const { return assignment_; }
    QGroupBox* clientsBox() const { return clientsBox_; }
    QGroupBox* installerBox() const { return installer_; }
    QComboBox* clientPicker() const { return clientPicker_; }
    QCheckBox* reusableToggle() const { return reusable_; }
    QPushButton* exportWindowsButton() const { return exportWindows_; }
    QPushButton* exportMacPackageButton() const { return exportMacPackage_; }
    QPushButton* exportEnrollmentButton() const { return exportEnrollment_; }
    QPushButton* copyInvitationButton() const { return copyInvitation_; }
    QPushButton* emailInvitationButton() const { return emailInvitation_; }
    QPushButton* revokeButton() const { return revoke_; }
    QLineEdit* clientNameField() const { return clientName_; }
    QComboBox* clientTypePicker() const { return clientType_; }
    QPushButton* createClientButton() const { return createClient_; }
    QPushButton* refreshClientsButton() const { return refreshClients_; }
    QPushButton* rotateCodeButton() const { return rotateCode_; }
    QPushButton* copyCodeButton() const { return copyCode_; }
    QWidget* selectedDeviceSection() const { return selectedSection_; }
    QLineEdit* deviceNameField() const { return deviceName_; }
    QLineEdit* deviceUserField() const { return deviceUser_; }
    QPushButton* saveDeviceButton() const { return saveDevice_; }
    QPushButton* openInstallerButton() const { return openInstaller_; }
    QLabel* messageLabel() const { return message_; }
    // The open confirmation dialogs, if any.
    QMessageBox* codeDialog() const { return codeDialog_; }
    QMessageBox* revokeDialog() const { return revokeDialog_; }

private:
    void refresh();
    QMessageBox* confirm(const QString& title, const QString& text, const QString& action,
                         std::function<void()> accepted, std::function<void()> closed);

    AgentDeploymentModel* model_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QGroupBox* assignment_ = nullptr;
    QGroupBox* clientsBox_ = nullptr;
    QGroupBox* installer_ = nullptr;
    QComboBox* clientPicker_ = nullptr;
    QCheckBox* reusable_ = nullptr;
    WorkspaceButtonRow* packageButtons_ = nullptr;
    WorkspaceButtonRow* invitationButtons_ = nullptr;
    QPushButton* exportWindows_ = nullptr;
    QPushButton* exportMacPackage_ = nullptr;
    QPushButton* exportEnrollment_ = nullptr;
    QPushButton* copyInvitation_ = nullptr;
    QPushButton* emailInvitation_ = nullptr;
    QPushButton* revoke_ = nullptr;
    QLineEdit* clientName_ = nullptr;
    QComboBox* clientType_ = nullptr;
    QPushButton* createClient_ = nullptr;
    QPushButton* refreshClients_ = nullptr;
    QPushButton* rotateCode_ = nullptr;
    QPushButton* copyCode_ = nullptr;
    QWidget* selectedSection_ = nullptr;
    QLineEdit* deviceName_ = nullptr;
    QLineEdit* deviceUser_ = nullptr;
    QPushButton* saveDevice_ = nullptr;
    QPushButton* openInstaller_ = nullptr;
    QLabel* message_ = nullptr;
    QPointer<QMessageBox> codeDialog_;
    QPointer<QMessageBox> revokeDialog_;
    QList<FleetClient> shownClients_;
    bool filling_ = false;
};

} // namespace ov
