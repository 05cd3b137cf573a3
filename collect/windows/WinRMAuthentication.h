#pragma once

#include <QString>

namespace ov {

// The account presented to a Windows PC: an explicit Windows account, or the
// operator's existing Kerberos sign-in. The password lives only in values of
// this type, in memory; nothing writes it anywhere. Not comparable on purpose.
class WinRMAuthentication {
public:
    enum class Kind { windows, integrated };

    static WinRMAuthentication windows(QString username, QString password)
    {
        return WinRMAuthentication(Kind::windows, std::move(username), std::move(password));
    }
    static WinRMAuthentication integrated() { return WinRMAuthentication(Kind::integrated, {}, {}); }

    Kind kind() const { return kind_; }
    // Empty for `integrated`.
    const QString& username() const { return username_; }
    const QString& password() const { return password_; }

private:
    WinRMAuthentication(Kind kind, QString username, QString password)
        : kind_(kind), username_(std::move(username)), password_(std::move(password))
    {
    }

    Kind kind_;
    QString username_;
    QString password_;
};

} // namespace ov
