/*
 * Starts real processes through ov::runProcess and checks how they ended, what output came back
 * and how long the call took. Most tests describe the child as a small shell script, and those
 * that leave a grandchild behind have it print its process id, so the test can wait for it or kill
 * it afterwards. Such a test has to become the reaper of orphans before it starts the child. The
 * time bounds are part of the checks: they tell a prompt end from one that waited on a pipe.
 */
#include "platform/ProcessRunner.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using ov::ProcessRequest;
using ov::ProcessResult;

namespace {

// Arguments added after the script reach it as $0, $1 and so on. PATH is the one variable set
// here, and the default limit lies well under the 30 seconds the scripts sleep.
ProcessRequest shell(const QString& script, std::chrono::duration<double> limit = 7s)
{
    ProcessRequest request;
    request.executable = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    request.environment = {"PATH=/usr/bin:/bin"};
    request.timeLimit = limit;
    return request;
}

// Orphans of the test's children become ours, so the test can see how they
// ended instead of guessing.
void adoptOrphans()
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

// Blocks until pid ends and reaps it. It works for a grandchild only after adoptOrphans(), since
// waitpid fails for a process that is not a child of the caller.
int waitFor(pid_t pid)
{
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
}

TEST(ProcessRunnerTest, TimeLimitKillsTheWholeGroup)
{
    adoptOrphans();
    const auto start = std::chrono::steady_clock::now();
    // The script prints the id of the background sleep and then turns into a sleep itself, so two
    // processes in the group hold the pipe.
    const ProcessResult result = ov::runProcess(shell(u"sleep 30 & echo $!; exec sleep 30"_s, 300ms), {});
    // The bound is the 300 ms limit plus one second: had the grandchild survived with the pipe
    // open, the extra second of reading would have broken it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1300ms);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, ProcessResult::Status::signalled);
    EXPECT_EQ(result.signal, SIGKILL);

    const pid_t grandchild = result.output.trimmed().toInt();
    ASSERT_GT(grandchild, 0);
    const int status = waitFor(grandchild);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(ProcessRunnerTest, PipeHeldByAnEscapedGrandchildIsReadForOneSecondAfterTheExit)
{
    adoptOrphans();
    const auto start = std::chrono::steady_clock::now();
    // The grandchild leaves the group, so no group kill reaches it; it keeps
    // the pipe open long after the child has exited.
    const ProcessResult result =
        ov::runProcess(shell(u"setsid sh -c 'echo $$; exec sleep 30' & exit 0"_s), {});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // One second is the time allowed for the open pipe after the exit. Using it up does not count
    // as a timeout, as the checks below show.
    EXPECT_GE(elapsed, 1s);
    EXPECT_LT(elapsed, 1800ms);
    EXPECT_EQ(result.status, ProcessResult::Status::exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.timedOut);

    // The inner shell prints its own id and exec keeps that id, so this is the sleeping process.
    // It is killed here so that it does not outlive the test.
    const pid_t escaped = result.output.trimmed().toInt();
    ASSERT_GT(escaped, 0);
    ::kill(escaped, SIGKILL);
    waitFor(escaped);
}

TEST(ProcessRunnerTest, ChildThatClosedItsOutputIsStillKilledAtTheLimit)
{
    const auto start = std::chrono::steady_clock::now();
    // Closing both outputs ends the pipe right after "bye", so the end of output must not be taken
    // for the end of the child.
    const ProcessResult result = ov::runProcess(shell(u"echo bye; exec >&- 2>&- sleep 30"_s, 300ms), {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1300ms);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, ProcessResult::Status::signalled);
    EXPECT_EQ(result.output, "bye\n");
}

TEST(ProcessRunnerTest, ChildSeesOnlyItsThreeStandardDescriptors)
{
    // A descriptor of ours without close-on-exec must not reach the child
    // either; runs on several threads at once must not see each other's pipes.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    ProcessRequest request;
    request.executable = QStringLiteral("/usr/bin/ls");
    request.arguments = {QStringLiteral("/proc/self/fd")};

    // Sized in advance, so no thread moves the vector. Thread t writes elements t * 10 to t * 10 +
    // 9, which needs no lock.
    std::vector<QByteArray> outputs(6 * 10);
    {
        // The threads join at the end of this block, before stray is closed and the outputs are
        // read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 10; ++i)
                    outputs[t * 10 + i] = ov::runProcess(request, {}).output;
            });
        }
    }
    ::close(stray);
    // 3 is the folder that ls itself opened.
    for (const QByteArray& output : outputs)
        EXPECT_EQ(output, "0\n1\n2\n3\n");
}

TEST(ProcessRunnerTest, ChildStartsWithDefaultSignalsAndNoMask)
{
    // An ignored signal and a blocked one both pass through exec, so the child would inherit these
    // two settings unless the runner resets them.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);

    const ProcessResult result =
        ov::runProcess(shell(u"grep -E '^Sig(Ign|Blk)' /proc/self/status"_s), {});

    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGPIPE, previous);
    // Signals 1 to 31 only: the C library itself keeps its two internal
    // signals (32, 33) ignored across posix_spawn.
    const QList<QByteArray> lines = result.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    for (const QByteArray& line : lines) {
        bool ok = false;
        // The value after the tab is a hexadecimal mask in which signal n is bit n - 1.
        const qulonglong bits = line.mid(line.indexOf('\t') + 1).toULongLong(&ok, 16);
        EXPECT_TRUE(ok) << line.toStdString();
        EXPECT_EQ(bits & 0x7fffffffULL, 0u) << line.toStdString();
    }
}

TEST(ProcessRunnerTest, OutputBeyondTheCapIsDrainedAndDropped)
{
    // A reader that stopped at the cap would leave head blocked on a full pipe until the time
    // limit, and the child would not exit with code 0.
    ProcessRequest request = shell(u"head -c 1000000 /dev/zero; echo end >&2"_s);
    request.outputCap = 10;
    const ProcessResult result = ov::runProcess(request, {});
    EXPECT_EQ(result.status, ProcessResult::Status::exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.outputCut);
    EXPECT_EQ(result.output, QByteArray(10, '\0'));
}

TEST(ProcessRunnerTest, StopAfterTheOutputClosedStillEndsTheChild)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(u"ready"_s));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    std::stop_source source;
    ProcessResult result;
    std::chrono::steady_clock::time_point returned;
    // The long limit leaves the stop request as the one thing that can end the child in time. The
    // FIFO path added below becomes $0.
    ProcessRequest request = shell(u"exec >&- 2>&-; printf ready > \"$0\"; exec sleep 30"_s, 60s);
    request.arguments << QFile::decodeName(fifo);
    std::jthread worker([&] {
        result = ov::runProcess(request, source.get_token());
        returned = std::chrono::steady_clock::now();
    });
    // The child holds no pipe end any more once it has written here.
    const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char word[16] = {};
    // Opening the FIFO waited for the writer, so these five bytes, "ready", prove that the script
    // is past closing its outputs.
    ASSERT_EQ(::read(fd, word, sizeof word), 5);
    ::close(fd);

    const auto stoppedAt = std::chrono::steady_clock::now();
    source.request_stop();
    worker.join();
    // The worker takes this time itself, and join() makes it and the result readable here without
    // a race.
    EXPECT_LT(returned - stoppedAt, 200ms);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.status, ProcessResult::Status::signalled);
    EXPECT_EQ(result.signal, SIGKILL);
}

} // namespace
