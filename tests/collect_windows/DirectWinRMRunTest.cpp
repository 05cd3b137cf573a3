/*
 * Checks DirectWinRM::run, which creates a shell, starts a command, sends the program as standard
 * input, polls for output, and then signals the command and deletes the shell. A fake PC plays the
 * other side over real HTTPS; tests replace its reply to a chosen request, make it stall, or move
 * a manual clock. They then compare the output or error text and the exact sequence of requests.
 * The recurring rule is that whatever was opened gets closed, however the run ended. The last test
 * covers envelope(), which finds the result line in output that a run returned.
 */
#include "TestBundle.h"
#include "WinRMHTTPSTestSupport.h"
#include "collect/windows/DirectWinRM.h"
#include "fakes/FakeHttpsServer.h"
#include "fakes/FakeWinRM.h"
#include "platform/Error.h"
#include "service/OVError.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

namespace ov {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The blank at the end is part of the marker, and several cases below depend on it.
const QString marker = QStringLiteral("OV_DIAGNOSTIC ");
// A bare attribute, to be spliced into the CommandState elements the tests write by hand.
const QByteArray doneState = "State=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell/CommandState/Done\"";

QByteArray programFor(const QString& script)
{
    // The program travels as base64 of its UTF-8 text, so non-ASCII script characters never depend
    // on the PC's input code page.
    return script.toUtf8().toBase64();
}

// The run against a fake PC; whatever the test's program prints comes back.
class RemoteShell {
public:
    explicit RemoteShell(FakeWinRM::Options options = {})
        : winrm_(server_, withDefaults(std::move(options))),
          client_(WinRMTarget(QStringLiteral("127.0.0.1"), server_.port()), WinRMAuthentication::integrated(),
                  trustingTestCa())
    {
    }

    FakeWinRM& pc() { return winrm_; }
    const DirectWinRM& client() const { return client_; }

    QByteArray run(const QByteArray& program, Clock::Duration timeout = 60s, std::stop_token stop = {},
                   const Clock& clock = Clock::system())
    {
        return client_.run(program, marker, timeout, std::move(stop), clock);
    }

    // The run's error text, or "(returned)".
    QString failure(const QByteArray& program, Clock::Duration timeout = 60s, const Clock& clock = Clock::system())
    {
        // The empty stop token can never be stopped, so this helper suits only runs that end by
        // themselves; tests of cancellation call run() directly.
        try {
            run(program, timeout, {}, clock);
        } catch (const OVError& error) {
            return error.description();
        }
        return QStringLiteral("(returned)");
    }

    // Each run ends with the shell closed and every request as the client must send it.
    void expectClosedAndClean()
    {
        EXPECT_EQ(winrm_.openShells(), 0);
        EXPECT_EQ(winrm_.problems(), QStringList());
    }

private:
    // Fills in a program only where the test gave none and leaves the other options alone, so a
    // test can change the reply sizes and still get the echoing program.
    static FakeWinRM::Options withDefaults(FakeWinRM::Options options)
    {
        if (!options.program)
            options.program = [](const FakeWinRM::Command& command) {
                // The noise line keeps the marker away from the start of the output. Echoing the
                // script shows that the input arrived whole and lets runs that overlap be told
                // apart.
                return FakeWinRM::Output{.stdoutBytes = "WARNING: noise\r\nOV_DIAGNOSTIC "
                                                        + command.script.value_or(QString()).toUtf8() + "\r\n"};
            };
        return options;
    }

    TestBundle bundle_{{QStringLiteral("DirectDiagnostics.ps1")}};
    // The order of these members matters: the fake PC is built on the server, and the client asks
    // the server for its port. Destruction runs the other way, so the client goes first.
    FakeHttpsServer server_;
    FakeWinRM winrm_;
    DirectWinRM client_;
};

TEST(DirectWinRMRunTest, RunsTheProgramInAShellOfItsOwnAndClosesIt)
{
    RemoteShell shell;
    // The accented letter takes two bytes in UTF-8, so a wrong encoding in either direction would
    // show in the output.
    const QString script = QStringLiteral("Write-Output 'OV_DIAGNOSTIC ' + (ConvertTo-Json @{payload = 'é'})");
    const QByteArray output = shell.run(programFor(script));
    // run() returns all of standard output, noise included; picking out the result line is left to
    // envelope().
    EXPECT_EQ(output, "WARNING: noise\r\nOV_DIAGNOSTIC " + script.toUtf8() + "\r\n");
    EXPECT_EQ(DirectWinRM::envelope(output, marker), script.toUtf8());
    EXPECT_EQ(shell.pc().names(),
              QStringList({"Create", "Command", "Send", "Receive", "Signal", "Delete"}));
    const QList<FakeWinRM::Command> commands = shell.pc().commands();
    // Fatal, since the lines below index the list.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].executable, QStringLiteral("powershell.exe"));
    EXPECT_EQ(commands[0].script, script);
    // Signal and Delete name the shell and command the PC gave.
    const QList<FakeWinRM::Request> requests = shell.pc().requests();
    EXPECT_EQ(requests[4].shellID, commands[0].shellID);
    EXPECT_EQ(requests[5].shellID, commands[0].shellID);
    shell.expectClosedAndClean();
}

TEST(DirectWinRMRunTest, SendsStandardInputInPiecesOf32768Bytes)
{
    // Input is cut every 32,768 bytes with the rest in a last piece: 100,000 is three full pieces
    // and 1,696. An exact multiple gets no empty piece at the end, and empty input sends nothing
    // at all. Each size is a multiple of four, so the input stays well-formed base64.
    const struct {
        qsizetype size;
        QList<qsizetype> pieces;
    } cases[] = {
        {0, {}},
        {4, {4}},
        {32764, {32764}},
        {32768, {32768}},
        {32772, {32768, 4}},
        {65536, {32768, 32768}},
        {100000, {32768, 32768, 32768, 1696}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        RemoteShell shell;
        // Base64 of zero bytes, as long as the case asks.
        const QByteArray program(c.size, 'A');
        shell.run(program);
        QList<qsizetype> pieces;
        QByteArray input;
        for (const FakeWinRM::Request& request : shell.pc().requests()) {
            if (request.name != u"Send")
                continue;
            pieces.append(request.piece.size());
            input += request.piece;
            // End only on the piece that reaches the end.
            EXPECT_EQ(request.end, input.size() == c.size);
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(input, program);
        // Holds for empty input too, where the run goes from Command straight to Receive.
        EXPECT_EQ(shell.pc().names().count(QStringLiteral("Receive")), 1);
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, PollsAgainOnOperationTimeoutsUntilTheDeadline)
{
    // Each fault stands for 20 s of the PC's waiting.
    for (const auto& [timeout, expected] :
         {std::pair{61s, QStringLiteral("(returned)")}, std::pair{60s, QStringLiteral("The Windows command timed out.")}}) {
        SCOPED_TRACE(timeout.count());
        ManualClock clock;
        RemoteShell shell;
        // Moves the clock while the request is being served, so by the time the client sees the
        // fault the 20 seconds have passed.
        const auto wait = [&clock] { clock.advance(20s); };
        // Three faults bring the clock to 60 s; after them the PC answers normally. With 61 s
        // allowed there is time for a fourth Receive, which returns the output. With 60 s the
        // deadline is reached exactly, which already counts as too late.
        shell.pc().script(QStringLiteral("Receive"),
                          {FakeWinRM::timedOut(wait), FakeWinRM::timedOut(wait), FakeWinRM::timedOut(wait)});
        EXPECT_EQ(shell.failure(programFor(QStringLiteral("x")), timeout, clock), expected);
        EXPECT_EQ(shell.pc().names().count(QStringLiteral("Receive")), expected == u"(returned)" ? 4 : 3);
        EXPECT_EQ(shell.pc().names().mid(shell.pc().names().size() - 2), QStringList({"Signal", "Delete"}));
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, AZeroTimeoutSendsNoReceiveAndStillCloses)
{
    RemoteShell shell;
    // A clock that stands still makes the elapsed time exactly zero, so the result does not hang
    // on the speed of the machine.
    ManualClock clock;
    EXPECT_EQ(shell.failure(programFor(QStringLiteral("x")), 0s, clock), QStringLiteral("The Windows command timed out."));
    // The deadline is checked before each Receive but not before the Send, so the input still goes
    // out.
    EXPECT_EQ(shell.pc().names(), QStringList({"Create", "Command", "Send", "Signal", "Delete"}));
    shell.expectClosedAndClean();
}

TEST(DirectWinRMRunTest, ChecksEveryReceiveReply)
{
    // A complete final state for the command that was started; the fake PC puts the real ID where
    // {command} stands.
    const QByteArray done = "<rsp:CommandState CommandId=\"{command}\" " + doneState + "><rsp:ExitCode>0</rsp:ExitCode></rsp:CommandState>";
    const QByteArray markerOut = QByteArray("OV_DIAGNOSTIC {}").toBase64();
    const QByteArray otherCommand = "0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B";
    // Where a bad reply also carries the marker on stdout, a client that skipped the check would
    // return normally and the row would fail. Every stream has to decode, even one whose name is
    // unknown, yet only the exact name stdout adds to the output. IDs compare without regard to
    // case, a stream may lack one, and white space inside its base64 is allowed, unlike in the
    // payload that read() decodes.
    const struct {
        const char* what;
        QByteArray inner;
        QString expected;
    } cases[] = {
        {"the reply is for another command",
         "<rsp:Stream Name=\"stdout\" CommandId=\"{command}\">" + markerOut + "</rsp:Stream>"
             "<rsp:CommandState CommandId=\"" + otherCommand + "\" " + doneState + "/>",
         QStringLiteral("WinRM returned output for another command.")},
        {"a stream is for another command",
         "<rsp:Stream Name=\"stdout\" CommandId=\"" + otherCommand + "\">" + markerOut + "</rsp:Stream>" + done,
         QStringLiteral("WinRM returned a stream for another command.")},
        {"a stream is not base64", "<rsp:Stream Name=\"stdout\" CommandId=\"{command}\">b3V0*</rsp:Stream>" + done,
         QStringLiteral("WinRM returned an invalid output stream.")},
        {"base64 without its padding", "<rsp:Stream Name=\"stdout\" CommandId=\"{command}\">b3V0IA</rsp:Stream>" + done,
         QStringLiteral("WinRM returned an invalid output stream.")},
        {"a stream of another name is not base64",
         "<rsp:Stream Name=\"STDOUT\" CommandId=\"{command}\">%%%%</rsp:Stream>"
             "<rsp:Stream Name=\"stdout\" CommandId=\"{command}\">" + markerOut + "</rsp:Stream>" + done,
         QStringLiteral("WinRM returned an invalid output stream.")},
        {"identifiers in other letter case, streams without one, white space in base64",
         "<rsp:Stream Name=\"stdout\" CommandId=\"{command-lower}\">" + markerOut.left(8) + "\r\n  " + markerOut.mid(8)
             + "</rsp:Stream><rsp:Stream Name=\"stdout\">DQo=</rsp:Stream>"
               "<rsp:CommandState CommandId=\"{command-lower}\" " + doneState + "/>",
         QStringLiteral("(returned)")},
        {"the marker only in a stream of another name",
         "<rsp:Stream Name=\"STDOUT\" CommandId=\"{command}\">" + markerOut + "</rsp:Stream>" + done,
         QStringLiteral("The Windows command returned no data (exit 0).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteShell shell;
        // Only the first Receive is replaced. Each of these replies reports the command as done or
        // fails a check, so no second one is expected.
        shell.pc().script(QStringLiteral("Receive"), {FakeWinRM::receiveReply(c.inner)});
        EXPECT_EQ(shell.failure(programFor(QStringLiteral("x"))), c.expected);
        EXPECT_EQ(shell.pc().names().mid(shell.pc().names().size() - 2), QStringList({"Signal", "Delete"}));
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, KeepsAtMost12MBOfOutput)
{
    // Two full streams per reply: 589,824 bytes a Receive.
    for (const qsizetype size : {qsizetype(12582912), qsizetype(12582913)}) {
        SCOPED_TRACE(size);
        RemoteShell shell({.program =
                               [size](const FakeWinRM::Command&) {
                                   // The marker with its blank is 14 bytes long, so the output
                                   // comes to exactly the size asked for. 12,582,912 bytes, that
                                   // is 12 × 1,024 × 1,024, is still accepted; one more is
                                   // refused.
                                   return FakeWinRM::Output{.stdoutBytes = "OV_DIAGNOSTIC " + QByteArray(size - 14, 'x')};
                               },
                           .bytesPerStream = 294912,
                           .bytesPerReply = 589824});
        if (size == 12582912)
            EXPECT_EQ(shell.run(programFor(QStringLiteral("x"))).size(), size);
        else
            EXPECT_EQ(shell.failure(programFor(QStringLiteral("x"))), QStringLiteral("WinRM diagnostic output exceeded 12 MB."));
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, WithoutTheMarkerReportsErrorOutputOrTheExitCode)
{
    // 10,000 bytes that begin with a line break. The first 700 are kept and only then trimmed,
    // which leaves 698 letters; trimming first would leave 700.
    const QByteArray tenThousand = "\r\n" + QByteArray(9998, 'e');
    // "é" is two bytes; the 700th byte cuts one in half.
    const QByteArray cut = QByteArray(699, 'a') + "\xc3\xa9";
    // The marker decides first: if it occurs anywhere in standard output the run succeeds,
    // whatever the exit code, and its place in the line is for envelope() to judge. Without it the
    // error output is reported, and the exit code only when that is blank. Ordinary standard
    // output without the marker is not quoted.
    const struct {
        const char* what;
        FakeWinRM::Output output;
        QString expected;
    } cases[] = {
        {"10,000 bytes of error output", {"no marker", tenThousand, 1}, QString(698, u'e')},
        {"error output cut inside a character", {{}, cut, 1}, QString(699, u'a') + QChar(0xfffd)},
        {"white space only on standard error", {{}, " \r\n\t", 5},
         QStringLiteral("The Windows command returned no data (exit 5).")},
        {"no output and exit code 3", {{}, {}, 3}, QStringLiteral("The Windows command returned no data (exit 3).")},
        {"a negative exit code", {{}, {}, -1}, QStringLiteral("The Windows command returned no data (exit -1).")},
        {"no exit code", {{}, {}, std::nullopt}, QStringLiteral("The Windows command returned no data (exit unknown).")},
        {"the marker without its blank", {"OV_DIAGNOSTIC", {}, 0},
         QStringLiteral("The Windows command returned no data (exit 0).")},
        {"a marker line and a failing exit code", {"OV_DIAGNOSTIC {}\r\n", "ignored", 1}, QStringLiteral("(returned)")},
        {"the marker in the middle of a line", {"x OV_DIAGNOSTIC {}", {}, 0}, QStringLiteral("(returned)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FakeWinRM::Output output = c.output;
        RemoteShell shell({.program = [output](const FakeWinRM::Command&) { return output; }});
        EXPECT_EQ(shell.failure(programFor(QStringLiteral("x"))), c.expected);
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, GathersOutputOverSeveralReceives)
{
    QByteArray big;
    // With the marker line this makes 53,919 bytes. Three replies of 16,384 bytes hold 49,152, so
    // at least four Receives are needed, and the pieces of 4,096 bytes break lines at arbitrary
    // places.
    for (int i = 0; i < 5000; ++i)
        big += "line " + QByteArray::number(i) + "\r\n";
    big += "OV_DIAGNOSTIC {\"done\":true}\r\n";
    RemoteShell shell({.program = [big](const FakeWinRM::Command&) { return FakeWinRM::Output{big, "warning", 0}; },
                       .bytesPerStream = 4096,
                       .bytesPerReply = 16384});
    // An exact match also shows that the text on standard error was not mixed into the result.
    EXPECT_EQ(shell.run(programFor(QStringLiteral("x"))), big);
    EXPECT_GT(shell.pc().names().count(QStringLiteral("Receive")), 3);
    shell.expectClosedAndClean();
}

TEST(DirectWinRMRunTest, ClosesWithoutSignalWhenThereIsNoCommand)
{
    // The envelope is valid and answers the right message, so the ID itself is the only thing left
    // to refuse.
    const QByteArray invalidID = FakeWinRM::envelope(
        QStringLiteral("http://schemas.microsoft.com/wbem/wsman/1/windows/shell/CommandResponse"),
        QStringLiteral("{relatesTo}"), "<rsp:CommandResponse><rsp:CommandId>42</rsp:CommandId></rsp:CommandResponse>");
    const QByteArray noID = FakeWinRM::envelope(
        QStringLiteral("http://schemas.microsoft.com/wbem/wsman/1/windows/shell/CommandResponse"),
        QStringLiteral("{relatesTo}"), "<rsp:CommandResponse/>");
    // Carries a proper relates-to, so the client gets as far as reading the fault's text.
    const QByteArray denied = FakeWinRM::fault(QStringLiteral("{relatesTo}"), "w:AccessDenied", "5",
                                               QStringLiteral("Access is denied."), QStringLiteral("Access is denied."));
    const struct {
        const char* what;
        FakeWinRM::Step command;
        QString expected;
    } cases[] = {
        {"an invalid command ID", FakeWinRM::raw(200, invalidID), QStringLiteral("WinRM returned an invalid command ID.")},
        {"no command ID", FakeWinRM::raw(200, noID), QStringLiteral("WinRM did not provide its command ID.")},
        {"a fault", FakeWinRM::raw(500, denied), QStringLiteral("Access is denied.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteShell shell;
        shell.pc().script(QStringLiteral("Command"), {c.command});
        EXPECT_EQ(shell.failure(programFor(QStringLiteral("x"))), c.expected);
        // Signal has to name a command, and none is known here. The shell does exist by then, so
        // Delete is still due.
        EXPECT_EQ(shell.pc().names(), QStringList({"Create", "Command", "Delete"}));
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, WithoutAValidShellThereIsNothingToClose)
{
    // A successful reply whose shell ID has the wrong form. The row without an ID uses the same
    // reply with that element taken out.
    const QByteArray created = FakeWinRM::envelope(QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/transfer/CreateResponse"),
                                                   QStringLiteral("{relatesTo}"),
                                                   "<rsp:Shell><rsp:ShellId>not-a-shell</rsp:ShellId></rsp:Shell>");
    // Reason and detail message differ, so the row shows that the reason is what gets reported.
    const QByteArray quota = FakeWinRM::fault(QStringLiteral("{relatesTo}"), "w:QuotaLimit", "2150859173",
                                              QStringLiteral("The maximum number of concurrent shells for this user has been exceeded."),
                                              QStringLiteral("Close existing shells."));
    const struct {
        const char* what;
        FakeWinRM::Step create;
        QString expected;
    } cases[] = {
        {"an invalid shell ID", FakeWinRM::raw(200, created), QStringLiteral("WinRM returned an invalid shell ID.")},
        {"no shell ID", FakeWinRM::raw(200, QByteArray(created).replace("<rsp:ShellId>not-a-shell</rsp:ShellId>", "")),
         QStringLiteral("WinRM did not provide its shell ID.")},
        {"a fault", FakeWinRM::raw(500, quota),
         QStringLiteral("The maximum number of concurrent shells for this user has been exceeded.")},
        {"a refused account", FakeWinRM::raw(401, {}),
         QStringLiteral("WinRM rejected this Windows account or its remote-shell permissions (HTTP 401).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteShell shell;
        shell.pc().script(QStringLiteral("Create"), {c.create});
        EXPECT_EQ(shell.failure(programFor(QStringLiteral("x"))), c.expected);
        // Without a usable shell ID there is nothing Delete could name, so the run has to stop
        // after this one request.
        EXPECT_EQ(shell.pc().names(), QStringList({"Create"}));
        EXPECT_EQ(shell.pc().problems(), QStringList());
    }
}

TEST(DirectWinRMRunTest, FailuresAfterTheCommandStillSignalAndDelete)
{
    // The text speaks of a timeout, but the fault is not the one that means poll again. The row
    // for Receive expects a single Receive, so the client must not go by the wording.
    const QByteArray busy = FakeWinRM::fault(QStringLiteral("{relatesTo}"), "w:InternalError", "1460",
                                             QStringLiteral("This operation returned because the timeout period expired."),
                                             QStringLiteral("The PC is busy."));
    const struct {
        const char* what;
        const char* request;
        FakeWinRM::Step step;
        QStringList names;
    } cases[] = {
        {"Send fails", "Send", FakeWinRM::raw(500, busy), {"Create", "Command", "Send", "Signal", "Delete"}},
        {"Receive fails", "Receive", FakeWinRM::raw(500, busy),
         {"Create", "Command", "Send", "Receive", "Signal", "Delete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteShell shell;
        shell.pc().script(QString::fromLatin1(c.request), {c.step});
        // The error that ended the run must survive the closing requests, which come after it and
        // succeed.
        EXPECT_EQ(shell.failure(programFor(QStringLiteral("x"))),
                  QStringLiteral("This operation returned because the timeout period expired."));
        EXPECT_EQ(shell.pc().names(), c.names);
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, FailuresOfClosingAreIgnored)
{
    RemoteShell shell;
    const QByteArray gone = FakeWinRM::fault(QStringLiteral("{relatesTo}"), "w:InvalidSelectors", "2150858843",
                                             QStringLiteral("Gone."), QStringLiteral("Gone."));
    // Both closing requests fail, each in its own way: Signal with a fault, Delete with a body
    // that is not SOAP. The output is already complete, so the run must still return it.
    shell.pc().script(QStringLiteral("Signal"), {FakeWinRM::raw(500, gone)});
    shell.pc().script(QStringLiteral("Delete"), {FakeWinRM::raw(200, "<html/>")});
    EXPECT_TRUE(shell.run(programFor(QStringLiteral("x"))).startsWith("WARNING"));
    // Skipping the first four requests leaves the closing ones. Delete has to follow even though
    // Signal failed.
    EXPECT_EQ(shell.pc().names().mid(4), QStringList({"Signal", "Delete"}));
    EXPECT_EQ(shell.pc().problems(), QStringList());
}

TEST(DirectWinRMRunTest, ADeleteAnsweredWithAnEmptyBodySucceeds)
{
    // The empty body must count as success for Delete, although other requests may not be answered
    // that way.
    RemoteShell shell({.emptyDelete = true});
    EXPECT_TRUE(shell.run(programFor(QStringLiteral("x"))).startsWith("WARNING"));
    shell.expectClosedAndClean();
}

// A PC that never answers: cancelling ends the request in flight, and once a
// shell exists, Signal (with a command) and Delete are still sent.
TEST(DirectWinRMRunTest, CancellingARequestInFlightStillCloses)
{
    // Each row stalls one request further on. The closing requests grow with what exists: nothing
    // after Create, Delete once there is a shell, and Signal as well once there is a command.
    const struct {
        const char* stalls;
        QStringList names;
    } cases[] = {
        {"Create", {"Create"}},
        {"Command", {"Create", "Command", "Delete"}},
        {"Send", {"Create", "Command", "Send", "Signal", "Delete"}},
        {"Receive", {"Create", "Command", "Send", "Receive", "Signal", "Delete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stalls);
        // Declared before the shell because the fake PC's callback refers to it and must not
        // outlive it.
        std::latch stalled(1);
        RemoteShell shell;
        shell.pc().script(QString::fromLatin1(c.stalls), {FakeWinRM::stalled([&stalled] { stalled.count_down(); })});
        std::stop_source stop;
        // The run blocks until it is cancelled, so it needs a thread of its own. The future is
        // declared last, and since one from std::async waits in its destructor, the thread has
        // ended before the shell and the stop source go away.
        auto run = std::async(std::launch::async,
                              [&] { return shell.run(programFor(QStringLiteral("x")), 60s, stop.get_token()); });
        // Waits until the PC holds the stalled request. Stopping earlier could end the run before
        // that request was sent, and the list of names would differ.
        stalled.wait();
        stop.request_stop();
        // get() throws again here what the run threw on its own thread.
        EXPECT_THROW(run.get(), Cancelled);
        EXPECT_EQ(shell.pc().names(), c.names);
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, CancellationIsNoticedBetweenRequests)
{
    // The stop comes while the named request is being served. In the first row the second piece of
    // input must then stay unsent; in the second row there is more output to fetch, but no further
    // Receive may follow.
    const struct {
        const char* what;
        const char* cancelAt;
        QStringList names;
    } cases[] = {
        {"before the next piece of input", "Send", {"Create", "Command", "Send", "Signal", "Delete"}},
        {"before the next Receive", "Receive", {"Create", "Command", "Send", "Send", "Receive", "Signal", "Delete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::stop_source stop;
        const QString cancelAt = QString::fromLatin1(c.cancelAt);
        // Output in pieces of four bytes cannot fit into one Receive, so without the stop the
        // client would have to poll again. The empty program is replaced by the echoing one.
        RemoteShell shell({.program = {},
                           .bytesPerStream = 4,
                           .bytesPerReply = 4,
                           .seen = [&stop, cancelAt](const FakeWinRM::Request& request) {
                               if (request.name == cancelAt)
                                   stop.request_stop();
                           }});
        // 30,000 characters make 40,000 bytes of base64, which go out as pieces of 32,768 and
        // 7,232.
        const QByteArray twoPieces = programFor(QString(30000, u'x'));
        ASSERT_GT(twoPieces.size(), 32768);
        EXPECT_THROW(shell.run(twoPieces, 60s, stop.get_token()), Cancelled);
        EXPECT_EQ(shell.pc().names(), c.names);
        shell.expectClosedAndClean();
    }
}

TEST(DirectWinRMRunTest, CancellationAfterTheLastReceiveDiscardsTheOutput)
{
    std::stop_source stop;
    // The stop is requested during the only Receive, whose reply already completes the output. The
    // run has to look at the token once more before it returns, or the caller would get a result
    // after cancelling.
    RemoteShell shell({.seen = [&stop](const FakeWinRM::Request& request) {
        if (request.name == u"Receive")
            stop.request_stop();
    }});
    EXPECT_THROW(shell.run(programFor(QStringLiteral("x")), 60s, stop.get_token()), Cancelled);
    EXPECT_EQ(shell.pc().names(), QStringList({"Create", "Command", "Send", "Receive", "Signal", "Delete"}));
    shell.expectClosedAndClean();
}

TEST(DirectWinRMRunTest, RunsSideBySideInShellsOfTheirOwn)
{
    RemoteShell shell;
    // Both runs use the same client at the same time, so it must keep no state of a single run in
    // itself. Each output has to end with the script of its own run.
    auto first = std::async(std::launch::async, [&] { return shell.run(programFor(QStringLiteral("first"))); });
    auto second = std::async(std::launch::async, [&] { return shell.run(programFor(QStringLiteral("second"))); });
    EXPECT_TRUE(first.get().endsWith("OV_DIAGNOSTIC first\r\n"));
    EXPECT_TRUE(second.get().endsWith("OV_DIAGNOSTIC second\r\n"));
    const QList<FakeWinRM::Command> commands = shell.pc().commands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_NE(commands[0].shellID, commands[1].shellID);
    shell.expectClosedAndClean();
}

TEST(DirectWinRMRunTest, TheResultLineIsTheLastThatBeginsWithTheMarker)
{
    // All of these end a line, the Unicode separators as well as the usual ones, so the marker
    // counts directly after any of them.
    const QStringList breaks = {QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"),
                                QStringLiteral("\v"), QStringLiteral("\f"), QString(QChar(0x85)),
                                QString(QChar(0x2028)), QString(QChar(0x2029))};
    for (const QString& lineBreak : breaks) {
        // Written as hex because the characters themselves would not be visible in a failure
        // message.
        SCOPED_TRACE(lineBreak.toUtf8().toHex().toStdString());
        // The doubled break adds an empty line, and the text at the end shows that the result need
        // not be the last line. Of the two marked lines the later one wins, and the blanks at its
        // end are kept.
        const QString output = QStringLiteral("OV_DIAGNOSTIC {\"first\":1}") + lineBreak + lineBreak
                             + QStringLiteral("progress") + lineBreak + QStringLiteral("OV_DIAGNOSTIC {\"last\":2}  ")
                             + lineBreak + QStringLiteral("trailing text") + lineBreak;
        EXPECT_EQ(DirectWinRM::envelope(output.toUtf8(), marker), "{\"last\":2}  ");
    }
    // A marker with nothing behind it gives an empty result, not an error. Invalid bytes are
    // replaced by U+FFFD, the three bytes ef bf bd, and do not stop the search. A line with a
    // different marker is passed over even when it comes later.
    const struct {
        const char* what;
        QByteArray output;
        QByteArray expected;
    } cases[] = {
        {"a CRLF after the line", "OV_DIAGNOSTIC {}\r\n", "{}"},
        {"the marker alone", "x\nOV_DIAGNOSTIC ", ""},
        {"invalid UTF-8 elsewhere", "\xff\xfe\nOV_DIAGNOSTIC {\"a\":\"\xc3\xa9\"}\n\xff", "{\"a\":\"\xc3\xa9\"}"},
        {"invalid UTF-8 after the marker", "OV_DIAGNOSTIC \xff", "\xef\xbf\xbd"},
        {"another marker last", "OV_DIAGNOSTIC {}\nOV_TASKS {}\n", "{}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectWinRM::envelope(c.output, marker), c.expected) << c.what;

    const QString none = QStringLiteral("The Windows command returned no result envelope.");
    // To count, the marker must open the line, match in letter case and include its blank; each of
    // these breaks one of those conditions or has no marker at all.
    const QByteArray noEnvelope[] = {
        "",
        "\r\n\r\n",
        "x OV_DIAGNOSTIC {}",
        " OV_DIAGNOSTIC {}",
        "OV_DIAGNOSTIC{}",
        "ov_diagnostic {}",
        // A combining accent joins the marker's last blank into another character.
        "OV_DIAGNOSTIC \xcc\x81{}",
    };
    for (const QByteArray& output : noEnvelope) {
        try {
            DirectWinRM::envelope(output, marker);
            // Reached only when envelope() returned instead of throwing, which would otherwise let
            // the case pass in silence.
            ADD_FAILURE() << output.toStdString();
        } catch (const OVError& error) {
            EXPECT_EQ(error.description(), none) << output.toStdString();
        }
    }
}

} // namespace
} // namespace ov
