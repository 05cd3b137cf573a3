#include "collect/mac/LocalDiagnosticsSSH.h"

#include "platform/Error.h"
#include "service/OVError.h"
#include "support/SshServer.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ov;
using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;

namespace {

const QString cannotConnect = u"SSH could not connect to the configured Mac."_s;
const QStringList uname{u"/usr/bin/uname"_s, u"-s"_s};

MacSSHTarget targetOf(const test::SshServer& server)
{
    return MacSSHTarget(server.host(), server.user(), QString::number(server.port()));
}

// The sentence verifyMac fails with, or nothing when it passed.
std::optional<QString> verify(const MacSSHTarget& target, const QString& ssh, std::stop_token stop = {})
{
    try {
        LD::verifyMac(target, stop, ssh);
        return std::nullopt;
    } catch (const OVError& error) {
        EXPECT_EQ(error.kind(), OVError::Kind::invalid);
        return error.description();
    }
}

TEST(VerifyMac, DarwinPassesAndTheCommandIsQuotedWordByWord)
{
    test::SshServer server;
    server.addCommand(uname, "Darwin\n");
    EXPECT_EQ(verify(targetOf(server), server.ssh()), std::nullopt) << server.log().toStdString();
    EXPECT_EQ(server.commands(), QStringList{u"'/usr/bin/uname' '-s'"_s});
}

TEST(VerifyMac, AnotherSystemIsNotAMac)
{
    test::SshServer server;
    server.addCommand(uname, "Linux\n");
    EXPECT_EQ(verify(targetOf(server), server.ssh()), u"The SSH host did not identify itself as macOS."_s);
    server.addCommand(uname, "Darwin\nDarwin\n");
    EXPECT_EQ(verify(targetOf(server), server.ssh()), u"The SSH host did not identify itself as macOS."_s);
}

TEST(VerifyMac, UnknownHostKeyIsRefused)
{
    test::SshServer server;
    server.addCommand(uname, "Darwin\n");
    const std::optional<QString> message = verify(targetOf(server), server.sshWithUnknownHostKey());
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(cannotConnect + u'\n')) << message->toStdString();
    EXPECT_TRUE(message->contains(u"Host key verification failed."_s)) << message->toStdString();
    EXPECT_TRUE(server.commands().isEmpty());
}

TEST(VerifyMac, ChangedHostKeyIsRefusedWithTheStartOfTheWarning)
{
    test::SshServer server;
    server.addCommand(uname, "Darwin\n");
    const std::optional<QString> message = verify(targetOf(server), server.sshWithChangedHostKey());
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(cannotConnect + u'\n')) << message->toStdString();
    EXPECT_TRUE(message->contains(u"REMOTE HOST IDENTIFICATION HAS CHANGED!"_s)) << message->toStdString();
    // ssh's warning is longer than the 500 characters that are kept.
    EXPECT_EQ(message->size(), cannotConnect.size() + 1 + 500);
    EXPECT_TRUE(server.commands().isEmpty());
}

TEST(VerifyMac, BatchModeNeverAsksForAPassword)
{
    test::SshServer server;
    server.addCommand(uname, "Darwin\n");
    // The server offers password sign-in; the client has no accepted key and
    // must give up instead of prompting.
    const std::optional<QString> message = verify(targetOf(server), server.sshWithUnauthorizedKey());
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(cannotConnect + u'\n')) << message->toStdString();
    EXPECT_TRUE(message->contains(u"Permission denied (publickey,password)."_s)) << message->toStdString();
    EXPECT_TRUE(server.commands().isEmpty());
}

TEST(VerifyMac, SilentPortEndsAtTheConnectTimeout)
{
    // Accepts connections (the kernel completes them) and never says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    test::SshServer server; // only for its ssh wrapper
    const MacSSHTarget target(u"127.0.0.1"_s, server.user(), QString::number(ntohs(address.sin_port)));
    const auto started = std::chrono::steady_clock::now();
    const std::optional<QString> message = verify(target, server.ssh());
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(listener);

    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(cannotConnect + u'\n')) << message->toStdString();
    EXPECT_TRUE(message->contains(u"timed out"_s)) << message->toStdString();
    // ssh gave up by itself (4 s), before the runner's 7-second limit.
    EXPECT_LT(took, std::chrono::milliseconds(6900));
}

TEST(VerifyMac, MissingToolReportsItsStatusAndOutput)
{
    test::SshServer server;
    server.addCommand(uname, "zsh:1: no such file or directory: /usr/bin/uname\n", 127);
    EXPECT_EQ(verify(targetOf(server), server.ssh()),
              u"macOS returned status 127.\nzsh:1: no such file or directory: /usr/bin/uname"_s);
}

TEST(VerifyMac, OutputAfterTheIssueIsCutAt500Characters)
{
    test::SshServer server;
    // 600 characters of which each is two bytes.
    server.addCommand(uname, QString(600, u'\u00e9').toUtf8(), 1);
    EXPECT_EQ(verify(targetOf(server), server.ssh()), u"macOS returned status 1.\n"_s + QString(500, u'\u00e9'));
}

TEST(VerifyMac, StopBeforeStartThrowsCancelled)
{
    test::SshServer server;
    server.addCommand(uname, "Darwin\n");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(LD::verifyMac(targetOf(server), stop.get_token(), server.ssh()), Cancelled);
    EXPECT_TRUE(server.commands().isEmpty());
}

TEST(VerifyMac, StopDuringTheRunEndsItPromptly)
{
    test::SshServer server;
    QTemporaryDir marks;
    const QString started = marks.filePath(u"started"_s);
    server.addScript(uname, "touch '" + started.toUtf8() + "'\nexec sleep 30\n");
    std::stop_source stop;
    std::thread canceller([&] {
        while (!QFileInfo::exists(started))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.request_stop();
    });
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_THROW(LD::verifyMac(targetOf(server), stop.get_token(), server.ssh()), Cancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(6));
}

} // namespace
