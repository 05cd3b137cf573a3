#pragma once

#include "collect/mac/ScanOptions.h"
#include "collect/windows/WinRMConfiguration.h"
#include "diagnostics/model/DiagnosticPage.h"
#include "fleet/views/FleetLabels.h"
#include "service/API.h"
#include "service/FleetDevice.h"
#include "service/Identifier.h"
#include "targets/ProbeTarget.h"

#include <QColor>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ov {

class ConsoleModel;
class LocalWorkspaceModel;

// The WinRM target sheet is shown for each prompt; a new id, a new sheet.
struct WindowsIdentityPrompt {
    QUuid id = QUuid::createUuid();
    QString host;
    quint16 port = 5986;
    bool preferCredentials = false;
};

// The part of the page selection the chrome reads.
enum class ChromePage { managedDevices, remediation, other };

// What the header and the status bar need of their window: its models, the
// view state they read and write, and the window's own operations.
class WorkspaceChromeHost {
public:
    virtual ~WorkspaceChromeHost() = default;

    virtual LocalWorkspaceModel& model() const = 0;
    virtual ConsoleModel& console() const = 0;
    // The stored workspace.sshUser setting.
    virtual QString storedSSHUser() const = 0;

    virtual QString targetInput() const = 0;
    // The program's own write of the target text: no edit of the target.
    virtual void setTargetInput(const QString& text) = 0;
    virtual std::optional<Identifier> probeDeviceID() const = 0;
    virtual void setProbeDeviceID(std::optional<Identifier> id) = 0;
    virtual void setChoosingTarget(bool on) = 0;
    virtual void setWindowsIdentityPrompt(std::optional<WindowsIdentityPrompt> prompt) = 0;
    virtual void setShowingLocalPrivileges(bool on) = 0;
    virtual ChromePage chromePage() const = 0;
    virtual void open(DiagnosticPage page) = 0;

    // The window's one way into a probe.
    virtual void probe(const ProbeTarget& target, const std::optional<WinRMConfiguration>& winRM,
                       bool saveTarget) = 0;
    virtual ScanOptions options() const = 0;
    // The authorised API value, none while signed out.
    virtual std::optional<API> connection() const = 0;
    // Where sheets and alerts are shown.
    virtual QWidget* sheetParent() const = 0;
};

// The small upper-case heading of the header's three panels.
QLabel* chromeLabel(const QString& text, QWidget* parent);

// The system orange of problem lines; one value reads on both schemes.
const QColor& chromeOrange();

// A plain-text label in the given font and colour.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// The target operations of the window: what the target bar, the operator
// panel and the pages' target callbacks do. Sheets and the privileges alert
// are presented on the host's sheet parent while their state is set.
class TargetOperations {
public:
    explicit TargetOperations(WorkspaceChromeHost& host) : host_(host) {}

    // The technician changed the target field's text.
    void userEditedTarget(const QString& text);
    // Return in the target field, and Probe.
    void submitTarget();
    // "This Mac" of the options menu.
    void probeThisMac();
    void openWindowsIdentity(bool preferCredentials);
    void openSSHSheet();
    void showLocalPrivileges();
    // The page callback that makes a managed device the target, without probing.
    void selectProbeTarget(const FleetDevice& device);
    // "Elevate User…".
    bool canElevate() const;
    void elevate();

    // The sheets' connect closures.
    void connectSSH(const MacSSHTarget& target);
    void connectWindows(const QString& host, const WinRMConfiguration& configuration);

    static inline const QString privilegesTitle = QStringLiteral("Local macOS User and Privileges");
    static QString privilegesMessage();

private:
    WorkspaceChromeHost& host_;
};

} // namespace ov

namespace ov {

// Parts of the target sheets: the title-2 heading, and the orange issue line
// (hidden while there is no issue).
QLabel* sheetTitle(const QString& text, QWidget* parent);
// Makes `sheet` a modal sheet of fixed width: its column, padded 22 points and
// 13 points apart, opened by the title and the secondary note.
QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title, const QString& note, int width);
QLabel* sheetIssueLine(QWidget* parent);
// The closing row: "Cancel" (Escape) and `connect`, the default button (Return),
// at the trailing edge. Returns the Cancel button.
QPushButton* addSheetButtons(QDialog* sheet, QVBoxLayout* column, QPushButton* connect);
void showSheetIssue(QLabel* line, const std::optional<QString>& issue);

} // namespace ov
