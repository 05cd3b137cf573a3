#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace ov::test {

// Sets an environment variable for the life of the object, then restores it.
// Only for what the GSS-API library reads (KRB5_CONFIG, KRB5CCNAME,
// KRB5_KTNAME, NTLM_USER_FILE); never for a setting of the console.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> previous_;
};

// A throw-away MIT Kerberos realm on loopback: a KDC with a temporary
// database, the user "alice", the service HTTP/localhost with its keytab, and
// a credential cache holding alice's ticket-granting ticket.
class KerberosRealm {
public:
    static constexpr const char* realm = "ORVANE.TEST";

    // Empty `error()` when the realm runs.
    KerberosRealm();
    ~KerberosRealm();
    KerberosRealm(const KerberosRealm&) = delete;
    KerberosRealm& operator=(const KerberosRealm&) = delete;

    // Why the realm could not be set up; empty when it runs.
    const QString& error() const { return error_; }

    QString configFile() const { return dir_.filePath(QStringLiteral("krb5.conf")); }
    QString serviceKeytab() const { return dir_.filePath(QStringLiteral("http.keytab")); }
    // FILE: cache with alice's ticket, after signIn().
    QString credentialCache() const { return QStringLiteral("FILE:") + dir_.filePath(QStringLiteral("alice.cc")); }
    QString emptyCredentialCache() const { return QStringLiteral("FILE:") + dir_.filePath(QStringLiteral("none.cc")); }
    // Gets alice's ticket into credentialCache(); false with error() set on failure.
    bool signIn();

private:
    bool run(const QString& program, const QStringList& arguments);
    bool fail(QString why);

    QTemporaryDir dir_;
    QProcess kdc_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace ov::test
