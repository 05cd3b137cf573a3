// One run of the process runner against a bare posix_spawn + waitpid of the
// same program: the runner's pipe, group, time limit and cancellation should
// cost little beside the spawn itself.

#include "collect/mac/CommandRunner.h"
#include "platform/ProcessRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 96 KB of text in lines of 64 bytes.
const QString& textFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("96k.txt"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        const QByteArray line = QByteArray(63, 'x') + '\n';
        for (int i = 0; i < 96 * 1024 / 64; ++i)
            file.write(line);
        return p;
    }();
    return path;
}

const QByteArrayList environment{"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C", "LC_ALL=C"};

// The floor: spawn, output to /dev/null, wait.
void bareSpawn(benchmark::State& state, const QStringList& command)
{
    std::vector<QByteArray> storage;
    for (const QString& part : command)
        storage.push_back(QFile::encodeName(part));
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage(environment.begin(), environment.end());
    std::vector<char*> envp;
    for (QByteArray& s : envStorage)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void runner(benchmark::State& state, const QStringList& command)
{
    ov::ProcessRequest request;
    request.executable = command.first();
    request.arguments = command.mid(1);
    request.environment = environment;
    for (auto _ : state) {
        const ov::ProcessResult result = ov::runProcess(request, {});
        benchmark::DoNotOptimize(result.output.size());
    }
}

void BM_BareSpawnTrue(benchmark::State& state)
{
    bareSpawn(state, {QStringLiteral("/bin/true")});
}
void BM_RunnerTrue(benchmark::State& state)
{
    runner(state, {QStringLiteral("/bin/true")});
}
void BM_BareSpawn96K(benchmark::State& state)
{
    bareSpawn(state, {QStringLiteral("/bin/cat"), textFile()});
}
void BM_Runner96K(benchmark::State& state)
{
    runner(state, {QStringLiteral("/bin/cat"), textFile()});
}
// The whole tool command: the run plus decoding, cleaning and the line cut.
void BM_Command96K(benchmark::State& state)
{
    for (auto _ : state) {
        const ov::DiagnosticBlock block =
            ov::LocalDiagnostics::command(QStringLiteral("Text"), QStringLiteral("/bin/cat"), {textFile()}, {});
        benchmark::DoNotOptimize(block.detail);
    }
}

BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunnerTrue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSpawn96K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Runner96K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Command96K)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
