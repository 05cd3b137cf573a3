/*
 * Stands in for the window around the workspace chrome, with working models kept inside a
 * temporary directory. Calls made through WorkspaceChromeHost end up in public fields or lists, so
 * a test sets up the view state beforehand and reads the effects afterwards. The constructor
 * prepares the directory and points the bundle at it, and the destructor waits for the model to
 * finish before undoing that. Through state() a test can also arrange the model's private state
 * directly.
 */
#pragma once

#include "app/WorkspaceChrome.h"
#include "console/ConsoleModel.h"
#include "platform/Bundle.h"
#include "platform/LocalUser.h"
#include "support/TestSupport.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace ov {

// Reads the workspace model's private state.
struct WorkspaceModelAccess {
    // Returns a reference, so a test's writes change the live model instead of a copy.
    static WorkspaceState& state(LocalWorkspaceModel& model) { return model.state_; }
};

namespace test {

// A login name and effective user id of the test's choosing.
class ChosenUser final : public LocalUser {
public:
    // Both values are read at each call, so a test can change them after handing the user over.
    QString name = QStringLiteral("technician");
    unsigned uid = 501;
    QString loginName() const override { return name; }
    unsigned effectiveUserID() const override { return uid; }
};

// The window as the chrome sees it: its view state, with every probe and
// page selection recorded instead of run.
class ChromeTestHost final : public WorkspaceChromeHost {
public:
    struct Probe {
        ProbeTarget target;
        std::optional<WinRMConfiguration> winRM;
        bool saveTarget;
    };

    // The model reads an empty tool root; the bundle holds the Windows programs
    // a WinRM connection needs.
    ChromeTestHost()
        : console_(std::make_unique<ConsoleModel>(ConsoleModel::Environment{})), window_(std::make_unique<QWidget>())
    {
        LocalWorkspaceModel::Environment environment;
        environment.local.root = dir_.filePath(QStringLiteral("tools"));
        // The lambda holds its own copy of the path, so it does not depend on this host when the
        // model calls it.
        environment.snapshotStore = [store = dir_.filePath(QStringLiteral("history"))] { return SnapshotStore(store); };
        model_ = std::make_unique<LocalWorkspaceModel>(std::move(environment));
        const QString bundle = dir_.filePath(QStringLiteral("OrvaneConsole.app"));
        writeFile(bundle + QStringLiteral("/Contents/Resources/Windows/DirectDiagnostics.ps1"), "# program\n");
        Bundle::setMainForTesting(bundle);
    }
    ~ChromeTestHost() override
    {
        // A running operation posts back to the model: let it end first.
        while (model_->hasTask())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Cleared after the wait, so the test bundle stays set for as long as a task runs.
        Bundle::setMainForTesting({});
    }

    LocalWorkspaceModel& model() const override { return *model_; }
    ConsoleModel& console() const override { return *console_; }
    QString storedSSHUser() const override { return sshUser; }
    QString targetInput() const override { return input; }
    void setTargetInput(const QString& text) override { input = text; }
    std::optional<Identifier> probeDeviceID() const override { return deviceID; }
    void setProbeDeviceID(std::optional<Identifier> id) override { deviceID = std::move(id); }
    void setChoosingTarget(bool on) override { choosingTarget = on; }
    void setWindowsIdentityPrompt(std::optional<WindowsIdentityPrompt> value) override { prompt = std::move(value); }
    void setShowingLocalPrivileges(bool on) override { showingLocalPrivileges = on; }
    ChromePage chromePage() const override { return page; }
    void open(DiagnosticPage diagnostic) override { opened.append(diagnostic); }
    void probe(const ProbeTarget& target, const std::optional<WinRMConfiguration>& winRM, bool save) override
    {
        probes.append(Probe{target, winRM, save});
    }
    ScanOptions options() const override { return {}; }
    std::optional<API> connection() const override { return std::nullopt; }
    // The host keeps ownership of this widget; a sheet parented to it is deleted with it at the
    // latest.
    QWidget* sheetParent() const override { return window_.get(); }

    WorkspaceState& state() { return WorkspaceModelAccess::state(*model_); }

    QString sshUser = QStringLiteral("stored");
    QString input = QStringLiteral("This Mac");
    std::optional<Identifier> deviceID;
    bool choosingTarget = false;
    std::optional<WindowsIdentityPrompt> prompt;
    bool showingLocalPrivileges = false;
    ChromePage page = ChromePage::other;
    QList<DiagnosticPage> opened;
    QList<Probe> probes;

private:
    // Declared first and so destroyed last: the window, the console and the model go in that order
    // while the directory still exists.
    QTemporaryDir dir_;
    std::unique_ptr<LocalWorkspaceModel> model_;
    std::unique_ptr<ConsoleModel> console_;
    std::unique_ptr<QWidget> window_;
};

} // namespace test
} // namespace ov
