#include "collect/mac/CommandRunner.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;

namespace {

const QString interrupted = QStringLiteral("The diagnostic was interrupted or exceeded its time limit.");

ov::DiagnosticBlock shell(const QString& script, double timeout = 7, int lines = 500, bool ssh = false,
                          std::stop_token stop = {})
{
    return LD::command(QStringLiteral("Tool"), QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, stop,
                       timeout, lines, ssh);
}

struct Case {
    const char* name;
    const char* script;
    int lines;
    bool ssh;
    std::optional<QString> detail;
    std::optional<QString> issue;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// 200,000 bytes of "a", no line feed.
constexpr const char* bigOutput = "head -c 200000 /dev/zero | tr '\\000' a";

class CommandCases : public testing::TestWithParam<Case> {};

TEST_P(CommandCases, DetailAndIssue)
{
    const Case& c = GetParam();
    const ov::DiagnosticBlock block = shell(QString::fromUtf8(c.script), 7, c.lines, c.ssh);
    EXPECT_EQ(block.title, QStringLiteral("Tool"));
    EXPECT_TRUE(block.fields.isEmpty());
    EXPECT_FALSE(block.table.has_value());
    EXPECT_EQ(block.detail, c.detail);
    EXPECT_EQ(block.issue, c.issue);
}

const QString cap = QString(98304, u'a');

INSTANTIATE_TEST_SUITE_P(
    Runner, CommandCases,
    testing::Values(
        // The final line feed makes a third, empty piece: still the notice.
        Case{"TwoLinesWithLinesTwo", "printf 'one\\ntwo\\n'", 2, false, u"one\ntwo"_s,
             u"Showing the first 2 lines or 96 KB."_s},
        Case{"TwoLinesWithLinesThree", "printf 'one\\ntwo\\n'", 3, false, u"one\ntwo"_s, std::nullopt},
        Case{"ManyLinesCut", "printf '1\\n2\\n3\\n4\\n'", 2, false, u"1\n2"_s,
             u"Showing the first 2 lines or 96 KB."_s},
        Case{"LinesZero", "echo hello", 0, false, std::nullopt, u"Showing the first 0 lines or 96 KB."_s},
        Case{"NothingPrinted", "true", 500, false, std::nullopt, std::nullopt},
        Case{"OnlyBlanks", "printf '  \\n\\n\\t\\n'", 500, false, std::nullopt, std::nullopt},
        Case{"ControlCharactersDropped", "printf 'a\\tb\\r\\nc\\000d\\033[0me\\177\\n'", 500, false,
             u"a\tb\ncd[0me\u007f"_s, std::nullopt},
        Case{"InvalidUtf8Replaced", "printf 'x\\377y \\342\\202\\254\\n'", 500, false, u"x\uFFFDy \u20AC"_s,
             std::nullopt},
        Case{"StandardErrorMerged", "echo out; echo err >&2", 500, false, u"out\nerr"_s, std::nullopt},
        Case{"StandardInputIsNull", "cat; echo done", 500, false, u"done"_s, std::nullopt},
        Case{"ExitOne", "echo failed; exit 1", 500, false, u"failed"_s, u"macOS returned status 1."_s},
        Case{"Exit255WithoutSsh", "exit 255", 500, false, std::nullopt, u"macOS returned status 255."_s},
        Case{"SshExit255", "echo 'Permission denied' >&2; exit 255", 500, true, u"Permission denied"_s,
             u"SSH could not connect to the configured Mac."_s},
        Case{"SshOtherStatus", "exit 127", 500, true, std::nullopt, u"macOS returned status 127."_s},
        Case{"EndedBySignal", "echo going; kill -TERM $$", 500, false, u"going"_s, interrupted}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CommandTest, OutputCutAtTheByteCapWithTheNotice)
{
    const ov::DiagnosticBlock block = shell(QString::fromUtf8(bigOutput), 7, 500);
    EXPECT_EQ(block.detail, cap);
    EXPECT_EQ(block.issue, u"Showing the first 500 lines or 96 KB."_s);
}

TEST(CommandTest, OutputOfExactlyTheCapIsNotCut)
{
    const ov::DiagnosticBlock block = shell(u"head -c 98304 /dev/zero | tr '\\000' a"_s);
    EXPECT_EQ(block.detail, cap);
    EXPECT_EQ(block.issue, std::nullopt);
}

TEST(CommandTest, ManyLinesBeyondTheCapKeepTheLineLimit)
{
    // 400,000 bytes in 100,000 lines: the pipe is drained to its end and the
    // retained bytes are cut to the first lines.
    const ov::DiagnosticBlock block = shell(u"seq 100000 199999"_s, 7, 3);
    EXPECT_EQ(block.detail, u"100000\n100001\n100002"_s);
    EXPECT_EQ(block.issue, u"Showing the first 3 lines or 96 KB."_s);
}

TEST(CommandTest, NonZeroExitBeyondTheCapGivesTheStatus)
{
    const ov::DiagnosticBlock block = shell(QString::fromUtf8(bigOutput) + u"; exit 3"_s);
    EXPECT_EQ(block.detail, cap);
    EXPECT_EQ(block.issue, u"macOS returned status 3."_s);
}

TEST(CommandTest, MultibyteCharacterCutByTheCapIsReplaced)
{
    // 98,303 bytes of "a", then a three-byte euro sign cut after its first byte.
    const ov::DiagnosticBlock block =
        shell(u"head -c 98303 /dev/zero | tr '\\000' a; printf '\\342\\202\\254'"_s);
    EXPECT_EQ(block.detail, QString(98303, u'a') + QChar(0xFFFD));
    EXPECT_EQ(block.issue, u"Showing the first 500 lines or 96 KB."_s);
}

TEST(CommandTest, MissingOrNonExecutableProgramGivesTheLaunchError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(u"plain"_s);
    ov::test::writeFile(plain, "#!/bin/sh\necho ran\n", 0644);

    const ov::DiagnosticBlock missing =
        LD::command(u"Tool"_s, dir.filePath(u"missing"_s), {}, {});
    EXPECT_EQ(missing.issue, u"No such file or directory"_s);
    EXPECT_EQ(missing.detail, std::nullopt);

    const ov::DiagnosticBlock refused = LD::command(u"Tool"_s, plain, {}, {});
    EXPECT_EQ(refused.issue, u"Permission denied"_s);
    EXPECT_EQ(refused.detail, std::nullopt);
}

TEST(CommandTest, ArgumentsPassAsTheyStand)
{
    // No shell between us and the program: quotes, blanks and $ stay literal.
    const ov::DiagnosticBlock block = LD::command(
        u"Tool"_s, u"/usr/bin/printf"_s, {u"[%s]\\n"_s, u"a b"_s, u"'$HOME'"_s, u"*"_s, u"é"_s}, {});
    EXPECT_EQ(block.detail, u"[a b]\n['$HOME']\n[*]\n[é]"_s);
    EXPECT_EQ(block.issue, std::nullopt);
}

TEST(CommandTest, ArgumentWithNulIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(u"ran"_s);
    const ov::DiagnosticBlock block =
        LD::command(u"Tool"_s, u"/usr/bin/touch"_s, {marker + QChar(u'\0') + u"-x"_s}, {});
    EXPECT_EQ(block.issue, u"The command holds a NUL character and was not started."_s);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(CommandTest, ExactEnvironment)
{
    qputenv("SSH_AUTH_SOCK", "/tmp/agent.sock");
    qputenv("HOME", "/home/someone");
    const QString fixed = u"PATH=/usr/bin:/bin:/usr/sbin:/sbin\nLANG=C\nLC_ALL=C"_s;

    EXPECT_EQ(LD::command(u"Env"_s, u"/usr/bin/env"_s, {}, {}).detail, fixed);
    EXPECT_EQ(LD::command(u"Env"_s, u"/usr/bin/env"_s, {}, {}, 7, 500, true).detail,
              fixed + u"\nSSH_AUTH_SOCK=/tmp/agent.sock"_s);

    qunsetenv("SSH_AUTH_SOCK");
    EXPECT_EQ(LD::command(u"Env"_s, u"/usr/bin/env"_s, {}, {}, 7, 500, true).detail, fixed);
}

TEST(CommandTest, CancelledBeforeTheStartRunsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(u"ran"_s);
    std::stop_source source;
    source.request_stop();
    const ov::DiagnosticBlock block = LD::command(u"Tool"_s, u"/usr/bin/touch"_s, {marker}, source.get_token());
    EXPECT_EQ(block.title, u"Tool"_s);
    EXPECT_EQ(block.issue, u"Scan cancelled."_s);
    EXPECT_EQ(block.detail, std::nullopt);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(CommandTest, TimeLimitKillsASilentSleeper)
{
    const auto start = std::chrono::steady_clock::now();
    const ov::DiagnosticBlock block = shell(u"echo before; exec sleep 30"_s, 0.3);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(block.issue, interrupted);
    EXPECT_EQ(block.detail, u"before"_s);
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 1300ms);
}

TEST(CommandTest, GrandchildHoldingThePipeEndsWithinTheLimitPlusOneSecond)
{
    const auto start = std::chrono::steady_clock::now();
    const ov::DiagnosticBlock block = shell(u"echo started; sleep 30 & sleep 30"_s, 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(block.issue, interrupted);
    EXPECT_EQ(block.detail, u"started"_s);
    EXPECT_LT(elapsed, 1800ms);
}

TEST(CommandTest, CancellingASilentChildReturnsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(u"ready"_s));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    std::stop_source source;
    ov::DiagnosticBlock block;
    std::chrono::steady_clock::time_point returned;
    // The fifo is the script's $0.
    std::jthread worker([&] {
        block = LD::command(u"Tool"_s, u"/bin/sh"_s,
                            {u"-c"_s, u"printf ready > \"$0\"; exec sleep 30"_s, QFile::decodeName(fifo)},
                            source.get_token(), 60);
        returned = std::chrono::steady_clock::now();
    });
    // Opening the fifo waits for the child to open it: once the word has
    // arrived, the child surely runs.
    const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char word[16] = {};
    ASSERT_EQ(::read(fd, word, sizeof word), 5);
    ::close(fd);

    const auto cancelledAt = std::chrono::steady_clock::now();
    source.request_stop();
    worker.join();
    EXPECT_LT(returned - cancelledAt, 200ms);
    EXPECT_EQ(block.issue, interrupted);
    EXPECT_EQ(block.detail, std::nullopt);
}

} // namespace
