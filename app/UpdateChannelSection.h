#pragma once

#include "diagnostics/views/WorkspaceButtonRow.h"

#include <QGroupBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ov {

class UpdateChannel;

// The "Update" section of the Settings page, in its "Update Channel" group:
// the installed version, the feed address and the private folder, the five
// buttons, and the busy indicator or the status line. It shows the model and
// forwards the presses; the model does the work.
class UpdateChannelSection : public QGroupBox {
    Q_OBJECT
public:
    explicit UpdateChannelSection(UpdateChannel* model, QWidget* parent = nullptr);

    // The section's content and its buttons.
    QWidget* updates() const { return updates_; }
    WorkspaceButtonRow* updateActions() const { return actions_; }

    QPushButton* checkButton() const { return check_; }
    QPushButton* folderCheckButton() const { return checkFolder_; }
    QPushButton* installButton() const { return install_; }
    QPushButton* chooseFolderButton() const { return chooseFolder_; }
    QPushButton* openInstallerButton() const { return openInstaller_; }
    QLabel* versionLabel() const { return version_; }
    QLabel* feedLabel() const { return feed_; }
    QLabel* folderLabel() const { return folder_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* busyIndicator() const { return busy_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applySecondaryColour();

    QPointer<UpdateChannel> model_;
    QWidget* updates_ = nullptr;
    WorkspaceButtonRow* actions_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* feed_ = nullptr;
    QLabel* folder_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* checkFolder_ = nullptr;
    QPushButton* install_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
    QPushButton* openInstaller_ = nullptr;
};

class FileChooser;
class UserSettings;

// The update channel of a Settings page: the stored settings of `settings`,
// the desktop's open panels over `panelParent`, the built-in feed and the
// running console's version and signature.
std::unique_ptr<UpdateChannel> makeUpdateChannel(UserSettings& settings, QWidget* panelParent,
                                                 FileChooser& chooser);

} // namespace ov
