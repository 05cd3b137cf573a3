/*
 * Collects three text entries and turns them into a MacSSHTarget when Connect is pressed. The
 * checking is left to the target's constructor: an Error from it becomes the issue line, and
 * success goes to the callback and closes the sheet.
 */
#include "app/SSHTargetSheet.h"

#include "app/WorkspaceChrome.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "platform/Error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

// The strings only prefill the fields and are not checked until submit(). The parameter named
// connect hides QObject::connect in this body, hence the qualified calls below.
SSHTargetSheet::SSHTargetSheet(QString host, QString user, QString port,
                               std::function<void(const MacSSHTarget&)> connect, QWidget* parent)
    : QDialog(parent), connect_(std::move(connect))
{
    setObjectName(QStringLiteral("SSHTargetSheet"));
    auto* column = sheetColumn(this, QStringLiteral("Connect to a Mac via SSH"),
                               QStringLiteral("Use a Mac with Remote Login enabled and a host key that is already "
                                              "trusted by OpenSSH on this Mac. Orvane uses your existing SSH key "
                                              "or agent."),
                               sheetWidth);

    const auto field = [this, column](const QString& placeholder, const QString& text, const char* name) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        // The field has no separate label, so the placeholder also serves as its accessible name.
        edit->setAccessibleName(placeholder);
        column->addWidget(edit);
        return edit;
    };
    host_ = field(QStringLiteral("Hostname or IPv4 address"), host, "host");
    user_ = field(QStringLiteral("Remote short username"), user, "user");
    port_ = field(QStringLiteral("Port"), port, "port");

    issueLabel_ = sheetIssueLine(this);
    column->addWidget(issueLabel_);

    connectButton_ = new QPushButton(QStringLiteral("Connect"), this);
    cancelButton_ = addSheetButtons(this, column, connectButton_);

    // Escape rejects the dialog by itself; Return presses the default button.
    QObject::connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(connectButton_, &QPushButton::clicked, this, &SSHTargetSheet::submit);
}

void SSHTargetSheet::submit()
{
    // An optional lets the target be built inside the try block and used after it, so only errors
    // from building it are reported as entry issues.
    std::optional<MacSSHTarget> target;
    try {
        target.emplace(host_->text(), user_->text(), port_->text());
    } catch (const Error& error) {
        issue_ = error.description();
        showSheetIssue(issueLabel_, issue_);
        return;
    }
    // Runs before accept(), so the receiver has the target before the dialog reports acceptance.
    // If the callback throws, accept() is not reached. An empty std::function would throw here.
    connect_(*target);
    accept();
}

} // namespace ov
