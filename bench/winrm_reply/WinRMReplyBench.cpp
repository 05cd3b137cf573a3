// Reading speed of the WS-Management reply reader on a Receive reply just
// under its 1 MiB cap: 102 output streams of base64 text, as a remote shell
// sends while a program prints a lot.
//
//   winrm_reply_bench                       run the benchmark
//   winrm_reply_bench --write-reply F       write the generated reply to F
//   winrm_reply_bench --time F N            parse F N times, print the best time in seconds
//
// compare.py sets the figures beside Python's ElementTree, in alternation.

#include "collect/windows/WinRMXML.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Base64 turns the 7,600-byte chunk into 10,136 characters, because a last group with one byte is
// padded to four. Each stream element adds 88 characters of markup, so 102 of them take 1,042,848
// bytes. The envelope still fits below 1,048,576, but a 103rd stream would not.
QByteArray generatedReply()
{
    QByteArray body =
        "<s:Envelope xml:lang=\"en-US\" xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:w=\"http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd\" "
        "xmlns:rsp=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell\" "
        "xmlns:p=\"http://schemas.microsoft.com/wbem/wsman/1/wsman.xsd\"><s:Header>"
        "<a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:To>"
        "<a:Action>http://schemas.microsoft.com/wbem/wsman/1/windows/shell/ReceiveResponse</a:Action>"
        "<a:MessageID>uuid:6E0C9B5A-4B2E-4C55-9D6B-2C7C4F1E9A10</a:MessageID>"
        "<a:RelatesTo>uuid:0F1A2B3C-4D5E-4F60-8172-8394A5B6C7D8</a:RelatesTo>"
        "</s:Header><s:Body><rsp:ReceiveResponse>";
    const QByteArray command = "1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0";
    QByteArray chunk;
    // Tests the size before each append, so the chunk ends at or past 7,600 bytes and the left()
    // below cuts it to exactly that, in the middle of a line if need be.
    for (int i = 0; chunk.size() < 7'600; ++i)
        chunk += "Line " + QByteArray::number(i) + " of the program's output, with some padding text.\r\n";
    const QByteArray base64 = chunk.left(7'600).toBase64();
    for (int i = 0; i < 102; ++i) {
        // Indexes 9, 19 and so on up to 99 become stderr, which gives 10 stderr and 92 stdout
        // streams.
        body += "<rsp:Stream Name=\"" + QByteArray(i % 10 == 9 ? "stderr" : "stdout") + "\" CommandId=\"" + command
            + "\">" + base64 + "</rsp:Stream>";
    }
    body += "<rsp:CommandState CommandId=\"" + command
        + "\" State=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell/CommandState/Running\"/>"
          "</rsp:ReceiveResponse></s:Body></s:Envelope>";
    return body;
}

const QByteArray& reply()
{
    // Built on first use and kept for the whole process, so building the text costs nothing in
    // later calls.
    static const QByteArray bytes = generatedReply();
    return bytes;
}

void BM_WinRMReceiveReply(benchmark::State& state)
{
    // Fetched before the loop so that generating the reply stays outside the measured time.
    const QByteArray& bytes = reply();
    for (auto _ : state) {
        const ov::WinRMXML parsed = ov::WinRMXML::parse(bytes);
        benchmark::DoNotOptimize(parsed.streams().size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_WinRMReceiveReply)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-reply") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        // A short write counts as a failure too, as the reply is only useful whole.
        if (!file.open(QIODevice::WriteOnly) || file.write(reply()) != reply().size())
            return 1;
        std::printf("bytes %lld streams %lld\n", static_cast<long long>(reply().size()),
                    static_cast<long long>(ov::WinRMXML::parse(reply()).streams().size()));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--time") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        // The whole file is in memory before the clock starts, so disk time is not part of the
        // figure.
        const QByteArray bytes = file.readAll();
        double best = 1e9;
        for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) {
            // The end time is taken while the parsed reply still exists, so its destruction is not
            // counted here, unlike in the benchmark loop above. The smallest time is kept because
            // other load on the machine can only make a run slower.
            const auto start = std::chrono::steady_clock::now();
            const ov::WinRMXML parsed = ov::WinRMXML::parse(bytes);
            benchmark::DoNotOptimize(parsed.streams().size());
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%.9f\n", best);
        return 0;
    }
    // Any other arguments, such as the library's own flags, are handed to Google Benchmark.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
