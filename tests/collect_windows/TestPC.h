#pragma once

#include "TestBundle.h"
#include "WinRMHTTPSTestSupport.h"
#include "collect/windows/DirectWinRM.h"
#include "fakes/FakeHttpsServer.h"
#include "fakes/FakeWinRM.h"
#include "support/FailureText.h"

#include <QMap>

#include <gtest/gtest.h>

namespace ov::test {

// Small stand-ins for every program and module of the bundle's Windows
// folder, each with a text of its own (non-ASCII included), so a request
// shows which file it carries.
QMap<QString, QByteArray> windowsPrograms();

// A fake PC that checks each command against the runner programs of a test
// bundle, and the console's client of it. `answer` plays the runner.
class TestPC {
public:
    // Raw bytes of the largest output stream the client's reply reader takes.
    static constexpr qsizetype largestStream = 294912;

    using Answer = std::function<FakeWinRM::Output(const FakeWinRM::Command&)>;

    explicit TestPC(Answer answer, QMap<QString, QByteArray> files = windowsPrograms(), qsizetype bytesPerReply = 98304)
        : bundle_(files),
          winrm_(server_, {.program = std::move(answer),
                           .bytesPerStream = std::min<qsizetype>(bytesPerReply, largestStream),
                           .bytesPerReply = bytesPerReply,
                           .resources = bundle_.windows()}),
          client_(WinRMTarget(QStringLiteral("127.0.0.1"), server_.port()), WinRMAuthentication::integrated(),
                  trustingTestCa())
    {
    }

    FakeWinRM& pc() { return winrm_; }
    const DirectWinRM& client() const { return client_; }
    const TestBundle& bundle() const { return bundle_; }

    // The one command run, as the PC saw it.
    FakeWinRM::Command command() const
    {
        const QList<FakeWinRM::Command> commands = winrm_.commands();
        EXPECT_EQ(commands.size(), 1);
        return commands.value(0);
    }

    // Each run ends with the shell closed and every request as the client must send it.
    void expectClosedAndClean() const
    {
        EXPECT_EQ(winrm_.openShells(), 0);
        EXPECT_EQ(winrm_.problems(), QStringList());
    }

private:
    TestBundle bundle_;
    FakeHttpsServer server_;
    FakeWinRM winrm_;
    DirectWinRM client_;
};

// Output whose last line is `marker` followed by `line`, after some noise.
inline FakeWinRM::Output markedOutput(const QByteArray& marker, const QByteArray& line)
{
    return {.stdoutBytes = "WARNING: loading modules\r\n" + marker + "{\"stale\":true}\r\n" + marker + line + "\r\n"};
}

} // namespace ov::test
