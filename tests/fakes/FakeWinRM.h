#pragma once

// The WS-Management remote shell of a Windows PC at "/wsman" of a
// FakeHttpsServer. It keeps shells and commands as a PC does, echoes each
// request's MessageID in RelatesTo, answers unknown shells and commands with
// the PC's InvalidSelectors fault, and "runs" a command with the test's
// program once its standard input has ended. Replies have the shape of the
// recorded Windows ones (tests/fixtures/winrm/).
//
// With `ourClient` on (the default), every request is also checked against
// exactly what the console's client must send: headers, selector and option
// sets, operation timeouts, the bootstrap, the Send pieces. Deviations are
// collected in problems() and answered with a schema fault, so a test fails
// both ways. Other clients (python3-winrm) run with it off.
//
//     FakeHttpsServer server;
//     FakeWinRM winrm(server, {.program = [](const FakeWinRM::Command& command) {
//         return FakeWinRM::Output{.stdoutBytes = "OV_DIAGNOSTIC {}\r\n"};
//     }});
//     winrm.script("Receive", {FakeWinRM::timedOut(), FakeWinRM::timedOut()});
//
// With `resources` set to the bundle's Windows folder, every command whose
// standard input is a script must also be one of the console's runner
// programs: "$requestBase64 = '<base64 of the request's JSON>'", a line feed
// and the runner file's text, with the request the runner expects (for the
// diagnostic runner: the page's modules in order). The program then finds
// the runner's name and the request in the Command.
//
// A step of a script answers one request of its kind in place of the PC's
// own answer; the PC's own state (shells, commands) is not changed by it.

#include "fakes/FakeHttpsServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace ov::test {

class FakeWinRM {
public:
    // A command as the PC started it.
    struct Command {
        QString shellID;
        QString commandID;
        QString executable;
        QString arguments;
        // Standard input, every Send piece decoded and joined.
        QByteArray input;
        bool inputEnded = false;
        // When the arguments are the console's bootstrap: the script it runs,
        // standard input read as base64 of UTF-8 text.
        std::optional<QString> script;
        // When the script is a runner program of `resources`: the runner's
        // file name and its request.
        std::optional<QString> runner;
        std::optional<QJsonObject> request;
    };

    // What a command wrote, as the PC reports it.
    struct Output {
        QByteArray stdoutBytes;
        QByteArray stderrBytes;
        std::optional<qint64> exitCode = 0;
    };

    // One request as the PC understood it.
    struct Request {
        QString name; // "Create", "Command", "Send", "Receive", "Signal", "Delete"
        QString action;
        QString messageID;
        QString operationTimeout;
        std::optional<QString> shellID;
        QList<std::pair<QString, QString>> options;
        // Send: the decoded piece and whether it carried End="true".
        QByteArray piece;
        bool end = false;
        // Signal: its code.
        QString signalCode;
    };

    // What a scripted step sees of the request it answers.
    struct Exchange {
        Request request;
        // The shell and command the request names (empty when none).
        QString shellID;
        QString commandID;
    };
    using Step = std::function<void(const Exchange&, FakeReply&)>;

    struct Options {
        QString path = QStringLiteral("/wsman");
        bool ourClient = true;
        // Runs a command once its input has ended (at its first Receive).
        // Default: no output, exit code 0.
        std::function<Output(const Command&)> program;
        // Output bytes per Stream element and per Receive reply.
        qsizetype bytesPerStream = 8192;
        qsizetype bytesPerReply = 98304;
        // Answer Delete with 200 and an empty body instead of an envelope.
        bool emptyDelete = false;
        // Sees each request once it is handled, before its reply goes out.
        std::function<void(const Request&)> seen;
        // The Windows folder of the bundle whose runner programs the scripts
        // must be (see above); empty: scripts are not looked into.
        QString resources;
    };

    FakeWinRM(FakeHttpsServer& server, Options options);
    FakeWinRM(const FakeWinRM&) = delete;
    FakeWinRM& operator=(const FakeWinRM&) = delete;

    // The route's handler, for a sign-in in front of it (FakeWinRMSignIn's
    // signedInHandler).
    FakeHttpsServer::Handler handler();

    // Steps that answer the next requests of that name, in order.
    void script(const QString& request, QList<Step> steps);

    // The operation-timeout fault with HTTP 500, as recorded; `before` runs first.
    static Step timedOut(std::function<void()> before = {});
    // A ReceiveResponse holding `inner`, where "{command}" stands for the
    // command's identifier and "{command-lower}" for it in lower case.
    static Step receiveReply(QByteArray inner, int status = 200);
    // A whole reply body, where "{relatesTo}" stands for the MessageID.
    static Step raw(int status, QByteArray body);
    // Nothing at all until the client hangs up; `started` runs first.
    static Step stalled(std::function<void()> started = {});

    // The Windows envelope around a reply body.
    static QByteArray envelope(const QString& action, const QString& relatesTo, const QByteArray& body);
    // A SOAP fault with HTTP 500 as Windows sends it.
    static QByteArray fault(const QString& relatesTo, const QByteArray& subcode, const QByteArray& code,
                            const QString& reason, const QString& detail);

    // Reads `command.script` as a runner program of the Windows folder
    // `resources`, sets its runner and request, and returns where it differs
    // from what the console must send.
    static QStringList readRunnerProgram(const QString& resources, Command& command);

    QList<Request> requests() const;
    // The request names in order ("Create", "Command", ...).
    QStringList names() const;
    // Every command started, in order, with what it was sent.
    QList<Command> commands() const;
    // Shells created and not deleted.
    int openShells() const;
    // Where a request differed from what the console's client must send.
    QStringList problems() const;

private:
    struct State;
    static void handle(State& state, const FakeRequest& request, FakeReply& reply);

    std::shared_ptr<State> state_;
};

} // namespace ov::test
