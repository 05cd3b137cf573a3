#pragma once

#include "collect/windows/WinRMConfiguration.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ov {

// The modal sheet "Connect to a Windows PC": a PC, its WinRM HTTPS port and
// the account to use. Connect hands the parsed host and a new configuration
// to `connect` and closes. The password lives only in the field and in the
// configuration handed over; Cancel and Connect empty the field.
class WinRMTargetSheet final : public QDialog {
    Q_OBJECT
public:
    enum class Authentication { integrated, credentials };
    static QString text(Authentication authentication);

    static constexpr int sheetWidth = 470;
    static inline const QString invalidEntry = QStringLiteral("Enter a valid hostname and WinRM HTTPS port.");

    using Connect = std::function<void(const QString& host, const WinRMConfiguration& configuration)>;
    WinRMTargetSheet(const QString& initialHost, quint16 initialPort, bool preferCredentials, Connect connect,
                     QWidget* parent = nullptr);

    // Digits with an optional leading "+", 0 to 65535; nothing else.
    static std::optional<quint16> parsePort(const QString& text);

    Authentication authentication() const;
    void setAuthentication(Authentication authentication);
    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    QComboBox* authenticationPicker() const { return picker_; }
    QLineEdit* usernameField() const { return username_; }
    QLineEdit* passwordField() const { return password_; }
    QWidget* accountFields() const { return account_; }
    QPushButton* connectButton() const { return connectButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    const std::optional<QString>& issue() const { return issue_; }

    void submit();
    // Cancel and Escape: the password goes with the sheet.
    void reject() override;

private:
    void refresh();

    Connect connect_;
    QLineEdit* host_;
    QLineEdit* port_;
    QComboBox* picker_;
    QWidget* account_;
    QLineEdit* username_;
    QLineEdit* password_;
    QLabel* issueLabel_;
    QPushButton* cancelButton_;
    QPushButton* connectButton_;
    std::optional<QString> issue_;
};

} // namespace ov
