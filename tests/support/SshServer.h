#pragma once

// A real OpenSSH server on 127.0.0.1 for the tests of remote Mac commands.
// Each value starts its own sshd (Debian's openssh-server) on a free loopback
// port, with a host key and an authorized client key made for it, and stops
// it when destroyed. Every session runs a dispatcher (ForceCommand) that
// compares SSH_ORIGINAL_COMMAND byte for byte with the remote command lines
// the test registered and answers with recorded output:
//
//     ov::test::SshServer server;
//     server.addCommand({"/usr/bin/uname", "-s"}, "Darwin\n");
//     server.addCommand({"/usr/bin/sw_vers"}, ov::test::fixture("macos/sw_vers.1.txt"));
//     server.addCommand({"/usr/bin/csrutil", "status"}, "zsh:1: command not found\n", 127);
//     const MacSSHTarget target(server.host(), server.user(), QString::number(server.port()));
//     LocalDiagnostics::verifyMac(target, stop, server.ssh());
//     EXPECT_EQ(server.commands(), (QStringList{"'/usr/bin/uname' '-s'"}));
//
//     std::stop_source stop;                                // cancel mid-command
//     auto canceller = server.stopOnceRunning({"/usr/bin/log", "show"}, stop);
//
// A command line that was not registered prints "unexpected command: <line>"
// on standard error and exits 64. The remote line of a word list is every word
// in single quotes, inner quotes written '"'"', joined by one blank: the form
// the console must send.
//
// ssh finds the user's keys and known hosts through the password database,
// not HOME, so the tests never run /usr/bin/ssh directly: ssh() is a wrapper
// that adds the test's identity and known-hosts file (and no agent) before
// the console's own arguments. The real ~/.ssh is never read or written.
//
// sshd is started by its absolute path with its own configuration file
// (UsePAM no, public keys for the login user only, password sign-in
// advertised but never offered by a batch-mode client). As root it needs
// /run/sshd, which is created when missing.

#include "platform/ProcessRunner.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <shadow.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ov::test {

class SshServer {
public:
    SshServer()
    {
        if (!dir_.isValid()) {
            ADD_FAILURE() << "cannot create a folder for sshd";
            return;
        }
        const passwd* account = getpwuid(geteuid());
        if (account == nullptr) {
            ADD_FAILURE() << "the test user has no account entry";
            return;
        }
        user_ = QString::fromLocal8Bit(account->pw_name);
        if (const spwd* shadow = getspnam(account->pw_name); shadow && shadow->sp_pwdp
            && shadow->sp_pwdp[0] == '!')
            ADD_FAILURE() << "the account " << account->pw_name
                          << " is locked; sshd without PAM refuses to sign it in";
        if (!prepareRunDirectory())
            return;

        QDir().mkpath(path("cases"));
        if (!keygen(path("host_key")) || !keygen(path("client_key")) || !keygen(path("stranger_key")))
            return;
        writeFile(path("authorized_keys"), readAll(path("client_key.pub")), 0600);
        writeDispatcher();

        for (int attempt = 0; attempt < 8 && pid_ <= 0; ++attempt)
            start();
        if (pid_ <= 0) {
            ADD_FAILURE() << "sshd did not start:\n" << log().toStdString();
            return;
        }
        const QByteArray hostKey = readAll(path("host_key.pub")).trimmed();
        const QByteArray strangerKey = readAll(path("stranger_key.pub")).trimmed();
        const QByteArray name = "[127.0.0.1]:" + QByteArray::number(port_);
        writeFile(path("known_hosts"), name + ' ' + hostKey + '\n', 0600);
        writeFile(path("stranger_hosts"), name + ' ' + strangerKey + '\n', 0600);
        writeFile(path("no_hosts"), {}, 0600);
        writeWrapper("ssh", "client_key", "known_hosts");
        writeWrapper("ssh-unknown-host", "client_key", "no_hosts");
        writeWrapper("ssh-changed-host", "client_key", "stranger_hosts");
        writeWrapper("ssh-unauthorized", "stranger_key", "known_hosts");
    }

    ~SshServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return port_; }
    // The account sessions sign in to: the test's own user.
    const QString& user() const { return user_; }

    // ssh with the authorized test identity and the server's host key known.
    QString ssh() const { return path("ssh"); }
    // ssh that knows no key for this host.
    QString sshWithUnknownHostKey() const { return path("ssh-unknown-host"); }
    // ssh that knows another key for this host.
    QString sshWithChangedHostKey() const { return path("ssh-changed-host"); }
    // ssh whose identity the server does not accept.
    QString sshWithUnauthorizedKey() const { return path("ssh-unauthorized"); }

    // Answers the remote line of `words` with `output` and exit `status`.
    void addCommand(const QStringList& words, const QByteArray& output, int status = 0)
    {
        const QString data = path(QStringLiteral("cases/%1.out").arg(caseFor(words)));
        writeFile(data, output);
        writeFile(casePath(words, "sh"), "/bin/cat " + quoted(data) + "\nexit " + QByteArray::number(status) + '\n');
    }

    // Runs `body` (shell text) for the remote line of `words`.
    void addScript(const QStringList& words, const QByteArray& body) { writeFile(casePath(words, "sh"), body); }

    // A command that never ends by itself. The returned thread requests
    // `stop` as soon as the command runs on the server.
    std::jthread stopOnceRunning(const QStringList& words, std::stop_source stop)
    {
        const QString started = casePath(words, "started");
        // Writes a dot now and then, so it ends once the client has gone.
        addScript(words, "touch " + quoted(started) + "\nwhile printf .; do sleep 0.2; done\n");
        return std::jthread([started, stop](std::stop_token quit) mutable {
            while (!quit.stop_requested() && !QFileInfo::exists(started))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stop.request_stop();
        });
    }

    // Every remote command line received, oldest first.
    QStringList commands() const
    {
        QStringList lines;
        const QList<QByteArray> parts = readAll(path("commands.log")).split('\0');
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            lines << QString::fromUtf8(parts.at(i));
        return lines;
    }

    // What sshd logged, for failure messages.
    QString log() const { return QString::fromUtf8(readAll(path("sshd.log"))); }

    // The line the console must send for `words`.
    static QString remoteLine(const QStringList& words)
    {
        QStringList quotedWords;
        for (const QString& word : words)
            quotedWords << u'\'' + QString(word).replace(u'\'', QStringLiteral("'\"'\"'")) + u'\'';
        return quotedWords.join(u' ');
    }

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString path(const char* name) const { return path(QString::fromLatin1(name)); }

    static QByteArray quoted(const QString& text)
    {
        QByteArray bytes = text.toUtf8();
        bytes.replace('\'', "'\\''");
        return '\'' + bytes + '\'';
    }

    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    int caseFor(const QStringList& words)
    {
        const QString line = remoteLine(words);
        auto it = cases_.find(line);
        if (it == cases_.end()) {
            it = cases_.insert(line, int(cases_.size()) + 1);
            writeFile(path(QStringLiteral("cases/%1.cmd").arg(*it)), line.toUtf8());
        }
        return *it;
    }

    QString casePath(const QStringList& words, const char* extension)
    {
        return path(QStringLiteral("cases/%1.%2").arg(caseFor(words)).arg(QLatin1String(extension)));
    }

    // sshd running as root chroots its unprivileged half into /run/sshd.
    static bool prepareRunDirectory()
    {
        if (geteuid() != 0)
            return true;
        struct stat st{};
        if (::stat("/run/sshd", &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        if (::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) {
            ADD_FAILURE() << "cannot create /run/sshd: " << systemErrorText(errno).toStdString();
            return false;
        }
        return true;
    }

    bool keygen(const QString& file)
    {
        ProcessRequest request;
        request.executable = QStringLiteral("/usr/bin/ssh-keygen");
        request.arguments = {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                             QStringLiteral("-N"), QString(),           QStringLiteral("-C"),
                             QStringLiteral("orvane-test"), QStringLiteral("-f"), file};
        request.environment = {QByteArrayLiteral("PATH=/usr/bin:/bin")};
        request.timeLimit = std::chrono::seconds(30);
        const ProcessResult result = runProcess(request, {});
        if (result.status != ProcessResult::Status::exited || result.exitCode != 0) {
            ADD_FAILURE() << "ssh-keygen failed (is openssh-client installed?): " << result.error.toStdString()
                          << result.output.toStdString();
            return false;
        }
        return true;
    }

    void writeDispatcher()
    {
        const QByteArray dir = quoted(dir_.path());
        writeFile(path("dispatch"),
                  "#!/bin/sh\n"
                  "dir=" + dir + "\n"
                  "printf '%s\\000' \"$SSH_ORIGINAL_COMMAND\" >> \"$dir/commands.log\"\n"
                  "for c in \"$dir\"/cases/*.cmd; do\n"
                  "  [ -e \"$c\" ] || continue\n"
                  "  if printf '%s' \"$SSH_ORIGINAL_COMMAND\" | /usr/bin/cmp -s - \"$c\"; then\n"
                  "    . \"${c%.cmd}.sh\"\n"
                  "    exit $?\n"
                  "  fi\n"
                  "done\n"
                  "printf 'unexpected command: %s\\n' \"$SSH_ORIGINAL_COMMAND\" >&2\n"
                  "exit 64\n",
                  0755);
    }

    void writeWrapper(const char* name, const char* identity, const char* knownHosts)
    {
        writeFile(path(name),
                  "#!/bin/sh\n"
                  "exec /usr/bin/ssh -i " + quoted(path(identity)) + " -o IdentitiesOnly=yes -o IdentityAgent=none"
                  " -o UserKnownHostsFile=" + quoted(path(knownHosts))
                      + " -o GlobalKnownHostsFile=/dev/null \"$@\"\n",
                  0755);
    }

    static quint16 freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(s);
        return port;
    }

    // Whether sshd greets a connection on the port.
    bool greets() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        bool ok = false;
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd p{s, POLLIN, 0};
            char banner[4] = {};
            ok = ::poll(&p, 1, 2000) == 1 && ::read(s, banner, sizeof banner) == 4
                && QByteArrayView(banner, 4) == "SSH-";
        }
        ::close(s);
        return ok;
    }

    void start()
    {
        port_ = freePort();
        if (port_ == 0)
            return;
        const QString config = path("sshd_config");
        writeFile(config,
                  "ListenAddress 127.0.0.1:" + QByteArray::number(port_) + "\n"
                  "HostKey " + path("host_key").toUtf8() + "\n"
                  "AuthorizedKeysFile " + path("authorized_keys").toUtf8() + "\n"
                  "PidFile none\n"
                  "UsePAM no\n"
                  "StrictModes no\n"
                  "PubkeyAuthentication yes\n"
                  "PasswordAuthentication yes\n"
                  "KbdInteractiveAuthentication no\n"
                  "PermitRootLogin prohibit-password\n"
                  "AllowUsers " + user_.toUtf8() + "\n"
                  "ForceCommand " + path("dispatch").toUtf8() + "\n"
                  // sshd runs the dispatcher through the account's login shell,
                  // whose startup files must not write the account's own
                  // warnings into recorded output: bash reads ~/.bashrc and
                  // /etc/bash.bashrc there only as a top-level shell, and
                  // HOME and ZDOTDIR point at this server's own folder.
                  "SetEnv SHLVL=1 HOME=" + dir_.path().toUtf8() + " ZDOTDIR=" + dir_.path().toUtf8() + "\n"
                  "AllowTcpForwarding no\n"
                  "AllowAgentForwarding no\n"
                  "X11Forwarding no\n"
                  "PermitTTY no\n"
                  "PrintMotd no\n"
                  "PrintLastLog no\n"
                  "UseDNS no\n"
                  "MaxStartups 100\n"
                  // The default hybrid post-quantum exchange only costs time here.
                  "KexAlgorithms curve25519-sha256\n"
                  "LogLevel VERBOSE\n",
                  0600);

        const QByteArray logFile = path("sshd.log").toLocal8Bit();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, logFile.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const QByteArray configBytes = config.toLocal8Bit();
        char sshd[] = "/usr/sbin/sshd";
        char foreground[] = "-D";
        char toStderr[] = "-e";
        char file[] = "-f";
        char* argv[] = {sshd, foreground, toStderr, file, const_cast<char*>(configBytes.constData()), nullptr};
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, sshd, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            ADD_FAILURE() << "cannot start /usr/sbin/sshd (is openssh-server installed?): "
                          << systemErrorText(failed).toStdString();
            return;
        }

        // Ready once it says it listens and greets; gone when it could not bind
        // (another test took the port first).
        const QString listening = QStringLiteral("Server listening on 127.0.0.1 port %1.").arg(port_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return;
            if (log().contains(listening) && greets()) {
                pid_ = pid;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    QTemporaryDir dir_;
    QString user_;
    quint16 port_ = 0;
    pid_t pid_ = -1;
    QHash<QString, int> cases_;
};

} // namespace ov::test
