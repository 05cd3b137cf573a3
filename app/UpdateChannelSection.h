#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ov {

class UpdateChannel;

// The buttons of the section: one row, centred vertically, when they fit the
// width; otherwise a column aligned to the leading edge, 8 points apart.
class UpdateActions : public QWidget {
    Q_OBJECT
public:
    explicit UpdateActions(QWidget* parent = nullptr);

    void addButton(QPushButton* button);
    // Whether the buttons stand in one row at the current width.
    bool isRow() const { return fitsRow(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int rowSpacing = 8;
    static constexpr int columnSpacing = 8;
    bool fitsRow(int width) const;
    int rowWidth() const;
    void place();

    QList<QPushButton*> buttons_;
};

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
    UpdateActions* updateActions() const { return actions_; }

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
    UpdateActions* actions_ = nullptr;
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
