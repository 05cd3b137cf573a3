#include "fleet/views/AgentDeployment.h"

#include "diagnostics/views/WorkspaceButtonRow.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "desktop/TransferPanels.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ov {

namespace {

QVBoxLayout* stackIn(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

QPushButton* plainButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

void markDestructive(QPushButton* button)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0xe5, 0x48, 0x4d));
    button->setPalette(palette);
}

} // namespace

AgentDeploymentModel::Services AgentDeployment::desktopServices(QWidget* parent)
{
    AgentDeploymentModel::Services services;
    services.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    services.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    services.savePanel = [parent](const AgentDeploymentModel::SavePanelRequest& request,
                                  std::function<void(std::optional<QString>)> answer) {
        FileSaver::desktop().save(parent, SavePanelRequest{request.suggestedName, request.extensions},
                                  std::move(answer));
    };
    services.installer.choosePackage = [parent](const QString& message,
                                                std::function<void(std::optional<QString>)> answer) {
        OpenPanelRequest request;
        request.files = true;
        request.folders = false;
        request.extensions = {QStringLiteral("pkg")};
        request.message = message;
        FileChooser::desktop().choose(parent, request, std::move(answer));
    };
    return services;
}

AgentDeployment::AgentDeployment(ConsoleModel& model, std::optional<FleetDevice> selected, bool canManage,
                                 QWidget* parent)
    : AgentDeployment(model, std::move(selected), canManage, desktopServices(this), parent)
{
}

AgentDeployment::AgentDeployment(ConsoleModel& model, std::optional<FleetDevice> selected, bool canManage,
                                 AgentDeploymentModel::Services services, QWidget* parent)
    : QWidget(parent)
{
    model_ = new AgentDeploymentModel(model, std::move(selected), canManage, std::move(services), this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* holder = new QWidget();
    holder->setAutoFillBackground(false);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(holder);
    column_->setMaximumWidth(950);
    holderRow->addWidget(column_, 1);
    holderRow->addStretch(0);
    scroll_->setWidget(holder);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(2, 2, 2, 2);
    stack->setSpacing(12);

    if (canManage) {
        assignment_ = new QGroupBox(QStringLiteral("Deployment / Client Assignment"), column_);
        auto* layout = stackIn(assignment_, 10);
        auto* pickerRow = new QHBoxLayout();
        pickerRow->addWidget(new QLabel(QStringLiteral("Client assignment"), assignment_));
        clientPicker_ = new QComboBox(assignment_);
        clientPicker_->setAccessibleName(QStringLiteral("Client assignment"));
        clientPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        clientPicker_->addItem(QStringLiteral("Ad-hoc / Client chosen at enrollment"));
        pickerRow->addWidget(clientPicker_);
        pickerRow->addStretch(1);
        layout->addLayout(pickerRow);
        reusable_ = new QCheckBox(QStringLiteral("Reusable packages and invitations"), assignment_);
        layout->addWidget(reusable_);

        auto* packages = new QGroupBox(QStringLiteral("Agent Packages"), assignment_);
        auto* packagesLayout = stackIn(packages, 8);
        packageButtons_ = new WorkspaceButtonRow(packages);
        exportWindows_ = new WorkspacePrimaryButton(QStringLiteral("Export Windows Agent Installer…"));
        exportMacPackage_ = new WorkspacePrimaryButton(QStringLiteral("Export macOS Agent Package…"));
        exportEnrollment_ = plainButton(QStringLiteral("Export Mac Enrollment File…"), packages);
        for (QPushButton* button : {exportWindows_, exportMacPackage_, exportEnrollment_})
            packageButtons_->addButton(button);
        packagesLayout->addWidget(packageButtons_);
        layout->addWidget(packages);

        auto* invitations = new QGroupBox(QStringLiteral("Hosted Invitations"), assignment_);
        auto* invitationsLayout = stackIn(invitations, 8);
        invitationButtons_ = new WorkspaceButtonRow(invitations);
        copyInvitation_ = plainButton(QStringLiteral("Copy Agent Invitation"), invitations);
        emailInvitation_ = plainButton(QStringLiteral("Email Remote Support Agent…"), invitations);
        invitationButtons_->addButton(copyInvitation_);
        invitationButtons_->addButton(emailInvitation_);
        invitationsLayout->addWidget(invitationButtons_);
        auto* note = new SecondaryLabel(QStringLiteral("Recipients choose Windows or macOS. For an existing client, "
                                                       "assign the invitation to their client record or supply their "
                                                       "client code."),
                                        invitations);
        note->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout));
        invitationsLayout->addWidget(note);
        revoke_ = plainButton(QStringLiteral("Revoke Hosted Invitations…"), invitations);
        markDestructive(revoke_);
        invitationsLayout->addWidget(revoke_, 0, Qt::AlignLeft);
        layout->addWidget(invitations);
        stack->addWidget(assignment_);

        clientsBox_ = new QGroupBox(QStringLiteral("Clients"), column_);
        auto* clients = stackIn(clientsBox_, 10);
        auto* createRow = new QHBoxLayout();
        createRow->setSpacing(8);
        clientName_ = new QLineEdit(clientsBox_);
        clientName_->setPlaceholderText(QStringLiteral("New client name"));
        clientName_->setAccessibleName(QStringLiteral("New client name"));
        createRow->addWidget(clientName_, 1, Qt::AlignVCenter);
        clientType_ = new QComboBox(clientsBox_);
        clientType_->setAccessibleName(QStringLiteral("Type"));
        clientType_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        clientType_->addItem(QStringLiteral("Business"), AgentDeploymentModel::businessType);
        clientType_->addItem(QStringLiteral("Residential"), AgentDeploymentModel::residentialType);
        createRow->addWidget(clientType_, 0, Qt::AlignVCenter);
        createClient_ = plainButton(QStringLiteral("Create Client"), clientsBox_);
        refreshClients_ = plainButton(QStringLiteral("Refresh Clients"), clientsBox_);
        createRow->addWidget(createClient_, 0, Qt::AlignVCenter);
        createRow->addWidget(refreshClients_, 0, Qt::AlignVCenter);
        clients->addLayout(createRow);
        rotateCode_ = plainButton(QStringLiteral("Generate / Rotate Client Code…"), clientsBox_);
        clients->addWidget(rotateCode_, 0, Qt::AlignLeft);
        copyCode_ = plainButton(QStringLiteral("Copy Client Code"), clientsBox_);
        clients->addWidget(copyCode_, 0, Qt::AlignLeft);

        selectedSection_ = new QWidget(clientsBox_);
        auto* device = new QVBoxLayout(selectedSection_);
        device->setContentsMargins(0, 0, 0, 0);
        device->setSpacing(10);
        auto* divider = new QFrame(selectedSection_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        device->addWidget(divider);
        auto* heading = new QLabel(QStringLiteral("Selected Device"), selectedSection_);
        heading->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::headline, QFont::DemiBold));
        device->addWidget(heading);
        deviceName_ = new QLineEdit(selectedSection_);
        deviceName_->setPlaceholderText(QStringLiteral("Device name"));
        deviceName_->setAccessibleName(QStringLiteral("Device name"));
        device->addWidget(deviceName_);
        deviceUser_ = new QLineEdit(selectedSection_);
        deviceUser_->setPlaceholderText(QStringLiteral("Device user"));
        deviceUser_->setAccessibleName(QStringLiteral("Device user"));
        device->addWidget(deviceUser_);
        saveDevice_ = plainButton(QStringLiteral("Save Device / Client Assignment"), selectedSection_);
        device->addWidget(saveDevice_, 0, Qt::AlignLeft);
        clients->addWidget(selectedSection_);
        stack->addWidget(clientsBox_);

        connect(clientPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (filling_)
                return;
            const QVariant id = clientPicker_->itemData(index);
            model_->setClientID(id.isValid() ? Identifier::parse(id.toString()) : std::nullopt);
        });
        connect(reusable_, &QCheckBox::toggled, this, [this](bool on) {
            if (!filling_)
                model_->setReusable(on);
        });
        connect(exportWindows_, &QPushButton::clicked, this, [this] { model_->exportPackage(false); });
        connect(exportMacPackage_, &QPushButton::clicked, this, [this] { model_->exportPackage(true); });
        connect(exportEnrollment_, &QPushButton::clicked, this, [this] { model_->exportMac(); });
        connect(copyInvitation_, &QPushButton::clicked, this, [this] { model_->invite(false); });
        connect(emailInvitation_, &QPushButton::clicked, this, [this] { model_->invite(true); });
        connect(revoke_, &QPushButton::clicked, this, [this] {
            model_->setWarning(true);
            revokeDialog_ = confirm(QStringLiteral("Revoke hosted invitations in your client scope?"),
                                    QStringLiteral("These links will stop enrolling devices. Existing devices stay "
                                                   "connected."),
                                    QStringLiteral("Revoke Invitations"), [this] { model_->revoke(); },
                                    [this] { model_->setWarning(false); });
        });
        connect(clientName_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setClientName(text); });
        connect(clientType_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!filling_)
                model_->setClientType(clientType_->itemData(index).toString());
        });
        connect(createClient_, &QPushButton::clicked, this, [this] { model_->createClient(); });
        connect(refreshClients_, &QPushButton::clicked, this, [this] { model_->refreshClients(); });
        connect(rotateCode_, &QPushButton::clicked, this, [this] {
            model_->setCodeWarning(true);
            codeDialog_ = confirm(QStringLiteral("Generate a new code for the selected client?"),
                                  QStringLiteral("Any previous joining code for this client stops working. Enrolled "
                                                 "devices stay connected."),
                                  QStringLiteral("Generate New Code"), [this] { model_->rotateClientCode(); },
                                  [this] { model_->setCodeWarning(false); });
        });
        connect(copyCode_, &QPushButton::clicked, this, [this] { model_->copyClientCode(); });
        connect(deviceName_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setDeviceName(text); });
        connect(deviceUser_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setDeviceUser(text); });
        connect(saveDevice_, &QPushButton::clicked, this, [this] {
            if (model_->selected())
                model_->assign(*model_->selected());
        });
    }

    installer_ = new QGroupBox(QStringLiteral("Install macOS Agent on This Mac"), column_);
    auto* installerLayout = stackIn(installer_, 8);
    openInstaller_ = plainButton(QStringLiteral("Open Verified Mac Agent Installer…"), installer_);
    installerLayout->addWidget(openInstaller_, 0, Qt::AlignLeft);
    stack->addWidget(installer_);
    connect(openInstaller_, &QPushButton::clicked, this, [this] { model_->openVerifiedInstaller(); });

    message_ = new SecondaryLabel(QString(), column_);
    message_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(message_);
    stack->addStretch(1);

    connect(model_, &AgentDeploymentModel::changed, this, &AgentDeployment::refresh);
    refresh();
    model_->shown();
}

AgentDeployment::~AgentDeployment() = default;

void AgentDeployment::setSelected(std::optional<FleetDevice> device)
{
    model_->setSelected(std::move(device));
}

QMessageBox* AgentDeployment::confirm(const QString& title, const QString& text, const QString& action,
                                      std::function<void()> accepted, std::function<void()> closed)
{
    auto* dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(title);
    dialog->setText(title);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(text);
    QPushButton* destructive = dialog->addButton(action, QMessageBox::DestructiveRole);
    markDestructive(destructive);
    dialog->addButton(QMessageBox::Cancel);
    dialog->setDefaultButton(QMessageBox::Cancel);
    connect(dialog, &QMessageBox::finished, this, [dialog, destructive, accepted, closed] {
        const bool chosen = dialog->clickedButton() == destructive;
        closed();
        if (chosen)
            accepted();
    });
    dialog->open();
    return dialog;
}

void AgentDeployment::refresh()
{
    const AgentDeploymentModel& m = *model_;
    column_->setEnabled(!m.busy());
    message_->setVisible(m.message().has_value());
    message_->setText(m.message().value_or(QString()));

    if (m.canManage()) {
        filling_ = true;
        if (m.clients() != shownClients_) {
            shownClients_ = m.clients();
            clientPicker_->clear();
            clientPicker_->addItem(QStringLiteral("Ad-hoc / Client chosen at enrollment"));
            for (const FleetClient& client : shownClients_)
                clientPicker_->addItem(client.name, client.id.raw());
        }
        clientPicker_->setCurrentIndex(m.clientID() ? std::max(0, clientPicker_->findData(m.clientID()->raw())) : 0);
        reusable_->setChecked(m.reusable());
        if (clientName_->text() != m.clientName())
            clientName_->setText(m.clientName());
        clientType_->setCurrentIndex(std::max(0, clientType_->findData(m.clientType())));
        filling_ = false;

        createClient_->setEnabled(m.canCreateClient());
        rotateCode_->setEnabled(m.canRotateClientCode());
        copyCode_->setVisible(m.hasClientCode());
        selectedSection_->setVisible(m.showsSelectedDevice());
        if (deviceName_->text() != m.deviceName())
            deviceName_->setText(m.deviceName());
        if (deviceUser_->text() != m.deviceUser())
            deviceUser_->setText(m.deviceUser());
        saveDevice_->setEnabled(m.canAssign());
    }
}

} // namespace ov
