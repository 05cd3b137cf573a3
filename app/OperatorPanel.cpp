/*
 * Builds a right-aligned column of labels and buttons once, then leaves everything that varies to
 * refresh(). The menu entries and the elevate button pass straight on to TargetOperations, and no
 * handler here calls refresh() afterwards. The panel therefore shows the state of the last
 * refresh() until the next call, which has to come from outside this class.
 */
#include "app/OperatorPanel.h"

#include "app/WorkspaceChrome.h"
#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/LocalUser.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

// The host, the operations and the user are kept as references, so they must outlive the panel.
// The widgets are freed through their Qt parents.
OperatorPanel::OperatorPanel(WorkspaceChromeHost& host, TargetOperations& operations, const LocalUser& user,
                             QWidget* parent)
    : QWidget(parent), host_(host), operations_(operations), user_(user)
{
    setObjectName(QStringLiteral("operatorDetails"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(chromeLabel(QStringLiteral("Running as"), this), 0, Qt::AlignRight);

    auto* loginRow = new QHBoxLayout;
    loginRow->setSpacing(5);
    auto* person = new QLabel(this);
    person->setPixmap(WorkspaceSymbol::pixmap(QStringLiteral("person.crop.circle"), 15, WorkspaceTheme::chromeText(),
                                              devicePixelRatioF()));
    login_ = plainLabel({}, WorkspaceTheme::systemFont(13, QFont::DemiBold), WorkspaceTheme::chromeText(), this);
    login_->setObjectName(QStringLiteral("loginName"));
    loginRow->addStretch(1);
    loginRow->addWidget(person);
    loginRow->addWidget(login_);
    column->addLayout(loginRow);

    const QFont caption2 = WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption2);
    privileges_ = plainLabel({}, caption2, WorkspaceTheme::chromeMuted(), this);
    privileges_->setObjectName(QStringLiteral("privileges"));
    column->addWidget(privileges_, 0, Qt::AlignRight);
    identity_ = plainLabel({}, caption2, WorkspaceTheme::mint(), this);
    identity_->setObjectName(QStringLiteral("targetIdentity"));
    column->addWidget(identity_, 0, Qt::AlignRight);

    switchUser_ = new QPushButton(QStringLiteral("Switch User"), this);
    switchUser_->setObjectName(QStringLiteral("switchUser"));
    // QPushButton::setMenu does not take ownership, so the parent given here is what frees the
    // menu.
    menu_ = new QMenu(switchUser_);
    // The same call is made with false from the target options menu in TargetBar.
    menu_->addAction(QStringLiteral("Windows account (WinRM)…"), this, [this] { operations_.openWindowsIdentity(true); });
    menu_->addAction(QStringLiteral("Mac account (SSH)…"), this, [this] { operations_.openSSHSheet(); });
    menu_->addAction(QStringLiteral("Local macOS login…"), this, [this] { operations_.showLocalPrivileges(); });
    switchUser_->setMenu(menu_);
    column->addWidget(switchUser_, 0, Qt::AlignRight);

    elevate_ = new QPushButton(QStringLiteral("Elevate User…"), this);
    elevate_->setObjectName(QStringLiteral("elevateUser"));
    elevate_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::footnote));
    elevate_->setToolTip(plainToolTip(QStringLiteral(
        "Run read-only administrator checks on This Mac or select an authorized Windows account.")));
    column->addWidget(elevate_, 0, Qt::AlignRight);
    connect(elevate_, &QPushButton::clicked, this, [this] { operations_.elevate(); });
    // Has to come last: refresh() writes through the label and button pointers, which hold no
    // value until the lines above have set them.
    refresh();
}

void OperatorPanel::refresh()
{
    // Read afresh on every redraw: the process may have changed its identity.
    login_->setText(user_.loginName());
    privileges_->setText(user_.isAdministrator() ? QStringLiteral("Administrator session")
                                                 : QStringLiteral("Standard privileges"));
    // No identity hides the label and also empties its text and tooltip, so an earlier identity
    // does not linger in the hidden widget. With the identity "admin" the label reads "Target:
    // admin".
    const std::optional<QString> identity = host_.model().remoteIdentity();
    identity_->setVisible(identity.has_value());
    identity_->setText(identity ? QStringLiteral("Target: ") + *identity : QString());
    identity_->setToolTip(identity ? plainToolTip(*identity) : QString());
    // Switching is blocked while the model is active, whereas Elevate follows its own condition
    // from TargetOperations, so one button can be enabled while the other is not.
    switchUser_->setEnabled(!host_.model().active());
    elevate_->setEnabled(operations_.canElevate());
}

} // namespace ov
