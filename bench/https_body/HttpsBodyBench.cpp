// Receiving a 2 MB body into memory over HTTPS on loopback.
//
//   https_body_bench --serve             serve the body; print "<url> <ca file>", run until stdin closes
//   https_body_bench --fetch URL CA      fetch the body into memory (once to start the libraries, then
//                                        once on a new connection); print the bytes received, the
//                                        seconds of the second exchange and its page faults
//   https_body_bench                     the same fetch as a Google Benchmark against a server of its own
//
// compare.py times --fetch beside the curl command line, in alternation.

#include "fakes/FakeHttpsServer.h"
#include "fakes/TestPki.h"
#include "platform/HttpsClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/resource.h>

namespace {

constexpr qsizetype kBodySize = 2'000'000;

const QByteArray& body()
{
    static const QByteArray bytes = [] {
        QByteArray b(kBodySize, Qt::Uninitialized);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char('a' + (i * 7) % 26);
        return b;
    }();
    return bytes;
}

void serveBody(ov::test::FakeHttpsServer& server)
{
    server.on("GET", QStringLiteral("/body"),
              [](const ov::test::FakeRequest&, ov::test::FakeReply& reply) { reply.send(200, body()); });
}

qsizetype fetch(const QUrl& url, const QString& caFile)
{
    ov::HttpsRequest request;
    request.url = url;
    request.limits = {std::chrono::seconds(30), std::chrono::seconds(60), 4 * kBodySize};
    const ov::HttpsResponse response = ov::HttpsClient(ov::HttpsConfiguration{caFile}).send(request, {});
    return response.body.size();
}

void BM_HttpsBody(benchmark::State& state)
{
    ov::test::FakeHttpsServer server;
    serveBody(server);
    const QUrl url = server.url(QStringLiteral("/body"));
    for (auto _ : state)
        benchmark::DoNotOptimize(fetch(url, ov::test::TestPki::shared().caFile()));
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_HttpsBody)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) {
        ov::test::FakeHttpsServer server;
        serveBody(server);
        std::printf("%s %s\n", server.url(QStringLiteral("/body")).toEncoded().constData(),
                    ov::test::TestPki::shared().caFile().toLocal8Bit().constData());
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0) {
        const QUrl url(QString::fromLocal8Bit(argv[2]));
        const QString caFile = QString::fromLocal8Bit(argv[3]);
        // The transport and TLS libraries start once per process, outside
        // the exchange, as the command line's own figure leaves them out.
        (void)fetch(url, caFile);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        const qsizetype size = fetch(url, caFile);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        std::printf("%lld %.6f %ld\n", static_cast<long long>(size), seconds, after.ru_minflt - before.ru_minflt);
        return size == kBodySize ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
