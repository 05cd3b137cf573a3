/*
 * Gathers a host, a port and an account, and turns them into a configuration for the callback.
 * refresh keeps the account fields and the Connect button in step with the picker and the typed
 * texts. submit checks the port, then the host, then the two together, and stops at the first
 * failure, showing it on the issue line with the sheet still open. On success it runs the callback
 * first, then empties the password field and accepts.
 */
#include "app/WinRMTargetSheet.h"

#include "app/WorkspaceChrome.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/Error.h"
#include "targets/ProbeTarget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

namespace {

// Blanks and tabs only: a line break in a user name is the user's to see.
QString trimBlanks(const QString& text)
{
    // Two indexes close in from the ends. For " ann\t" begin stops at 1 and end at 4, giving
    // "ann"; for blanks alone they meet and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString WinRMTargetSheet::text(Authentication authentication)
{
    return authentication == Authentication::integrated ? QStringLiteral("Existing Kerberos sign-in")
                                                        : QStringLiteral("Windows username and password");
}

// Works on a view, so dropping the sign copies nothing: "+443" gives 443, while "+" alone leaves
// no digits and is refused.
std::optional<quint16> WinRMTargetSheet::parsePort(const QString& text)
{
    QStringView digits(text);
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    // Five digits are enough for 65535 and keep the sum at 99999 or less, so it cannot overflow.
    // Leading zeros count towards the length: "00443" gives 443, "000443" is refused.
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    uint value = 0;
    for (QChar c : digits) {
        // Compared with ASCII digits directly, since QChar::isDigit() would also accept the digits
        // of other scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + uint(c.unicode() - u'0');
    }
    // Catches five-digit values such as 70000, which pass the length check but would wrap in a
    // quint16.
    if (value > 65535)
        return std::nullopt;
    return quint16(value);
}

WinRMTargetSheet::WinRMTargetSheet(const QString& initialHost, quint16 initialPort, bool preferCredentials,
                                   Connect connect, QWidget* parent)
    : QDialog(parent), connect_(std::move(connect))
{
    setObjectName(QStringLiteral("WinRMTargetSheet"));
    auto* column = sheetColumn(this, QStringLiteral("Connect to a Windows PC"),
                               QStringLiteral("Enter the hostname on the PC’s trusted WinRM HTTPS certificate and "
                                              "use an account authorized for remote diagnostics."),
                               sheetWidth);

    // The fields have no separate labels, so the placeholder doubles as the accessible name.
    const auto field = [this](const QString& placeholder, const QString& text, const char* name, QWidget* owner) {
        auto* edit = new QLineEdit(text, owner);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(placeholder);
        return edit;
    };
    host_ = field(QStringLiteral("PC hostname or FQDN"), initialHost, "host", this);
    port_ = field(QStringLiteral("WinRM HTTPS port"), QString::number(initialPort), "port", this);
    column->addWidget(host_);
    column->addWidget(port_);

    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = new QLabel(QStringLiteral("Authentication"), this);
    pickerLabel->setTextFormat(Qt::PlainText);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("authentication"));
    picker_->setAccessibleName(QStringLiteral("Authentication"));
    // Each item carries its enum value as data. Reading and selecting go through that value, not
    // through the row number or the shown text.
    for (Authentication each : {Authentication::integrated, Authentication::credentials})
        picker_->addItem(text(each), int(each));
    pickerLabel->setBuddy(picker_);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker_, 1);
    column->addLayout(pickerRow);

    // One container holds the name, the password and the note, so refresh can show or hide them in
    // a single call.
    account_ = new QWidget(this);
    auto* accountColumn = new QVBoxLayout(account_);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(13);
    username_ = field(QStringLiteral("DOMAIN\\username or PC\\username"), {}, "username", account_);
    password_ = field(QStringLiteral("Windows password"), {}, "password", account_);
    password_->setEchoMode(QLineEdit::Password);
    auto* passwordNote = new SecondaryLabel(
        QStringLiteral("The password is kept in memory for this target and cleared when you change targets or quit."),
        account_);
    passwordNote->setWordWrap(true);
    passwordNote->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    accountColumn->addWidget(username_);
    accountColumn->addWidget(password_);
    accountColumn->addWidget(passwordNote);
    column->addWidget(account_);

    issueLabel_ = sheetIssueLine(this);
    column->addWidget(issueLabel_);

    connectButton_ = new WorkspacePrimaryButton(QStringLiteral("Connect"), this);
    cancelButton_ = addSheetButtons(this, column, connectButton_);

    // This runs refresh, which uses the account container, its fields and the Connect button, so
    // it has to come after all of them are built.
    setAuthentication(preferCredentials ? Authentication::credentials : Authentication::integrated);
    QObject::connect(picker_, &QComboBox::currentIndexChanged, this, &WinRMTargetSheet::refresh);
    QObject::connect(username_, &QLineEdit::textChanged, this, &WinRMTargetSheet::refresh);
    QObject::connect(password_, &QLineEdit::textChanged, this, &WinRMTargetSheet::refresh);
    QObject::connect(cancelButton_, &QPushButton::clicked, this, &WinRMTargetSheet::reject);
    QObject::connect(connectButton_, &QPushButton::clicked, this, &WinRMTargetSheet::submit);
    refresh();
}

WinRMTargetSheet::Authentication WinRMTargetSheet::authentication() const
{
    return Authentication(picker_->currentData().toInt());
}

// Selecting the index that is already current emits no signal, so refresh is called explicitly.
void WinRMTargetSheet::setAuthentication(Authentication authentication)
{
    picker_->setCurrentIndex(picker_->findData(int(authentication)));
    refresh();
}

void WinRMTargetSheet::refresh()
{
    const bool credentials = authentication() == Authentication::credentials;
    // isVisibleTo() tells whether the fields would show once the sheet does, so the test also
    // works before the sheet is open, when isVisible() is false. Comparing first means the sheet
    // is resized on a change of mode and not on each keystroke.
    if (account_->isVisibleTo(this) != credentials) {
        account_->setVisible(credentials);
        adjustSize();
    }
    // Judged on the texts as typed: a name of blanks still counts as typed.
    connectButton_->setEnabled(!credentials || (!username_->text().isEmpty() && !password_->text().isEmpty()));
}

void WinRMTargetSheet::submit()
{
    // submit is public and can be called without a click, so it holds to the same condition as the
    // button. With credentials chosen and a field empty it returns without an issue.
    if (!connectButton_->isEnabled())
        return;
    const auto fail = [this](const QString& text) {
        issue_ = text;
        showSheetIssue(issueLabel_, issue_);
    };
    // The port first: a form wrong in both places names the port.
    const std::optional<quint16> port = parsePort(port_->text());
    if (!port)
        return fail(invalidEntry);
    QString host;
    // The text may parse as a target and still be refused: one that is not remote, or one with an
    // SSH part, gets the general message. Text that does not parse shows the parser's own
    // description.
    try {
        const ProbeTarget parsed(host_->text());
        if (!parsed.remote() || parsed.remote()->ssh)
            return fail(invalidEntry);
        host = parsed.remote()->host;
    } catch (const Error& error) {
        return fail(error.description());
    }
    // The optional lets the target be built inside the try block, where its constructor may throw,
    // and be used after it.
    std::optional<WinRMTarget> target;
    try {
        target.emplace(host, *port);
    } catch (const Error& error) {
        return fail(error.description());
    }
    // Blanks around the user name are dropped, but the password is passed exactly as typed, since
    // blanks can belong to it.
    WinRMAuthentication account = authentication() == Authentication::credentials
                                      ? WinRMAuthentication::windows(trimBlanks(username_->text()), password_->text())
                                      : WinRMAuthentication::integrated();
    // Runs while the sheet is still open, so the caller has the configuration before the dialog's
    // finished signal. The password field is emptied only after its text has been read above.
    connect_(host, WinRMConfiguration(std::move(*target), std::move(account)));
    password_->clear();
    accept();
}

// Empties the field before the base class ends the dialog and emits finished.
void WinRMTargetSheet::reject()
{
    password_->clear();
    QDialog::reject();
}

} // namespace ov
