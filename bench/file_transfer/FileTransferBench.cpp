// The copy of a tree of 2,000 small files and one 512 MiB file into a local
// folder, beside `cp -a` of the same tree. Run from a Release build; the
// destination lies on the same file system as the source (the build folder's
// temporary area).
#include "platform/ProcessRunner.h"
#include "support/model/SupportFileTransfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct Tree {
    QTemporaryDir root;
    QString source;
    QString destination;

    Tree()
    {
        source = root.path() + QStringLiteral("/Payload");
        destination = root.path() + QStringLiteral("/out");
        QDir().mkpath(destination);
        for (int folder = 0; folder < 20; ++folder) {
            const QString path = source + QStringLiteral("/folder%1").arg(folder);
            QDir().mkpath(path);
            for (int file = 0; file < 100; ++file) {
                QFile out(path + QStringLiteral("/file%1.txt").arg(file));
                out.open(QIODevice::WriteOnly);
                out.write(QByteArray(1000 + file * 37, char('a' + file % 26)));
            }
        }
        QFile big(source + QStringLiteral("/large.bin"));
        big.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = char((i * 131) & 0xff);
        for (int i = 0; i < 512; ++i)
            big.write(chunk);
    }
};

Tree& tree()
{
    static Tree instance;
    return instance;
}

void clearDestination()
{
    QDir(tree().destination + QStringLiteral("/Payload")).removeRecursively();
}

void BM_SupportFileTransferCopy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearDestination();
        state.ResumeTiming();
        const auto receipt = ov::SupportFileTransfer::copy(tree().source, tree().destination);
        benchmark::DoNotOptimize(receipt);
    }
    clearDestination();
}

void BM_CpArchive(benchmark::State& state)
{
    ov::ProcessRequest request;
    request.executable = QStringLiteral("/bin/cp");
    request.arguments = {QStringLiteral("-a"), tree().source, tree().destination + QLatin1Char('/')};
    request.environment = {"PATH=/usr/bin:/bin", "LANG=C"};
    request.timeLimit = std::chrono::minutes(5);
    for (auto _ : state) {
        state.PauseTiming();
        clearDestination();
        state.ResumeTiming();
        const ov::ProcessResult result = ov::runProcess(request, {});
        if (result.status != ov::ProcessResult::Status::exited || result.exitCode != 0)
            state.SkipWithError("cp -a failed");
    }
    clearDestination();
}

BENCHMARK(BM_SupportFileTransferCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CpArchive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
