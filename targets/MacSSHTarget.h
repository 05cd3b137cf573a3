#pragma once

#include <QString>
#include <QStringList>

namespace ov {

// A Mac reached over SSH: a checked host, a short user name and a port. Every
// remote command of the console is turned into ssh's arguments by
// arguments(), so that ssh reads no configuration, never prompts, refuses
// unknown host keys and receives every remote word literally.
class MacSSHTarget {
public:
    // Host and user are trimmed; the port text is taken as it is. Throws
    // OVError::invalid with one sentence for any rule that fails.
    MacSSHTarget(const QString& host, const QString& user, const QString& port);

    const QString& host() const { return host_; }
    const QString& user() const { return user_; }
    // 1...65535.
    int port() const { return port_; }

    // user@host
    QString address() const;
    // address(), plus ":<port>" unless the port is 22.
    QString label() const;

    // The argument list of /usr/bin/ssh that runs `command` on the Mac: the
    // fixed options, the port, "--", the address and the remote command line,
    // each word single-quoted for the remote shell.
    QStringList arguments(const QStringList& command) const;

    // A word list as one line for the remote shell: every word in single
    // quotes, inner single quotes as '"'"', words joined by one blank.
    static QString remoteCommandLine(const QStringList& command);

    bool operator==(const MacSSHTarget& other) const = default;

private:
    QString host_;
    QString user_;
    int port_ = 22;
};

} // namespace ov
