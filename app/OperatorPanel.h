#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;

namespace ov {

class LocalUser;
class TargetOperations;
class WorkspaceChromeHost;

// The header's operator panel: as whom the console runs here, as whom it
// reaches the target, the "Switch User" menu and "Elevate User…".
class OperatorPanel final : public QWidget {
    Q_OBJECT
public:
    OperatorPanel(WorkspaceChromeHost& host, TargetOperations& operations, const LocalUser& user,
                  QWidget* parent = nullptr);

    void refresh();

    QLabel* loginName() const { return login_; }
    QLabel* privileges() const { return privileges_; }
    QLabel* targetIdentity() const { return identity_; }
    QPushButton* switchUserButton() const { return switchUser_; }
    QMenu* switchUserMenu() const { return menu_; }
    QPushButton* elevateButton() const { return elevate_; }

private:
    WorkspaceChromeHost& host_;
    TargetOperations& operations_;
    const LocalUser& user_;
    QLabel* login_;
    QLabel* privileges_;
    QLabel* identity_;
    QPushButton* switchUser_;
    QMenu* menu_;
    QPushButton* elevate_;
};

} // namespace ov
