/*
 * Brings up a private Kerberos realm for tests: it writes the configuration into a temporary
 * folder, runs the MIT admin tools against it and then starts a KDC on a loopback port. The steps
 * build on each other, since the port goes into both configuration files and the tools and the KDC
 * find those files through their environment. A failed step stores its message in error_ and ends
 * the setup, after which signIn() refuses to run. ScopedEnvironment stands apart from this and
 * swaps one environment variable for the length of a scope.
 */
#include "KerberosRealm.h"

#include "platform/ProcessRunner.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace ov::test {

namespace {

// A port free for both TCP and UDP on 127.0.0.1 (the KDC listens on both).
quint16 freePort()
{
    // Binding to port 0 lets the kernel pick a TCP port, getsockname() writes that number into
    // address, and the same address is then tried for UDP. If the number is taken for UDP, the
    // next round asks for a new one. After 20 rounds the result is 0, which the constructor treats
    // as failure.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (tcp < 0 || ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (tcp >= 0)
                ::close(tcp);
            continue;
        }
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const bool udpFree = udp >= 0 && ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const quint16 port = ntohs(address.sin_port);
        // Both sockets are closed before returning, because the KDC has to bind this port itself.
        if (udp >= 0)
            ::close(udp);
        ::close(tcp);
        if (udpFree)
            return port;
    }
    return 0;
}

bool accepts(quint16 port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0)
        ::close(s);
    return ok;
}

} // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value) : name_(name)
{
    // The old value is copied before setenv(), which may change the storage getenv() points to. An
    // empty optional records that the variable was unset, which is not the same as set to an empty
    // text.
    if (const char* old = std::getenv(name))
        previous_ = QByteArray(old);
    ::setenv(name, value.constData(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Two objects for the same name must end in the reverse order of their creation, or the outer
    // value is not the one left behind.
    if (previous_)
        ::setenv(name_.constData(), previous_->constData(), 1);
    else
        ::unsetenv(name_.constData());
}

KerberosRealm::KerberosRealm()
{
    // fail() returns true, so a condition joined to it with && stores the reason and leaves the
    // constructor in one expression.
    if (!dir_.isValid() && fail(QStringLiteral("no temporary folder")))
        return;
    port_ = freePort();
    if (port_ == 0 && fail(QStringLiteral("no free port")))
        return;
    const QByteArray port = QByteArray::number(port_);
    const QByteArray dir = dir_.path().toUtf8();
    // udp_preference_limit = 1 makes clients try TCP first, which is the transport accepts()
    // probes. With the DNS lookups off, the KDC address comes from this text.
    writeFile(configFile(), "[libdefaults]\n"
                            "  default_realm = ORVANE.TEST\n"
                            "  dns_lookup_kdc = false\n"
                            "  dns_lookup_realm = false\n"
                            "  dns_canonicalize_hostname = false\n"
                            "  rdns = false\n"
                            "  udp_preference_limit = 1\n"
                            "[realms]\n"
                            "  ORVANE.TEST = {\n"
                            "    kdc = 127.0.0.1:" + port + "\n"
                            "  }\n");
    writeFile(dir_.filePath(QStringLiteral("kdc.conf")), "[kdcdefaults]\n"
                                                         "  kdc_listen = 127.0.0.1:" + port + "\n"
                                                         "  kdc_tcp_listen = 127.0.0.1:" + port + "\n"
                                                         "[realms]\n"
                                                         "  ORVANE.TEST = {\n"
                                                         "    database_name = " + dir + "/principal\n"
                                                         "    key_stash_file = " + dir + "/stash\n"
                                                         "    acl_file = " + dir + "/kadm5.acl\n"
                                                         "  }\n"
                                                         "[logging]\n"
                                                         "  kdc = FILE:" + dir + "/kdc.log\n");
    writeFile(dir_.filePath(QStringLiteral("kadm5.acl")), "");
    // The password is needed just for this call: -s stashes the master key in key_stash_file,
    // where krb5kdc finds it without prompting.
    const QString master = QString::number(QRandomGenerator::system()->generate64(), 36);
    const QString keytabs = dir_.path();
    // The order matters: the database must exist before principals are added, and a principal
    // before ktadd can export its key. The chain stops at the first failure, whose message run()
    // has already stored.
    if (!run(QStringLiteral("/usr/sbin/kdb5_util"),
             {QStringLiteral("create"), QStringLiteral("-s"), QStringLiteral("-r"), QString::fromUtf8(realm),
              QStringLiteral("-P"), master})
        || !run(QStringLiteral("/usr/sbin/kadmin.local"), {QStringLiteral("-q"), QStringLiteral("addprinc -randkey alice")})
        || !run(QStringLiteral("/usr/sbin/kadmin.local"),
                {QStringLiteral("-q"), QStringLiteral("addprinc -randkey HTTP/localhost")})
        || !run(QStringLiteral("/usr/sbin/kadmin.local"),
                {QStringLiteral("-q"), QStringLiteral("ktadd -k %1/alice.keytab alice").arg(keytabs)})
        || !run(QStringLiteral("/usr/sbin/kadmin.local"),
                {QStringLiteral("-q"), QStringLiteral("ktadd -k %1 HTTP/localhost").arg(serviceKeytab())}))
        return;

    // This replaces the inherited environment, so the KDC sees these two variables and nothing of
    // the caller's own Kerberos settings.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KRB5_CONFIG"), configFile());
    environment.insert(QStringLiteral("KRB5_KDC_PROFILE"), dir_.filePath(QStringLiteral("kdc.conf")));
    kdc_.setProcessEnvironment(environment);
    kdc_.setProcessChannelMode(QProcess::MergedChannels);
    // -n keeps the KDC in the foreground. If it went into the background, kdc_ would follow a
    // process that has ended and could not watch or kill the server.
    kdc_.start(QStringLiteral("/usr/sbin/krb5kdc"),
               {QStringLiteral("-n"), QStringLiteral("-P"), dir_.filePath(QStringLiteral("kdc.pid"))});
    if (!kdc_.waitForStarted(10000) && fail(QStringLiteral("krb5kdc did not start: ") + kdc_.errorString()))
        return;
    // Ready once it accepts on its TCP port; each wait ends early on output.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!accepts(port_)) {
        // A KDC that exits during startup ends the wait here at once instead of after 15 seconds,
        // and its merged output becomes part of the message.
        if (kdc_.state() != QProcess::Running || std::chrono::steady_clock::now() > until) {
            fail(QStringLiteral("krb5kdc is not serving: ") + QString::fromUtf8(kdc_.readAll()));
            return;
        }
        // The wait also lets QProcess notice an exit without an event loop, which keeps state()
        // current for the next round.
        kdc_.waitForReadyRead(50);
    }
}

KerberosRealm::~KerberosRealm()
{
    // The KDC has to be gone before the members are destroyed, because dir_ then removes the
    // folder that holds its database and log.
    if (kdc_.state() != QProcess::NotRunning) {
        kdc_.kill();
        kdc_.waitForFinished(10000);
    }
}

bool KerberosRealm::fail(QString why)
{
    error_ = std::move(why);
    return true;
}

bool KerberosRealm::run(const QString& program, const QStringList& arguments)
{
    ProcessRequest request;
    request.executable = program;
    request.arguments = arguments;
    request.environment = {"KRB5_CONFIG=" + configFile().toUtf8(),
                           "KRB5_KDC_PROFILE=" + dir_.filePath(QStringLiteral("kdc.conf")).toUtf8(),
                           "KRB5CCNAME=" + credentialCache().toUtf8()};
    request.timeLimit = std::chrono::seconds(20);
    const ProcessResult result = runProcess(request, {});
    if (result.status == ProcessResult::Status::exited && result.exitCode == 0)
        return true;
    fail(program + QStringLiteral(" failed: ") + result.error + QString::fromUtf8(result.output));
    return false;
}

bool KerberosRealm::signIn()
{
    // An error stored by the setup or by an earlier sign-in blocks the call. alice has a random
    // key and no password, so kinit takes the key from the keytab; run() sets KRB5CCNAME, which
    // sends the ticket to credentialCache().
    return error_.isEmpty()
           && run(QStringLiteral("/usr/bin/kinit"),
                  {QStringLiteral("-k"), QStringLiteral("-t"), dir_.filePath(QStringLiteral("alice.keytab")),
                   QStringLiteral("alice")});
}

} // namespace ov::test
