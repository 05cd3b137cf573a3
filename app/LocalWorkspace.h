#pragma once

#include "app/WorkspaceChrome.h"
#include "app/WorkspacePage.h"
#include "app/WorkspaceValues.h"
#include "collect/windows/WinRMConfiguration.h"
#include "console/ConsoleModel.h"
#include "console/UserSettings.h"
#include "platform/LocalUser.h"
#include "operations/model/InjectionActivity.h"
#include "operations/model/RemediationAudit.h"
#include "desktop/TransferPanels.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

class QSplitter;
class QTimer;

namespace ov {

class WorkspaceHeader;
class WorkspaceSidebar;
class WorkspaceStatusBar;

// The content of the console's window: it owns the window's workspace model
// and console model, holds the view state, lays out the header, the sidebar,
// the page area and the status bar, routes the sidebar selection to its page,
// and runs the launch sequence with the operator-session check every 30 s.
class LocalWorkspace final : public QWidget {
    Q_OBJECT

public:
    using WindowsIdentityPrompt = ov::WindowsIdentityPrompt;

    // What the window reaches the world through. The console uses the
    // defaults; tests hand in their own models' environments and settings file.
    struct Environment {
        LocalWorkspaceModel::Environment workspace;
        ConsoleModel::Environment console;
        // Empty: the user's own settings.
        QString settingsFile;
        // The open panels of the pages.
        FileChooser* chooser = &FileChooser::desktop();
        // Who the console runs as, shown in the operator panel.
        const LocalUser* user = &LocalUser::system();
    };

    explicit LocalWorkspace(Environment environment, QWidget* parent = nullptr);
    ~LocalWorkspace() override;

    // The production environment: the desktop's browser, the user's settings.
    static Environment defaultEnvironment();

    LocalWorkspaceModel& model() const { return *model_; }
    ConsoleModel& console() const { return *console_; }
    UserSettings& settings() const { return *settings_; }

    // View state.
    const std::optional<WorkspacePage>& selection() const { return selection_; }
    void setSelection(std::optional<WorkspacePage> selection);
    const QString& targetInput() const { return targetInput_; }
    void setTargetInput(const QString& text);
    const std::optional<Identifier>& preferredDevice() const { return preferredDevice_; }
    const std::optional<Identifier>& probeDeviceID() const { return probeDeviceID_; }
    void setProbeDeviceID(std::optional<Identifier> id);
    bool choosingTarget() const { return choosingTarget_; }
    void setChoosingTarget(bool on) { choosingTarget_ = on; }
    const std::optional<WindowsIdentityPrompt>& windowsIdentityPrompt() const { return windowsIdentityPrompt_; }
    void setWindowsIdentityPrompt(std::optional<WindowsIdentityPrompt> prompt) { windowsIdentityPrompt_ = prompt; }
    bool showingLocalPrivileges() const { return showingLocalPrivileges_; }
    void setShowingLocalPrivileges(bool on) { showingLocalPrivileges_ = on; }
    bool openDeployment() const { return openDeployment_; }
    // The injection page's activity log, kept while pages come and go.
    InjectionActivityLog& injectionActivity() const { return *injectionActivity_; }
    RemediationAuditTrail& remediationAudit() const { return *remediationAudit_; }

    // Values handed to the pages, computed afresh.
    ScanOptions options() const;
    std::optional<QList<DiagnosticPage>> dashboardPages() const;
    DiagnosticPreview diagnosticLayout() const;
    QString diagnosticTargetLabel() const;
    std::optional<InjectionTarget> injectionTarget() const;

    // Callbacks of the pages.
    void open(DiagnosticPage page);
    void openManaged();
    void selectProbeTarget(const FleetDevice& device);
    void openRemediation();
    void openScheduledTasks();
    void showDeployment();

    // The scan callback of the pages: the diagnostic pages collect without
    // saving, the reports page saves a snapshot.
    void run(const QSet<DiagnosticPage>& pages, bool save);
    // Return in the target field, and Probe: resolves the field's text and probes it.
    void submitTarget();
    // Opens the WinRM target sheet on the field's host and the model's WinRM port.
    void openWindowsIdentity(bool preferCredentials);
    // What the header, the status bar and the target sheets do.
    TargetOperations& targetOperations() const { return *operations_; }

    // The one way into a probe of the model.
    void probe(const ProbeTarget& target, const std::optional<WinRMConfiguration>& winRM, bool saveTarget);
    // The probe of This Mac at launch, when nothing is known of it yet.
    void startDashboard();

    // What the page area shows now, and what it was built for.
    QWidget* currentPage() const { return page_; }
    QWidget* header() const { return header_; }
    QWidget* statusBar() const { return statusBar_; }
    WorkspaceHeader* headerContent() const { return headerContent_; }
    WorkspaceStatusBar* statusBarContent() const { return statusContent_; }
    WorkspaceSidebar* sidebar() const { return sidebar_; }
    QSplitter* splitter() const { return splitter_; }
    // The 30-second operator-session check.
    QTimer* sessionTimer() const { return sessionTimer_; }
    // The window was shown and restored its target; the launch operation
    // (probe of This Mac, history, session loop) follows from the event loop.
    bool hasLaunched() const { return launched_; }

Q_SIGNALS:
    // The page area shows a newly built page.
    void pageRebuilt();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a page is built from; a new page only when this changes.
    struct DiagnosticIdentity {
        DiagnosticPreview layout;
        QString targetLabel;
        quint64 settingsRevision;
        bool operator==(const DiagnosticIdentity&) const = default;
    };
    using PageIdentity = std::variant<std::monostate, std::optional<InjectionTarget>, QUuid, DiagnosticIdentity>;
    struct PageKey {
        WorkspacePage page;
        PageIdentity identity;
        QString title;
        bool operator==(const PageKey&) const = default;
    };

    void launch();
    void redraw();
    PageKey pageKey() const;
    QWidget* buildPage(const PageKey& key);
    void applyAppearance();
    void probeEnded();
    void signedOut();
    void runDashboardProfile();
    std::optional<API> connection() const;

    std::unique_ptr<LocalWorkspaceModel> model_;
    std::unique_ptr<ConsoleModel> console_;
    std::unique_ptr<UserSettings> settings_;
    std::unique_ptr<InjectionActivityLog> injectionActivity_;
    std::unique_ptr<RemediationAuditTrail> remediationAudit_;
    // The chrome's view of this window.
    class ChromeHost;
    std::unique_ptr<ChromeHost> chromeHost_;
    std::unique_ptr<TargetOperations> operations_;

    std::optional<WorkspacePage> selection_ = WorkspacePage::diagnostic(DiagnosticPage::dashboard);
    bool choosingTarget_ = false;
    std::optional<WindowsIdentityPrompt> windowsIdentityPrompt_;
    bool showingLocalPrivileges_ = false;
    QString targetInput_ = QStringLiteral("This Mac");
    std::optional<Identifier> preferredDevice_;
    std::optional<Identifier> probeDeviceID_;
    bool openDeployment_ = false;

    QWidget* header_ = nullptr;
    WorkspaceHeader* headerContent_ = nullptr;
    WorkspaceStatusBar* statusContent_ = nullptr;
    WorkspaceSidebar* sidebar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QWidget* page_ = nullptr;
    std::optional<PageKey> pageKey_;
    QWidget* statusBar_ = nullptr;
    QTimer* sessionTimer_ = nullptr;

    const Clock* clock_;
    FileChooser* chooser_;
    quint64 settingsRevision_ = 0;
    bool launched_ = false;
    bool wasProbing_ = false;
    bool wasSignedOut_ = true;
};

} // namespace ov
