/*
 * Supplies the shared parts of the modal target sheets and carries out the target commands on a
 * host object. A sheet starts with sheetColumn, adds its own fields, then appends the issue line
 * and the buttons. The commands read the target text and the model through host_; those that open
 * a sheet hand it a callback, which writes the chosen target's label back and starts a probe.
 * Target text that does not parse becomes an issue on submit and leads to a fallback elsewhere.
 */
#include "app/WorkspaceChrome.h"

#include "app/SSHTargetSheet.h"
#include "app/WinRMTargetSheet.h"
#include "console/ConsoleModel.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/Error.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// The capitals are in the label's text itself and not in its font, so text() returns "TARGET" for
// "Target".
QLabel* chromeLabel(const QString& text, QWidget* parent)
{
    QFont font = WorkspaceTheme::systemFont(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.55);
    QLabel* label = plainLabel(text.toUpper(), font, WorkspaceTheme::chromeMuted(), parent);
    label->setObjectName(QStringLiteral("chromeLabel"));
    return label;
}

// Looked up on the first call and kept for the rest of the run, so the returned reference stays
// valid.
const QColor& chromeOrange()
{
    static const QColor orange = WorkspaceTheme::systemOrange();
    return orange;
}

QLabel* sheetTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(parent);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(text);
    title->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::DemiBold));
    return title;
}

// The layout is already installed on the sheet; callers append their rows to it from the top down.
// The width is fixed, so showing or hiding content changes the height alone.
QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title, const QString& note, int width)
{
    sheet->setWindowTitle(title);
    sheet->setModal(true);
    sheet->setFixedWidth(width);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(13);
    column->addWidget(sheetTitle(title, sheet));
    auto* noteLabel = new SecondaryLabel(note, sheet);
    noteLabel->setWordWrap(true);
    column->addWidget(noteLabel);
    return column;
}

// Starts hidden, and a hidden widget takes no room in the layout, until showSheetIssue gives it a
// text.
QLabel* sheetIssueLine(QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("issue"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    setTextColor(line, chromeOrange());
    line->hide();
    return line;
}

// Only places the buttons; the sheet connects their clicks. The connect parameter is a button
// here, not the Qt function.
QPushButton* addSheetButtons(QDialog* sheet, QVBoxLayout* column, QPushButton* connect)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take over the Return
    // key. Turning that off leaves Return with the connect button.
    cancel->setAutoDefault(false);
    connect->setDefault(true);
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    buttons->addWidget(connect, 0, Qt::AlignVCenter);
    column->addLayout(buttons);
    return cancel;
}

// No issue empties the line and hides it, which gives its room back.
void showSheetIssue(QLabel* line, const std::optional<QString>& issue)
{
    line->setText(issue.value_or(QString()));
    line->setVisible(issue.has_value());
    // The sheet's height follows its content.
    line->window()->adjustSize();
}

// --- target operations ---

void TargetOperations::userEditedTarget(const QString& text)
{
    // Compared before the new text replaces the old. A real change means the text no longer stands
    // for the chosen device, so its id is dropped and the model is told; setting the same text
    // again keeps both.
    if (text != host_.targetInput()) {
        host_.setProbeDeviceID(std::nullopt);
        host_.model().editTarget();
    }
    host_.setTargetInput(text);
}

void TargetOperations::submitTarget()
{
    std::optional<ProbeTarget> target;
    try {
        // The device id goes in with the text, so a device picked earlier can take part in the
        // resolution. A failure is reported on the model and no probe starts.
        target.emplace(ProbeTarget::resolve(host_.targetInput(), host_.console().devices(), host_.probeDeviceID()));
    } catch (const Error& error) {
        host_.model().setIssue(error.description());
        return;
    }
    // A managed target replaces what was typed with its own label, so the field names the target
    // being probed.
    if (target->managed())
        host_.setTargetInput(target->label());
    host_.probe(*target, std::nullopt, true);
}

void TargetOperations::probeThisMac()
{
    const ProbeTarget local{ProbeTarget::Local{}};
    host_.setTargetInput(local.label());
    host_.probe(local, std::nullopt, true);
}

namespace {

// The host part of the target text when it names a remote target, else empty.
QString remoteHost(const QString& text)
{
    // A local target and text that does not parse both give an empty host, so a sheet opened from
    // them starts with a blank field.
    try {
        const ProbeTarget parsed(text);
        if (const auto* remote = parsed.remote())
            return remote->host;
    } catch (const Error&) {
    }
    return {};
}

} // namespace

void TargetOperations::openWindowsIdentity(bool preferCredentials)
{
    WindowsIdentityPrompt prompt;
    prompt.host = remoteHost(host_.targetInput());
    prompt.port = host_.model().winRMPort();
    prompt.preferCredentials = preferCredentials;
    // The prompt stays recorded on the host for as long as the sheet is open.
    host_.setWindowsIdentityPrompt(prompt);

    // The sheet's callbacks capture this object, so it must live at least as long as the sheet.
    auto* sheet = new WinRMTargetSheet(
        prompt.host, prompt.port, prompt.preferCredentials,
        [this](const QString& host, const WinRMConfiguration& configuration) { connectWindows(host, configuration); },
        host_.sheetParent());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes on both Connect and Cancel, so one handler clears the prompt. On Connect the
    // probe has been requested by then, because the sheet runs its callback before it accepts.
    QObject::connect(sheet, &QDialog::finished, sheet, [this] { host_.setWindowsIdentityPrompt(std::nullopt); });
    // open() returns at once instead of blocking, which is why the sheet is on the heap and
    // deletes itself when closed.
    sheet->open();
}

void TargetOperations::connectWindows(const QString& host, const WinRMConfiguration& configuration)
{
    // The empty second member means no SSH part; the Windows account travels in the configuration
    // passed to probe.
    const ProbeTarget target{ProbeTarget::Remote{host, std::nullopt}};
    host_.setTargetInput(target.label());
    host_.probe(target, configuration, true);
}

void TargetOperations::openSSHSheet()
{
    // The host from the field; the account from the last probed target.
    const std::optional<MacSSHTarget> probed = host_.model().target().ssh();
    // Without an SSH target in the model, the stored user and the standard SSH port 22 are
    // offered. The host and the account can come from different targets: a newly typed host is
    // shown with the user and port of the last one probed.
    const QString user = probed ? probed->user() : host_.storedSSHUser();
    const QString port = QString::number(probed ? probed->port() : 22);
    host_.setChoosingTarget(true);
    auto* sheet = new SSHTargetSheet(
        remoteHost(host_.targetInput()), user, port, [this](const MacSSHTarget& target) { connectSSH(target); },
        host_.sheetParent());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &QDialog::finished, sheet, [this] { host_.setChoosingTarget(false); });
    sheet->open();
}

void TargetOperations::connectSSH(const MacSSHTarget& ssh)
{
    // The SSH account is part of the target itself, so probe gets no separate configuration,
    // unlike connectWindows.
    const ProbeTarget target{ProbeTarget::Remote{ssh.host(), ssh}};
    host_.setTargetInput(target.label());
    host_.probe(target, std::nullopt, true);
}

QString TargetOperations::privilegesMessage()
{
    return QStringLiteral(
        "Orvane runs as the current macOS login user. To change the local identity, switch users in macOS and "
        "reopen Orvane. Apple Installer prompts for administrator approval when needed. For remote diagnostics, use "
        "Switch User to enter the account authorized on the target.");
}

void TargetOperations::showLocalPrivileges()
{
    // Set before the alert opens and cleared by finished, however the alert is closed.
    host_.setShowingLocalPrivileges(true);
    auto* alert = new QMessageBox(QMessageBox::Information, privilegesTitle, privilegesMessage(), QMessageBox::NoButton,
                                  host_.sheetParent());
    alert->setObjectName(QStringLiteral("privilegesAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QDialog::finished, alert, [this] { host_.setShowingLocalPrivileges(false); });
    alert->open();
}

void TargetOperations::selectProbeTarget(const FleetDevice& device)
{
    const QString label = ProbeTarget(device).label();
    // Choosing the same device again must not reset the model. Both parts are compared, because
    // equal text can come from typing, with no id, or from another device with the same label.
    if (host_.targetInput() == label && host_.probeDeviceID() == device.id)
        return;
    host_.model().editTarget();
    host_.setTargetInput(label);
    host_.setProbeDeviceID(device.id);
}

bool TargetOperations::canElevate() const
{
    // While the model is active the answer is no, whatever the text says.
    if (host_.model().active())
        return false;
    try {
        const ProbeTarget parsed(host_.targetInput());
        if (const auto* remote = parsed.remote(); remote && !remote->host.isEmpty())
            return true;
    } catch (const Error&) {
    }
    // Reached for local, hostless or unreadable text. The answer then depends on the model's
    // current target and not on the field: it must be local and able to collect the health page.
    return host_.model().target().isLocal() && host_.model().canCollect(DiagnosticPage::health);
}

void TargetOperations::elevate()
{
    // Three ways out: a remote target with an SSH part shows the note on local privileges, another
    // remote target opens the Windows sheet with credentials preselected, and anything else goes
    // on to the local health run.
    try {
        const ProbeTarget parsed(host_.targetInput());
        if (const auto* remote = parsed.remote()) {
            if (remote->ssh)
                showLocalPrivileges();
            else
                openWindowsIdentity(true);
            return;
        }
    } catch (const Error&) {
    }
    // Local targets and text that does not parse both arrive here. The health page is opened
    // before its administrator run starts.
    host_.open(DiagnosticPage::health);
    host_.model().runAdministratorHealth(host_.options(), host_.connection());
}

} // namespace ov
