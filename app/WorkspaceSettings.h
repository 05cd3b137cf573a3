#pragma once

#include "app/SettingsProfiles.h"
#include "diagnostics/model/DiagnosticPage.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ov {

class AdaptiveGridLayout;
class FileChooser;
class UpdateChannel;
class UpdateChannelSection;
class UserSettings;
class WindowsProfileEditor;
class WorkspaceSegmentedControl;

// What the "About" card shows of the running console.
struct AboutValues {
    QString version;
    std::optional<QString> buildMode;
    QString runtime; // the operating system's version text

    // The bundle's version and build mode and this system's version.
    static AboutValues running();
    // "Local preview" for the build mode "preview" exactly, else "Developer ID installer".
    static QString distribution(const std::optional<QString>& buildMode);
};

// The Settings page: the title, the section picker and, in a scroll area at
// most 1100 wide, the chosen section: the general settings with their saved
// profiles, the update channel, email delivery, or about. Every control
// writes through to the stored settings the moment it changes; the page
// keeps nothing of its own but the chosen section.
class WorkspaceSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype maximumFolders = 8;
    static inline const QStringList sections{QStringLiteral("Settings"), QStringLiteral("Update"),
                                             QStringLiteral("Email Delivery"), QStringLiteral("About")};

    // `settings` are the window's stored settings; `showDeployment` opens the
    // Managed Devices page on its deployment tab.
    WorkspaceSettings(UserSettings& settings, std::function<void()> showDeployment,
                      FileChooser& chooser, AboutValues about = AboutValues::running(),
                      QWidget* parent = nullptr);
    ~WorkspaceSettings() override;

    // Derived from the stored values on every read.
    QStringList storageFolders() const;
    QSet<DiagnosticPage> dashboardSelection() const;
    BytesBinding serviceProfileValue();
    Binding<bool> dashboardBinding(DiagnosticPage page);
    // Stores the first eight paths.
    void saveFolders(const QStringList& paths);
    // Shows the folder panel; the choice is merged into the stored folders.
    void chooseFolders();

    QString tab() const { return tab_; }
    void setTab(const QString& tab);

    WorkspaceSegmentedControl* sectionPicker() const { return picker_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* general() const { return general_; }
    UpdateChannelSection* updates() const { return updates_; }
    QGroupBox* email() const { return email_; }
    QWidget* about() const { return about_; }
    AdaptiveGridLayout* generalGrid() const { return grid_; }
    QList<QGroupBox*> generalBoxes() const { return boxes_; }
    SettingsProfiles* profileBox(settingsProfiles::Kind kind) const;
    QCheckBox* dashboardToggle(DiagnosticPage page) const { return dashboardToggles_.value(page); }
    QList<QPushButton*> folderRemoveButtons() const;
    QPushButton* addFolderButton() const { return addFolder_; }
    QPlainTextEdit* serviceLabelsEditor() const { return serviceLabels_; }
    WindowsProfileEditor* windowsEditor(bool storage) const { return storage ? windowsStorage_ : windowsServices_; }
    QComboBox* appearancePicker() const { return appearance_; }
    QCheckBox* rememberTargetToggle() const { return rememberTarget_; }
    QComboBox* windowsLogPicker() const { return windowsLogHours_; }
    QComboBox* unifiedLogPicker() const { return logMinutes_; }
    QLineEdit* sshUserField() const { return sshUser_; }
    QPushButton* openDeploymentButton() const { return openDeployment_; }

private:
    QWidget* buildGeneral();
    QGroupBox* buildEmail();
    QWidget* buildAbout(const AboutValues& about);
    QGroupBox* card(const QString& title, QWidget* content);
    void refresh();
    void refreshFolders();

    UserSettings& settings_;
    std::function<void()> showDeployment_;
    FileChooser& chooser_;
    std::unique_ptr<UpdateChannel> channel_;
    QString tab_ = sections.first();

    WorkspaceSegmentedControl* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* general_ = nullptr;
    AdaptiveGridLayout* grid_ = nullptr;
    QList<QGroupBox*> boxes_;
    UpdateChannelSection* updates_ = nullptr;
    QGroupBox* email_ = nullptr;
    QWidget* about_ = nullptr;

    QMap<settingsProfiles::Kind, SettingsProfiles*> profileBoxes_;
    QHash<DiagnosticPage, QCheckBox*> dashboardToggles_;
    QWidget* folderRows_ = nullptr;
    QVBoxLayout* folderRowsLayout_ = nullptr;
    QStringList shownFolders_;
    QPushButton* addFolder_ = nullptr;
    QPlainTextEdit* serviceLabels_ = nullptr;
    WindowsProfileEditor* windowsStorage_ = nullptr;
    WindowsProfileEditor* windowsServices_ = nullptr;
    QComboBox* appearance_ = nullptr;
    QCheckBox* rememberTarget_ = nullptr;
    QComboBox* windowsLogHours_ = nullptr;
    QComboBox* logMinutes_ = nullptr;
    QLineEdit* sshUser_ = nullptr;
    QPushButton* openDeployment_ = nullptr;
    bool filling_ = false;
};

} // namespace ov
