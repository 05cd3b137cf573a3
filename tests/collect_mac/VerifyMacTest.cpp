/*
 * Checks that verifyMac accepts a host only when uname over SSH answers with a single "Darwin"
 * line, and that each failure gives the right sentence. Most tests teach the test server an
 * answer, run the check through one of its ssh wrappers and compare what verify() returns. The
 * stop tests call verifyMac directly, since they expect Cancelled instead of a message. The
 * server's list of commands shows whether the check got as far as running anything on the host.
 */
#include "collect/mac/LocalDiagnosticsSSH.h"

#include "platform/Error.h"
#include "service/OVError.h"
#include "support/SshServer.h"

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

// First line of the message when ssh itself fails; ssh's own explanation follows after a line
// break.
const QString cannotConnect = u"SSH could not connect to the configured Mac."_s;
// Has to match, word for word, what verifyMac runs on the host, because the server's answers are
// filed under it.
const QStringList uname{u"/usr/bin/uname"_s, u"-s"_s};

MacSSHTarget targetOf(const test::SshServer& server)
{
    return MacSSHTarget(server.host(), server.user(), QString::number(server.port()));
}

// The sentence verifyMac fails with, or nothing when it passed.
std::optional<QString> verify(const MacSSHTarget& target, const QString& ssh, std::stop_token stop = {})
{
    // An exception that is not an OVError passes through and fails the calling test.
    try {
        LD::verifyMac(target, stop, ssh);
        return std::nullopt;
    } catch (const OVError& error) {
        // Checked here so that every test that expects a message also checks the kind of error.
        EXPECT_EQ(error.kind(), OVError::Kind::invalid);
        return error.description();
    }
}

TEST(VerifyMac, DarwinPassesAndTheCommandIsQuotedWordByWord)
{
    test::SshServer server;
    server.addCommand(uname, "Darwin\n");
    EXPECT_EQ(verify(targetOf(server), server.ssh()), std::nullopt) << server.log().toStdString();
    // ssh joins the command words with blanks and the remote shell splits them again. The single
    // quotes make each word arrive whole.
    EXPECT_EQ(server.commands(), QStringList{u"'/usr/bin/uname' '-s'"_s});
}

TEST(VerifyMac, AnotherSystemIsNotAMac)
{
    test::SshServer server;
    server.addCommand(uname, "Linux\n");
    EXPECT_EQ(verify(targetOf(server), server.ssh()), u"The SSH host did not identify itself as macOS."_s);
    // Replaces the Linux answer. The word is there, but twice, so looking for "Darwin" somewhere
    // in the output would not be enough.
    server.addCommand(uname, "Darwin\nDarwin\n");
    EXPECT_EQ(verify(targetOf(server), server.ssh()), u"The SSH host did not identify itself as macOS."_s);
}

TEST(VerifyMac, RefusedConnections)
{
    test::SshServer server;
    server.addCommand(uname, "Darwin\n");
    // The server would answer "Darwin" in every case, so a failure can come only from the ssh
    // wrapper used: its known host key or its sign-in key.
    const struct {
        const char* name;
        QString ssh;
        QString explanation;
    } cases[] = {
        {"UnknownHostKey", server.sshWithUnknownHostKey(), u"Host key verification failed."_s},
        {"ChangedHostKey", server.sshWithChangedHostKey(), u"REMOTE HOST IDENTIFICATION HAS CHANGED!"_s},
        // The server offers password sign-in; the client has no accepted key
        // and must give up instead of prompting.
        {"BatchModeRefusesAPassword", server.sshWithUnauthorizedKey(), u"Permission denied (publickey,password)."_s},
    };
    for (const auto& c : cases) {
        const std::optional<QString> message = verify(targetOf(server), c.ssh);
        ASSERT_TRUE(message) << c.name;
        EXPECT_TRUE(message->startsWith(cannotConnect + u'\n')) << c.name << ": " << message->toStdString();
        EXPECT_TRUE(message->contains(c.explanation)) << c.name << ": " << message->toStdString();
        // ssh's explanation is kept to its first 500 characters.
        EXPECT_LE(message->size(), cannotConnect.size() + 1 + 500) << c.name;
    }
    // The changed-key warning is longer than that.
    EXPECT_EQ(verify(targetOf(server), server.sshWithChangedHostKey())->size(), cannotConnect.size() + 1 + 500);
    // Host key check and sign-in both come before the command, so none of these connections may
    // have run one.
    EXPECT_TRUE(server.commands().isEmpty());
}

TEST(VerifyMac, SilentPortEndsAtTheConnectTimeout)
{
    // Accepts connections (the kernel completes them) and never says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the kernel pick a free one; getsockname below reads it back
    // for the target.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // There is no accept() call. The connection waits in the backlog, so ssh connects at once and
    // then waits for a greeting.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    test::SshServer server; // only for its ssh wrapper
    const MacSSHTarget target(u"127.0.0.1"_s, server.user(), QString::number(ntohs(address.sin_port)));
    // The steady clock is not moved by changes to the system time, so the difference is real
    // elapsed time.
    const auto started = std::chrono::steady_clock::now();
    const std::optional<QString> message = verify(target, server.ssh());
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(listener);

    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(cannotConnect + u'\n')) << message->toStdString();
    // Tells the two limits apart: the runner words its own as "exceeded its time limit".
    EXPECT_TRUE(message->contains(u"timed out"_s)) << message->toStdString();
    // ssh gave up by itself (4 s), before the runner's 7-second limit.
    EXPECT_LT(took, std::chrono::milliseconds(6900));
}

TEST(VerifyMac, MissingToolReportsItsStatusAndOutput)
{
    test::SshServer server;
    // 127 is the shell's status for a command it cannot find. The connection worked, so the
    // message gives the status and the output instead of saying that SSH could not connect.
    server.addCommand(uname, "zsh:1: no such file or directory: /usr/bin/uname\n", 127);
    EXPECT_EQ(verify(targetOf(server), server.ssh()),
              u"macOS returned status 127.\nzsh:1: no such file or directory: /usr/bin/uname"_s);
}

TEST(VerifyMac, OutputAfterTheIssueIsCutAt500Characters)
{
    test::SshServer server;
    // 600 characters of which each is two bytes.
    server.addCommand(uname, QString(600, u'\u00e9').toUtf8(), 1);
    // The cut counts characters after decoding. A cut at 500 bytes would leave only 250 of them.
    EXPECT_EQ(verify(targetOf(server), server.ssh()), u"macOS returned status 1.\n"_s + QString(500, u'\u00e9'));
}

TEST(VerifyMac, StopBeforeStartThrowsCancelled)
{
    test::SshServer server;
    server.addCommand(uname, "Darwin\n");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(LD::verifyMac(targetOf(server), stop.get_token(), server.ssh()), Cancelled);
    // The server was ready to answer, so an empty list shows that the stop took effect before
    // anything ran on the host.
    EXPECT_TRUE(server.commands().isEmpty());
}

TEST(VerifyMac, StopDuringTheRunEndsItPromptly)
{
    test::SshServer server;
    std::stop_source stop;
    // The stop comes from another thread while this one waits inside verifyMac. The thread is
    // declared after the server and the stop source, so it is joined before they are destroyed.
    std::jthread canceller = server.stopOnceRunning(uname, stop);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_THROW(LD::verifyMac(targetOf(server), stop.get_token(), server.ssh()), Cancelled);
    // Below the runner's 7-second limit, so a run that merely timed out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(6));
}

} // namespace
