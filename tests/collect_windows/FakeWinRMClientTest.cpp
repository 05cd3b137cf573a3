/*
 * Runs a Python WinRM client as a separate process against the fake PC and compares what the
 * client reports with what the fake recorded. Requests reach the HTTPS server, pass the Basic
 * sign-in and are then handed to the FakeWinRM handler, whose program supplies the command's
 * output. The script writes its outcome to a JSON file in a temporary folder, which the test reads
 * once the process has ended.
 */
#include "fakes/FakeHttpsServer.h"
#include "fakes/FakeWinRM.h"
#include "fakes/FakeWinRMSignIn.h"
#include "platform/ProcessRunner.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;

// The fake PC must be one that a real, independent client can work with:
// python3-winrm runs a command against it over HTTPS, trusting the test CA.
TEST(FakeWinRMClientTest, AnIndependentClientRunsACommandAgainstTheFake)
{
    FakeHttpsServer server;
    // The program adds the arguments it received to its output, so /all coming back in std_out
    // shows that they made the whole trip from the script to the fake.
    FakeWinRM winrm(server, {.ourClient = false, .program = [](const FakeWinRM::Command& command) {
                                 return FakeWinRM::Output{
                                     .stdoutBytes = "\r\nWindows IP Configuration\r\n\r\n   Host Name . . . : PC01\r\n"
                                                    + command.arguments.toUtf8() + "\r\n",
                                     .stderrBytes = "note",
                                     .exitCode = 0};
                             }});
    // The client retries a Receive that ran out of its operation timeout.
    winrm.script(QStringLiteral("Receive"), {FakeWinRM::timedOut()});
    const FakeWinRMSignIn signIn(server, {.offered = {"Basic realm=\"WSMAN\""},
                                          .basicAccount = "alice:Winter-2024",
                                          .signedInHandler = winrm.handler()});

    const QTemporaryDir dir;
    const QString resultFile = dir.filePath(QStringLiteral("result.json"));
    const QString script = QDir::cleanPath(fixturePath(QStringLiteral("../collect_windows/winrm_client.py")));
    ProcessRequest request;
    request.executable = QStringLiteral("/usr/bin/python3");
    request.arguments = {script,
                         server.url(QStringLiteral("/wsman")).toString(),
                         TestPki::shared().caFile(),
                         QStringLiteral("alice"),
                         QStringLiteral("Winter-2024"),
                         resultFile,
                         QStringLiteral("ipconfig"),
                         QStringLiteral("/all")};
    // Loopback never goes through a proxy of the machine.
    request.environment = {"PATH=/usr/bin:/bin", "HOME=" + dir.path().toUtf8(), "LANG=C.UTF-8",
                           "PYTHONDONTWRITEBYTECODE=1", "NO_PROXY=127.0.0.1,localhost", "no_proxy=127.0.0.1,localhost"};
    request.timeLimit = std::chrono::seconds(60);
    const ProcessResult result = runProcess(request, {});
    // Both checks stop the test, since without a successful run there may be no result file to
    // read. The exit code here is the Python process's own; that of the remote command is
    // status_code in the JSON.
    ASSERT_EQ(result.status, ProcessResult::Status::exited) << result.error.toStdString();
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();

    QFile file(resultFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject got = QJsonDocument::fromJson(file.readAll()).object();
    // The default of -1 makes a missing or non-numeric status_code fail instead of passing as 0.
    EXPECT_EQ(got.value(u"status_code").toInt(-1), 0);
    EXPECT_EQ(got.value(u"std_out").toString(),
              QStringLiteral("\r\nWindows IP Configuration\r\n\r\n   Host Name . . . : PC01\r\n/all\r\n"));
    EXPECT_EQ(got.value(u"std_err").toString(), QStringLiteral("note"));

    EXPECT_EQ(winrm.problems(), QStringList());
    // Receive appears twice because the first is answered with the scripted timeout and the client
    // asks again.
    EXPECT_EQ(winrm.names(), QStringList({"Create", "Command", "Receive", "Receive", "Signal", "Delete"}));
    const QList<FakeWinRM::Command> commands = winrm.commands();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].executable, QStringLiteral("ipconfig"));
    EXPECT_EQ(commands[0].arguments, QStringLiteral("/all"));
    EXPECT_EQ(winrm.openShells(), 0);
    EXPECT_FALSE(signIn.signedIn().isEmpty());
}

} // namespace
} // namespace ov
