/*
 * Drives the scheduled-tasks operation through real child processes, with the bundled script
 * replaced by small shell programs. A test first installs a TaskBundle, then calls the target's
 * apply or LD::scheduledTasks, and compares the parsed snapshot or the failure text. Command
 * observers record how the process was started, which separates what was launched from what was
 * read back. The main bundle is process-wide state, so an override must be undone before the next
 * test begins.
 */
#include "StopSignal.h"
#include "collect/mac/CommandRunner.h"
#include "collect/mac/LocalDiagnosticsScheduledTasks.h"
#include "collect/windows/ScheduledTaskTarget.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "service/OVError.h"
#include "support/FailureText.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

namespace LD = LocalDiagnostics;

// A bundle of its own whose task script is `script`, for the life of the object.
class TaskBundle {
public:
    // Without a script the Tasks folder is still made, so only the file itself is absent.
    explicit TaskBundle(const std::optional<QByteArray>& script)
    {
        QDir().mkpath(path() + QStringLiteral("/Contents/Resources/Tasks"));
        if (script)
            test::writeFile(scriptPath(), *script);
        Bundle::setMainForTesting(path());
    }
    // This body runs before dir_ is destroyed, so the override is gone before the folder it names
    // is deleted.
    ~TaskBundle() { Bundle::setMainForTesting({}); }

    QString path() const { return dir_.filePath(QStringLiteral("OrvaneConsole.app")); }
    QString scriptPath() const { return path() + QStringLiteral("/Contents/Resources/Tasks/MacScheduledTasks.sh"); }
    QString scratch(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Reports what the shell handed the script, as a message and job rows.
const QByteArray reportingScript = R"SH(
printf 'OV_MESSAGE %s %s %s %s %s\n' "$0" "$#" "$1" "${2:-}" "${3:-}"
printf 'PID\tStatus\tLabel\n'
printf -- '-\t0\tpath=%s\n' "$PATH"
input=$(cat)
printf -- '-\t0\tinput=%s\n' "${input:-none}"
printf -- '-\t0\tfrom-stderr\n' >&2
printf 'OV_TASK\tdev.quenby.managed\t9\t5\tEnabled\t0\n'
)SH";

using test::failureOf;

// Keeps the snapshot's order, so a comparison with a literal list checks ordering as well as
// content.
QStringList ids(const ScheduledTaskSnapshot& snapshot)
{
    QStringList out;
    for (const ScheduledTaskEntry& task : snapshot.tasks)
        out << task.id;
    return out;
}

TEST(ScheduledTasksRunnerTest, ThisMacRunsTheBundledScriptThroughTheShell)
{
    const TaskBundle bundle(reportingScript);
    QList<LD::CommandStart> starts;
    const LD::ScopedCommandObserver observer([&](const LD::CommandStart& start) { starts << start; });

    // The list case ends in two spaces: the script's fourth and fifth placeholders expand to
    // nothing, but the spaces before them are still printed.
    const struct {
        ScheduledTaskChange change;
        std::optional<ScheduledTaskTime> time;
        QString message;
        QStringList words;
    } cases[] = {
        {ScheduledTaskChange::schedule, ScheduledTaskTime::make(9, 5), "orvane-tasks 3 schedule 9 5",
         {"schedule", "9", "5"}},
        {ScheduledTaskChange::install, ScheduledTaskTime::make(0, 0), "orvane-tasks 3 install 0 0", {"install", "0", "0"}},
        {ScheduledTaskChange::list, std::nullopt, "orvane-tasks 1 list  ", {"list"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.rawValue().toStdString());
        // The observer appends to one list for the whole test, so it is emptied for the count of
        // one start to hold per case.
        starts.clear();
        const ScheduledTaskSnapshot snapshot = ScheduledTaskTarget::mac().apply(c.change, c.time);
        EXPECT_EQ(snapshot.message, c.message);
        // The managed row is printed last but comes first here, and the launchd rows follow in
        // script order. They also show a fixed PATH, standard input that ends at once, and
        // standard error read together with standard output.
        EXPECT_EQ(ids(snapshot), (QStringList{"dev.quenby.managed", "path=/usr/bin:/bin:/usr/sbin:/sbin", "input=none",
                                              "from-stderr"}));
        EXPECT_TRUE(snapshot.reserved);
        ASSERT_EQ(starts.size(), 1);
        EXPECT_EQ(starts[0].title, QStringLiteral("Scheduled Tasks"));
        EXPECT_EQ(starts[0].executable, QStringLiteral("/bin/sh"));
        // The script's text is passed after -c rather than its path, so "orvane-tasks" becomes $0
        // and the operation's words start at $1.
        EXPECT_EQ(starts[0].arguments,
                  QStringList({"-c", QString::fromUtf8(reportingScript), "orvane-tasks"}) + c.words);
        EXPECT_EQ(starts[0].timeout, 20);
        EXPECT_EQ(starts[0].lines, 500);
        EXPECT_FALSE(starts[0].ssh);
    }
}

TEST(ScheduledTasksRunnerTest, TheRunnersLimitsAndFailuresFailTheOperation)
{
    // The loop reads ROWS, which each case sets in front of it. With the header line, ROWS=498
    // gives 499 lines and ROWS=500 gives 501.
    const QByteArray rows = "i=0; while [ $i -lt $ROWS ]; do printf -- '-\\t0\\tjob%d\\n' $i; i=$((i + 1)); done\n";
    // The oversized case writes 100,000 letters on just two lines, so only the byte limit can stop
    // it. The status 3 case prints a valid header first, which shows that the exit status still
    // decides. An OV_ERROR sentence takes the place of the status text, and an OV_MESSAGE without
    // the header is not enough to succeed.
    const struct {
        const char* what;
        QByteArray script;
        QString expected;
    } cases[] = {
        // The final line feed leaves an empty 500th line.
        {"499 lines", "printf 'PID\\tStatus\\tLabel\\n'; ROWS=498; " + rows, "(returned)"},
        {"501 lines", "printf 'PID\\tStatus\\tLabel\\n'; ROWS=500; " + rows, "Showing the first 500 lines or 96 KB."},
        {"more than 96 KB", "printf 'PID\\tStatus\\tLabel\\n-\\t0\\t'; head -c 100000 /dev/zero | tr '\\0' a; echo",
         "Showing the first 500 lines or 96 KB."},
        {"ended by a signal", "printf 'PID\\tStatus\\tLabel\\n'; kill -9 $$", "The diagnostic was interrupted or exceeded its time limit."},
        {"a non-zero status", "printf 'PID\\tStatus\\tLabel\\n'; exit 3", "macOS returned status 3."},
        {"the script's own sentence", "echo 'OV_ERROR The task is locked.'; exit 1", "The task is locked."},
        {"no job list", "echo 'OV_MESSAGE Done.'", "macOS did not return a launchd inventory."},
        {"nothing at all", "exit 0", "macOS did not return a launchd inventory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew in each pass; the previous bundle has already cleared its override by then.
        const TaskBundle bundle(c.script);
        EXPECT_EQ(failureOf([] { LD::scheduledTasks(ScheduledTaskChange::list, std::nullopt, std::nullopt); }),
                  c.expected);
    }
}

TEST(ScheduledTasksRunnerTest, AMissingOrUnreadableScriptFailsBeforeAnythingRuns)
{
    {
        const TaskBundle bundle(std::nullopt);
        EXPECT_EQ(failureOf([] { LD::scheduledTasks(ScheduledTaskChange::list, std::nullopt, std::nullopt); }),
                  QStringLiteral("The bundled macOS task manager is missing."));
    }
    {
        // These bytes are not valid UTF-8, so the file exists but cannot be turned into the text
        // that goes after -c.
        const TaskBundle bundle(QByteArray("echo \xff\xfe\n"));
        int starts = 0;
        const LD::ScopedCommandObserver observer([&](const LD::CommandStart&) { ++starts; });
        // The error's type matters here as well as its text, so both types are caught separately
        // and only the platform error, naming the script's path, passes.
        try {
            LD::scheduledTasks(ScheduledTaskChange::list, std::nullopt, std::nullopt);
            ADD_FAILURE() << "returned";
        } catch (const OVError& error) {
            ADD_FAILURE() << error.description().toStdString();
        } catch (const PlatformError& error) {
            EXPECT_TRUE(error.description().contains(bundle.scriptPath())) << error.description().toStdString();
        }
        EXPECT_EQ(starts, 0);
    }
}

TEST(ScheduledTasksRunnerTest, ACancelledRunReportsTheCancellation)
{
    {
        const TaskBundle bundle("printf 'PID\\tStatus\\tLabel\\n'\n");
        std::stop_source stopped;
        // The stop is requested before the call, so no timing is involved.
        stopped.request_stop();
        EXPECT_EQ(failureOf([&] { ScheduledTaskTarget::mac().apply(ScheduledTaskChange::list, std::nullopt, stopped.get_token()); }),
                  QStringLiteral("(cancelled)"));
    }
    {
        QTemporaryDir dir;
        // The signal's destructor may still open the FIFO, so the folder is declared first and
        // outlives it.
        const test::StopSignal signal(dir.filePath(QStringLiteral("fifo")));
        // The exec turns the shell itself into the sleep, so the child is still running when the
        // stop arrives.
        const TaskBundle bundle("printf 'PID\\tStatus\\tLabel\\n'\n" + signal.signalCommand() + "exec sleep 60\n");
        EXPECT_EQ(failureOf([&] { LD::scheduledTasks(ScheduledTaskChange::run, std::nullopt, std::nullopt, signal.token()); }),
                  QStringLiteral("(cancelled)"));
    }
}

TEST(ScheduledTasksRunnerTest, TheBundledProgramExplainsThatItNeedsLaunchd)
{
    Bundle::setMainForTesting(QStringLiteral(ORVANE_TEST_BUNDLE));
    EXPECT_EQ(failureOf([] { LD::scheduledTasks(ScheduledTaskChange::list, std::nullopt, std::nullopt); }),
              QStringLiteral("launchctl is not available: scheduled tasks can be managed on macOS only."));
    // No TaskBundle guards this test, so the override is cleared by hand; EXPECT_EQ does not
    // return early on a mismatch.
    Bundle::setMainForTesting({});
}

TEST(ScheduledTasksRunnerTest, OverSSHTheScriptTravelsAsOneQuotedWord)
{
    // A script with quotes of both kinds, so the remote line's quoting shows.
    const QByteArray script = "# it's \"quoted\" \\ $HOME `x`\n" + reportingScript;
    const TaskBundle bundle(script);
    test::SshServer server;
    // The exact argument list expected on the far side, with the whole script as one element.
    const QStringList words{"/bin/sh", "-c", QString::fromUtf8(script), "orvane-tasks", "schedule", "23", "59"};
    // The session's shell runs the line it received, as a Mac's login shell would.
    server.addScript(words, "eval \"$SSH_ORIGINAL_COMMAND\"\n");
    const MacSSHTarget target(server.host(), server.user(), QString::number(server.port()));

    QList<LD::CommandStart> starts;
    const LD::ScopedCommandObserver observer([&](const LD::CommandStart& start) { starts << start; });
    const ScheduledTaskSnapshot snapshot = ScheduledTaskTarget::mac(target).apply(
        ScheduledTaskChange::schedule, ScheduledTaskTime::make(23, 59), {}, server.ssh());

    EXPECT_EQ(server.commands(), QStringList{test::SshServer::remoteLine(words)});
    EXPECT_EQ(snapshot.message, QStringLiteral("orvane-tasks 3 schedule 23 59"));
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(snapshot.tasks.size(), 4);
    // The hour comes from the script's OV_TASK row, not from the 23:59 that was requested.
    EXPECT_EQ(snapshot.tasks[0].hour, 9);
    EXPECT_EQ(snapshot.tasks[2].id, QStringLiteral("input=none"));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].arguments, target.arguments(words));
    // Five seconds more than the 20 allowed for the same operation run locally.
    EXPECT_EQ(starts[0].timeout, 25);
    EXPECT_EQ(starts[0].lines, 500);
    EXPECT_TRUE(starts[0].ssh);

    EXPECT_EQ(failureOf([&] {
                  LD::scheduledTasks(ScheduledTaskChange::list, std::nullopt, target, {},
                                     server.sshWithUnknownHostKey());
              }),
              QStringLiteral("SSH could not connect to the configured Mac."));
}

} // namespace
} // namespace ov
