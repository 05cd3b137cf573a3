/*
 * Runs the current test a second time in a child process with its own network and mount
 * namespaces, and prepares those namespaces from within the child. An environment variable tells
 * the two runs apart: without it, enterProbeNamespace starts unshare and judges the child's
 * result; with it, the same call brings up loopback, binds test files over the resolver's files in
 * /etc and returns to the test body. The bound files live in one temporary directory shared
 * through filesDir, which is how setHosts can change later what the resolver reads. Listener and
 * SystemLogCapture then give a test sockets to probe and to log to.
 */
#include "ProbeNamespace.h"

#include "platform/ProcessRunner.h"
#include "support/TestSupport.h"

#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <linux/ipv6.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

extern char** environ;

namespace ov::test {

namespace {

// Put into the child's environment by currentEnvironment. Its presence is what counts, not its
// value.
const char* const insideVariable = "OV_PROBE_NAMESPACE";

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Created on first use and kept until the process exits, since the bind mounts use files in it as
// their source.
QTemporaryDir& filesDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString hostsFile()
{
    return filesDir().filePath(QStringLiteral("hosts"));
}

// The target has to exist already, because a bind mount covers a path and does not create one. The
// host's own file stays unchanged underneath.
void bindOver(const QString& file, const QByteArray& content, const char* target)
{
    const QString path = filesDir().filePath(file);
    writeFile(path, content);
    if (::mount(QFile::encodeName(path).constData(), target, nullptr, MS_BIND, nullptr) != 0)
        FAIL() << "cannot bind " << target << ": " << errnoText().toStdString();
}

// The kernel marks a new IPv6 address tentative until its duplicate check
// (immediate on loopback, but run later on a work queue) has passed; until
// then nothing can bind to it.
void waitUntilUsable(const QByteArray& address)
{
    constexpr int tentative = 0x40;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        QFile table(QStringLiteral("/proc/net/if_inet6"));
        ASSERT_TRUE(table.open(QIODevice::ReadOnly));
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // The fifth column holds the flags in hexadecimal: 80 lacks the 0x40 bit and passes,
            // c0 has it and means another round. The size check skips the empty piece after the
            // last newline.
            if (fields.size() >= 5 && fields[0] == address && (fields[4].toInt(nullptr, 16) & tentative) == 0)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the address " << address.constData() << " stayed tentative";
}

void bringUpLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << errnoText().toStdString();
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(fd, SIOCGIFFLAGS, &request), 0) << errnoText().toStdString();
    // Added to the flags just read, so that the interface keeps those it already had.
    request.ifr_flags |= IFF_UP;
    ASSERT_EQ(::ioctl(fd, SIOCSIFFLAGS, &request), 0) << errnoText().toStdString();
    ::close(fd);

    // A second IPv6 address, so that a name can resolve to two of them.
    const int fd6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd6, 0) << errnoText().toStdString();
    in6_ifreq address{};
    ASSERT_EQ(inet_pton(AF_INET6, "::2", &address.ifr6_addr), 1);
    address.ifr6_prefixlen = 128;
    address.ifr6_ifindex = int(if_nametoindex("lo"));
    ASSERT_EQ(::ioctl(fd6, SIOCSIFADDR, &address), 0) << errnoText().toStdString();
    ::close(fd6);
    // The kernel's table writes an address as 32 hexadecimal digits without colons, so "::2" has
    // to be spelled out to match.
    waitUntilUsable("00000000000000000000000000000002");
}

void setUpInside()
{
    ASSERT_TRUE(filesDir().isValid());
    bringUpLoopback();
    bindOver(QStringLiteral("nsswitch.conf"), "hosts: files dns\n", "/etc/nsswitch.conf");
    bindOver(QStringLiteral("resolv.conf"), "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n", "/etc/resolv.conf");
    bindOver(QStringLiteral("hosts"), "127.0.0.1 localhost\n::1 localhost\n", "/etc/hosts");
}

// Copies the null-terminated environ and adds the marker. This runs only when the marker is not
// set yet, so it cannot appear twice.
QByteArrayList currentEnvironment()
{
    QByteArrayList entries;
    for (char** entry = environ; *entry; ++entry)
        entries.append(QByteArray(*entry));
    entries.append(QByteArray(insideVariable) + "=1");
    return entries;
}

} // namespace

ProbeNamespace enterProbeNamespace()
{
    if (qEnvironmentVariableIsSet(insideVariable)) {
        setUpInside();
        return ProbeNamespace::inside;
    }
    if (::geteuid() != 0)
        return ProbeNamespace::unavailable;

    // Google Test returns null here when no test is running, so the function has to be called from
    // a test.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    ProcessRequest request;
    request.executable = QStringLiteral("/usr/bin/unshare");
    // Private propagation keeps the child's mounts from spreading to the host. The link is
    // resolved here because /proc/self/exe, if passed on as it is, would mean unshare itself by
    // the time it is executed. The filter names one test, for example
    // ProbeTest.VerifiedMacOverSSH.
    request.arguments = {QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                         QStringLiteral("private"), QStringLiteral("--"),
                         QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                         QStringLiteral("--gtest_filter=%1.%2")
                             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name())),
                         QStringLiteral("--gtest_color=no")};
    request.environment = currentEnvironment();
    request.timeLimit = std::chrono::seconds(120);
    request.outputCap = 1 << 20;
    const ProcessResult result = runProcess(request, {});
    const bool passed = result.status == ProcessResult::Status::exited && result.exitCode == 0;
    EXPECT_TRUE(passed) << "the test inside its namespace failed (" << result.error.toStdString() << "):\n"
                        << result.output.toStdString();
    // Google Test exits with 0 when a test skips, so the exit code alone would let a skipped body
    // count as a pass.
    if (passed && result.output.contains("[  SKIPPED ]"))
        ADD_FAILURE() << "the test skipped inside its namespace:\n" << result.output.toStdString();
    return ProbeNamespace::ranOutside;
}

void setHosts(const QByteArray& text)
{
    // Written in place: the bind mount keeps pointing at this file.
    QFile file(hostsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The write may still sit in QFile's buffer here; the destructor flushes it, so the resolver
    // sees the text once this function has returned.
    ASSERT_EQ(file.write(text), text.size());
}

// The work is in open because the ASSERT macros return from the function, which a constructor does
// not allow.
Listener::Listener(const QString& address, quint16 port, bool silent)
{
    open(address, port, silent);
}

void Listener::open(const QString& address, quint16 port, bool silent)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    const QByteArray text = address.toUtf8();
    int family = AF_INET;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage); inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        ASSERT_EQ(inet_pton(AF_INET6, text.constData(), &v6->sin6_addr), 1) << text.constData();
        v6->sin6_family = family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    }
    socket_ = FileDescriptor(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(socket_.valid()) << errnoText().toStdString();
    const int on = 1;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6)
        ::setsockopt(socket_.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    ASSERT_EQ(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&storage), length), 0)
        << text.constData() << ':' << port << ' ' << errnoText().toStdString();
    ASSERT_EQ(::listen(socket_.get(), silent ? 0 : 16), 0) << errnoText().toStdString();
    if (silent) {
        // One connection nobody accepts fills a queue of length zero; the
        // kernel then drops every further connection request unanswered.
        filler_ = FileDescriptor(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(filler_.valid());
        // The kernel completes this handshake without an accept call. It connects to the address
        // as given, so a silent listener needs a real port number, not 0.
        ASSERT_EQ(::connect(filler_.get(), reinterpret_cast<sockaddr*>(&storage), length), 0) << errnoText().toStdString();
    }
}

SystemLogCapture::SystemLogCapture()
{
    open();
}

void SystemLogCapture::open()
{
    // Checked before the mount, which would otherwise hide the /dev of the system the tests run
    // on.
    ASSERT_TRUE(qEnvironmentVariableIsSet(insideVariable)) << "only inside the probe namespace";
    ASSERT_EQ(::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755"), 0) << errnoText().toStdString();
    const std::pair<const char*, unsigned> nodes[] = {{"/dev/null", 3}, {"/dev/zero", 5}, {"/dev/random", 8}, {"/dev/urandom", 9}};
    for (const auto& [path, minor] : nodes) {
        // mknod applies the umask to the mode, so chmod sets the full permissions afterwards.
        ASSERT_EQ(::mknod(path, S_IFCHR | 0666, makedev(1, minor)), 0) << path << ' ' << errnoText().toStdString();
        ASSERT_EQ(::chmod(path, 0666), 0);
    }
    const std::pair<const char*, const char*> links[] = {{"/proc/self/fd", "/dev/fd"},
                                                         {"/proc/self/fd/0", "/dev/stdin"},
                                                         {"/proc/self/fd/1", "/dev/stdout"},
                                                         {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto& [target, path] : links)
        ASSERT_EQ(::symlink(target, path), 0) << path;

    socket_ = FileDescriptor(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(socket_.valid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << errnoText().toStdString();
    ASSERT_EQ(::chmod("/dev/log", 0666), 0);
}

// Empties the socket without waiting: an entry that arrives after the last recv is left for the
// next call. One recv returns one datagram, hence one entry, cut at 4096 bytes. An error of any
// kind ends the loop just as an empty queue does.
QList<QByteArray> SystemLogCapture::take()
{
    QList<QByteArray> entries;
    for (;;) {
        char buffer[4096];
        const ssize_t size = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (size < 0)
            return entries;
        entries.append(QByteArray(buffer, size));
    }
}


} // namespace ov::test
