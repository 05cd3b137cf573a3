// A scan of the twelve Windows pages over WinRM HTTPS against the fake PC,
// beside python3-winrm running twelve commands against the same endpoint,
// which answers both with the same recorded payloads.
//
//   windows_scan_bench      both benchmarks; BM_PythonWinRM is skipped
//                           without python3-winrm

#include "collect/mac/ScanOptions.h"
#include "collect/windows/DirectWinRM.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "collect_windows/Gzip.h"
#include "fakes/FakeHttpsServer.h"
#include "fakes/FakeWinRM.h"
#include "fakes/FakeWinRMSignIn.h"
#include "fakes/TestPki.h"
#include "platform/Bundle.h"
#include "platform/ProcessRunner.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

using namespace ov;
using namespace ov::test;

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A process list of `copies` recorded Process objects, renumbered so every
// RefId stays unique.
QByteArray processList(int copies)
{
    const QByteArray recorded = readFile(QStringLiteral(ORVANE_BENCH_FIXTURES "/clixml/process-cmd.1.xml"));
    // The space matters: "<Obj " does not match the enclosing "<Objs " element. From here up to
    // the last closing tag lies the content to be repeated, without its wrapper.
    const qsizetype start = recorded.indexOf("<Obj ");
    const qsizetype end = recorded.lastIndexOf("</Objs>");
    const QString object = QString::fromUtf8(recorded.mid(start, end - start));
    static const QRegularExpression refId(QStringLiteral("RefId=\"([0-9]+)\""));
    QByteArray list;
    for (int copy = 0; copy < copies; ++copy) {
        QString renumbered;
        qsizetype at = 0;
        // The text is rebuilt from the pieces between matches, with `at` marking the end of the
        // last one, since replacing in place would shift the positions of later matches.
        for (const QRegularExpressionMatch& match : refId.globalMatch(object)) {
            renumbered += object.mid(at, match.capturedStart() - at);
            // The offset of 10 keeps clear of RefIds 0 and 1 in the wrapper below, and each copy
            // moves on by three: a recorded 2 becomes 12 in copy 0 and 15 in copy 1. This stays
            // unique as long as the recorded numbers span no more than three consecutive values.
            // References are shifted like the definitions, so they still point within their own
            // copy.
            renumbered += QStringLiteral("RefId=\"%1\"").arg(10 + 3 * copy + match.captured(1).toInt());
            at = match.capturedEnd();
        }
        // What follows the last match, which the loop does not copy.
        renumbered += object.mid(at);
        list += renumbered.toUtf8();
    }
    return "<Objs Version=\"1.1.0.1\" xmlns=\"http://schemas.microsoft.com/powershell/2004/04\"><Obj RefId=\"0\">"
           "<TN RefId=\"0\"><T>System.Management.Automation.PSCustomObject</T></TN><MS>"
           "<S N=\"ComputerName\">PC-0001</S><Obj N=\"Processes\" RefId=\"1\"><TN RefId=\"1\"><T>System.Object[]</T>"
           "</TN><LST>"
        + list + "</LST></Obj></MS></Obj></Objs>";
}

// The result lines of the twelve pages, in page order: the software and log
// pages are the large ones, the dashboard the smallest.
const QList<QByteArray>& resultLines()
{
    // Compressed once and kept, because the fake PC answers each command from this list and would
    // otherwise spend the measured time on gzip.
    static const QList<QByteArray> lines = [] {
        QList<QByteArray> out;
        for (const DiagnosticPage page : DiagnosticPage::allCases()) {
            const int copies = page == DiagnosticPage::software ? 600
                               : page == DiagnosticPage::logs    ? 400
                               : page == DiagnosticPage::dashboard ? 10
                                                                   : 40;
            // One result line as the client expects it: a marker, then JSON with the gzip data in
            // Base64. BM_PayloadBlocks cuts this line at fixed positions, so a change to the text
            // around the payload must be made there too.
            out.append("OV_DIAGNOSTIC {\"payload\":\"" + gzip(processList(copies)).toBase64() + "\"}\r\n");
        }
        return out;
    }();
    return lines;
}

// The fake PC behind a Basic sign-in, the bundle's programs, and the account.
class Endpoint {
public:
    Endpoint()
        : winrm_(server_, {.ourClient = false,
                           .program = [this](const FakeWinRM::Command&) {
                               // The reply depends on the order of commands and not on their
                               // content: command 0 gets the first page, command 12 the first
                               // again. Clients must therefore run the pages in order, twelve per
                               // scan, or later scans receive the wrong page's payload.
                               const int page = commands_++ % 12;
                               return FakeWinRM::Output{.stdoutBytes = "WARNING: loading\r\n" + resultLines()[page]};
                           },
                           .bytesPerStream = 196608,
                           .bytesPerReply = 589824}),
          signIn_(server_, {.offered = {"Basic realm=\"WSMAN\""},
                            .basicAccount = "alice:Winter-2024",
                            .signedInHandler = winrm_.handler()})
    {
        const QString windows = dir_.filePath(QStringLiteral("OrvaneConsole.app/Contents/Resources/Windows"));
        QDir().mkpath(windows);
        for (const char* name : {"DirectDiagnostics.ps1", "Core.psm1", "TargetCollector.psm1", "StorageCollector.psm1",
                                 "NetworkCollector.psm1", "IdentityCollector.psm1", "CertificateCollector.psm1",
                                 "EventLogCollector.psm1", "HardwareCollector.psm1", "SoftwareCollector.psm1",
                                 "NetworkResourceCollector.psm1", "UserProfileCollector.psm1",
                                 "PerformanceCollector.psm1", "WindowsHealthCollector.psm1"}) {
            // Each program is a comment line of 6,000 characters and an empty function, which
            // gives the upload a realistic size while nothing needs to run it.
            QFile file(windows + u'/' + QLatin1StringView(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(6000, '#') + "\nfunction Get-Collected { }\n");
        }
        // The path lies in dir_, so it is valid while this object lives. The result lines are
        // built here as well, so that the first timed scan does not pay for them.
        Bundle::setMainForTesting(dir_.filePath(QStringLiteral("OrvaneConsole.app")));
        (void)resultLines();
    }

    quint16 port() const { return server_.port(); }
    qsizetype requests() const { return server_.requests().size(); }
    int connections() const { return server_.connectionCount(); }
    QString url() const { return server_.url(QStringLiteral("/wsman")).toString(); }

private:
    // Members are constructed in the order of declaration, and that order matters: winrm_ is given
    // server_, and signIn_ is given both server_ and the handler of winrm_.
    QTemporaryDir dir_;
    // Counts the commands of all benchmarks together; atomic, so the count holds whichever thread
    // serves a request.
    std::atomic<int> commands_ = 0;
    FakeHttpsServer server_;
    FakeWinRM winrm_;
    FakeWinRMSignIn signIn_;
};

Endpoint& endpoint()
{
    // Allocated and not deleted, so the server is not torn down during static destruction at exit.
    // All benchmarks share this one endpoint.
    static Endpoint* shared = new Endpoint;
    return *shared;
}

void BM_ConsoleScan(benchmark::State& state)
{
    Endpoint& pc = endpoint();
    const ScanOptions options;
    qsizetype blocks = 0;
    // The endpoint is shared and its totals keep growing, so the counters below use the difference
    // from here, divided by the iterations: 240 further requests in 10 scans are reported as 24.
    const qsizetype before = pc.requests();
    const int connectionsBefore = pc.connections();
    for (auto _ : state) {
        // As a probe leaves it: one client for the scan's twelve pages.
        const DirectWinRM client(WinRMTarget(QStringLiteral("127.0.0.1"), pc.port()),
                                 WinRMAuthentication::windows(QStringLiteral("alice"), QStringLiteral("Winter-2024")),
                                 HttpsConfiguration{TestPki::shared().caFile()});
        // Runs in the order of allCases(), which is the order in which the fake PC hands out its
        // replies.
        for (const DiagnosticPage page : DiagnosticPage::allCases())
            blocks += client.read(page, options.windowsLogHours, options.windowsParameters(page)).blocks.size();
    }
    benchmark::DoNotOptimize(blocks);
    state.counters["requests"] = double(pc.requests() - before) / double(state.iterations());
    state.counters["connections"] = double(pc.connections() - connectionsBefore) / double(state.iterations());
}
// Wall-clock time, because a scan largely consists of waiting for replies, which the CPU time of
// this thread would not show.
BENCHMARK(BM_ConsoleScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same twelve shells with programs of the same size, without reading the
// payloads: the transport alone, as python3-winrm measures it.
void BM_ConsoleTransport(benchmark::State& state)
{
    Endpoint& pc = endpoint();
    // 30,000 bytes become 40,000 characters of Base64, four for every three bytes.
    const QByteArray program = QByteArray(30000, 'x').toBase64();
    qsizetype received = 0;
    for (auto _ : state) {
        // A new client in each iteration, as in BM_ConsoleScan, so connecting and signing in are
        // part of both figures.
        const DirectWinRM client(WinRMTarget(QStringLiteral("127.0.0.1"), pc.port()),
                                 WinRMAuthentication::windows(QStringLiteral("alice"), QStringLiteral("Winter-2024")),
                                 HttpsConfiguration{TestPki::shared().caFile()});
        for (int page = 0; page < 12; ++page)
            received += client.run(program, QStringLiteral("OV_DIAGNOSTIC "), std::chrono::seconds(300), {}).size();
    }
    benchmark::DoNotOptimize(received);
}
BENCHMARK(BM_ConsoleTransport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// What the scan adds to the transport: reading the twelve payloads into blocks.
void BM_PayloadBlocks(benchmark::State& state)
{
    QList<QByteArray> payloads;
    // The 26 characters in front are the marker with its space (14) and {"payload":" (12); the 4
    // at the end are the closing quote, the brace and the line break. What remains is pure Base64,
    // decoded here before timing starts.
    for (const QByteArray& line : resultLines())
        payloads.append(QByteArray::fromBase64(line.mid(26, line.size() - 26 - 4)));
    qsizetype blocks = 0;
    // No endpoint takes part. Payload and page share an index because resultLines() is built in
    // the order of allCases().
    for (auto _ : state)
        for (int page = 0; page < 12; ++page)
            blocks += WindowsDiagnosticPayload::blocks(payloads[page], DiagnosticPage::allCases()[page]).size();
    benchmark::DoNotOptimize(blocks);
}
BENCHMARK(BM_PayloadBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PythonWinRM(benchmark::State& state)
{
    Endpoint& pc = endpoint();
    const QTemporaryDir home;
    const qsizetype before = pc.requests();
    const int connectionsBefore = pc.connections();
    for (auto _ : state) {
        ProcessRequest request;
        request.executable = QStringLiteral("/usr/bin/python3");
        request.arguments = {QStringLiteral(ORVANE_BENCH_PYTHON_SCAN), pc.url(), TestPki::shared().caFile(),
                             QStringLiteral("alice"), QStringLiteral("Winter-2024")};
        // The environment is written out in full, so the result does not hang on the user's
        // settings: an empty temporary home, a fixed locale and no proxy for the loopback address,
        // with the variable in both spellings because programs differ in which one they read.
        request.environment = {"PATH=/usr/bin:/bin", "HOME=" + home.path().toUtf8(), "LANG=C.UTF-8",
                               "PYTHONDONTWRITEBYTECODE=1", "NO_PROXY=127.0.0.1", "no_proxy=127.0.0.1"};
        request.timeLimit = std::chrono::seconds(300);
        const ProcessResult result = runProcess(request, {});
        bool parsed = false;
        // The script prints its own measured seconds as the first word of its output; value(0)
        // yields an empty array if there is none, and the conversion then reports failure.
        const double seconds = result.output.split(' ').value(0).toDouble(&parsed);
        // A normal exit, code 0 and a readable number are all required. Otherwise the benchmark is
        // skipped with the start of the output as the reason, and the others still run.
        if (result.status != ProcessResult::Status::exited || result.exitCode != 0 || !parsed) {
            state.SkipWithError(("python3-winrm did not run: " + result.output.left(300)).constData());
            return;
        }
        // The script's figure is used instead of the life of the process, so launching it from
        // here is not counted.
        state.SetIterationTime(seconds);
    }
    state.counters["requests"] = double(pc.requests() - before) / double(state.iterations());
    state.counters["connections"] = double(pc.connections() - connectionsBefore) / double(state.iterations());
}
// Manual time makes the library use the value passed to SetIterationTime, also when it decides how
// many iterations fill the two seconds.
BENCHMARK(BM_PythonWinRM)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

// Supplies a plain main(); unlike the JSON and payload benchmarks, this one has no command-line
// modes of its own.
BENCHMARK_MAIN();
