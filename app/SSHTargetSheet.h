#pragma once

#include "targets/MacSSHTarget.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ov {

// The modal sheet "Connect to a Mac via SSH": host, short user name and port
// of a Mac with Remote Login. Connect hands a checked target to `connect` and
// closes; a rejected entry keeps the sheet open with its reason.
class SSHTargetSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;

    SSHTargetSheet(QString host, QString user, QString port, std::function<void(const MacSSHTarget&)> connect,
                   QWidget* parent = nullptr);

    QLineEdit* hostField() const { return host_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* portField() const { return port_; }
    QPushButton* connectButton() const { return connectButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    const std::optional<QString>& issue() const { return issue_; }

    void submit();

private:
    std::function<void(const MacSSHTarget&)> connect_;
    QLineEdit* host_;
    QLineEdit* user_;
    QLineEdit* port_;
    QLabel* issueLabel_;
    QPushButton* cancelButton_;
    QPushButton* connectButton_;
    std::optional<QString> issue_;
};

} // namespace ov
