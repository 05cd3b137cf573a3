/*
 * Checks the remediation and scheduled-task calls of the direct WinRM client against a fake PC. A
 * test gives TestPC a function that answers a command with a JSON line behind a marker, makes a
 * call, and compares the decoded result, or the failure text from failureOf, with what it expects.
 * It can then look at the command the fake recorded. An execution needs the result of an earlier
 * preview, so several tests are about which previews count and in what order files, preview and PC
 * are dealt with.
 */
#include "Gzip.h"
#include "TestPC.h"
#include "platform/Error.h"
#include "service/OVError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QString refused = QStringLiteral("Preview the action with an authorized Windows administrator first.");
const QString unexpected = QStringLiteral("Windows returned an unexpected remediation result.");
const QString noDetails = QStringLiteral("Windows reported an error without details.");

WindowsRemediationAction flushDns()
{
    return WindowsRemediationAction{"FlushDns", "Flush the DNS cache", "Network", "Low", "No", "Clears resolver entries."};
}

// The defaults make a preview that approves FlushDns; a test spoils one argument at a time to see
// which ones matter. An optional left empty stands for a member the PC did not report.
WindowsRemediationResult preview(std::optional<bool> elevated = true, std::optional<QString> identity = "CORP\\alice",
                                 std::optional<QString> scope = "Machine", QString action = "FlushDns",
                                 QString mode = "Preview")
{
    WindowsRemediationResult result;
    result.action = action;
    result.mode = mode;
    result.elevated = elevated;
    result.identity = identity;
    result.scope = scope;
    result.output = "3 entries";
    return result;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray line(const QJsonObject& object)
{
    // Compact output has no line breaks, so the answer stays on one line with its marker.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A runner that answers with `answer` of the request it was given.
TestPC runner(const QByteArray& marker, std::function<QJsonObject(const QJsonObject&)> answer)
{
    // Marker and answer are copied into the function, since it is called after runner has
    // returned. A command without a request is answered as if it had sent an empty object.
    return TestPC([marker, answer](const FakeWinRM::Command& command) {
        return markedOutput(marker, line(answer(command.request.value_or(QJsonObject()))));
    });
}

// The remediation runner as it should answer: the request echoed, with output.
QJsonObject echoed(const QJsonObject& request)
{
    // Action and mode must come back as they were sent, because the client compares them with its
    // own request before it accepts the result.
    return {{"action", request.value(u"action")}, {"mode", request.value(u"mode")},
            {"identity", "CORP\\alice"},          {"elevated", true},
            {"output", "Flushed 3 entries."},      {"details", QJsonArray{"a", "b"}},
            {"exitCode", 0}};
}

TEST(DirectWinRMOperationsTest, PreviewsThenExecutesWithTheApprovedPreview)
{
    const struct {
        const char* what;
        // Decides the mode: without a preview the call is a preview itself, with one it executes.
        std::optional<WindowsRemediationResult> approved;
        // What an execution sends beyond action and mode: the identity and scope of the approved
        // preview. A missing scope goes out as an empty string and is not left out.
        QJsonObject extra;
    } cases[] = {
        {"a preview", std::nullopt, {}},
        {"an execution", preview(), {{"identity", "CORP\\alice"}, {"scope", "Machine"}}},
        {"an execution whose preview has no scope", preview(true, "CORP\\alice", std::nullopt),
         {{"identity", "CORP\\alice"}, {"scope", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPC pc = runner("OV_REMEDIATION ", echoed);
        const WindowsRemediationResult result = pc.client().remediate(flushDns(), c.approved);
        const QString mode = c.approved ? QStringLiteral("Execute") : QStringLiteral("Preview");
        EXPECT_EQ(result.action, QStringLiteral("FlushDns"));
        EXPECT_EQ(result.mode, mode);
        EXPECT_EQ(result.output, QStringLiteral("Flushed 3 entries."));
        EXPECT_EQ(result.details, QStringList({"a", "b"}));

        const FakeWinRM::Command command = pc.command();
        EXPECT_EQ(command.runner, QStringLiteral("DirectRemediation.ps1"));
        QJsonObject request = command.request.value_or(QJsonObject());
        // take removes the sources after they are counted, so the rest of the request can be
        // compared as a whole and an extra member would fail.
        EXPECT_EQ(request.take(u"sources").toArray().size(), 2);
        QJsonObject expected = {{"action", "FlushDns"}, {"mode", mode}};
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            expected.insert(it.key(), it.value());
        EXPECT_EQ(request, expected);
        pc.expectClosedAndClean();
    }
}

TEST(DirectWinRMOperationsTest, RefusesAnExecutionWithoutAnApprovingPreviewBeforeContactingThePC)
{
    const struct {
        const char* what;
        // Each row differs from a passing preview in one point. Unknown elevation counts as not
        // elevated, the action is compared with its letter case, and the result of an execution
        // can't approve another one.
        WindowsRemediationResult approved;
    } cases[] = {
        {"not elevated", preview(false)},
        {"elevation unknown", preview(std::nullopt)},
        {"no identity", preview(true, std::nullopt)},
        {"another action", preview(true, "CORP\\alice", "Machine", "GpUpdate")},
        {"the action in other letter case", preview(true, "CORP\\alice", "Machine", "flushdns")},
        {"an execution result", preview(true, "CORP\\alice", "Machine", "FlushDns", "Execute")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPC pc = runner("OV_REMEDIATION ", echoed);
        EXPECT_EQ(failureOf([&] { pc.client().remediate(flushDns(), c.approved); }), refused);
        EXPECT_EQ(pc.pc().requests().size(), 0);
    }
}

TEST(DirectWinRMOperationsTest, TheModulesAreReadBeforeThePreviewIsJudged)
{
    const struct {
        const char* missing;
        std::optional<WindowsRemediationResult> approved;
        // Tells which fault is reported when there are two. A missing module comes before an
        // unapproved preview, but an unapproved preview comes before a missing runner, so the
        // order is modules, preview, runner.
        bool fileError;
    } cases[] = {
        {"RemediationEngine.psm1", preview(false), true},
        {"Core.psm1", std::nullopt, true},
        {"DirectRemediation.ps1", std::nullopt, true},
        // The runner is read only once the preview has passed.
        {"DirectRemediation.ps1", preview(false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        TestPC pc = runner("OV_REMEDIATION ", echoed);
        const QString path = pc.bundle().windows() + u'/' + QString::fromLatin1(c.missing);
        // Stops the test if the bundle never had the file, since a failure to read it would then
        // prove nothing.
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_EQ(failureOf([&] { pc.client().remediate(flushDns(), c.approved); }),
                  c.fileError ? QStringLiteral("The file “%1” could not be read: No such file or directory.").arg(path)
                              : refused);
        // All reading is done before the first request, so a gap in the bundle leaves the PC
        // untouched.
        EXPECT_EQ(pc.pc().requests().size(), 0);
    }
}

TEST(DirectWinRMOperationsTest, ChecksTheRemediationResult)
{
    using Change = std::function<void(QJsonObject&)>;
    // 100 characters over the limit: an error text is cut to its first 1,200 characters.
    const QString longError = QString(1300, u'w');
    const struct {
        const char* what;
        Change change;
        // "(returned)" is what failureOf gives for a call that did not fail. So an error of null
        // counts as none while an empty one is still an error, and an empty output is accepted
        // where a missing one is not.
        QString expected;
    } cases[] = {
        {"an error beside a right echo", [](QJsonObject& r) { r.insert("error", "Access is denied."); },
         QStringLiteral("Access is denied.")},
        {"an error of 1,300 characters", [&](QJsonObject& r) { r.insert("error", longError); }, QString(1200, u'w')},
        {"an empty error", [](QJsonObject& r) { r.insert("error", ""); }, noDetails},
        {"an error of null", [](QJsonObject& r) { r.insert("error", QJsonValue::Null); }, QStringLiteral("(returned)")},
        {"another mode", [](QJsonObject& r) { r.insert("mode", "Execute"); }, unexpected},
        {"another action", [](QJsonObject& r) { r.insert("action", "GpUpdate"); }, unexpected},
        {"no action", [](QJsonObject& r) { r.remove("action"); }, unexpected},
        {"no output", [](QJsonObject& r) { r.remove("output"); }, unexpected},
        {"an empty output", [](QJsonObject& r) { r.insert("output", ""); }, QStringLiteral("(returned)")},
        {"a member of the wrong type", [](QJsonObject& r) { r.insert("exitCode", "0"); },
         QStringLiteral("The data couldn’t be read because “exitCode” isn’t in the correct format.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Change change = c.change;
        TestPC pc = runner("OV_REMEDIATION ", [change](const QJsonObject& request) {
            QJsonObject answer = echoed(request);
            change(answer);
            return answer;
        });
        EXPECT_EQ(failureOf([&] { pc.client().remediate(flushDns(), std::nullopt); }), c.expected);
        pc.expectClosedAndClean();
    }
}

TEST(DirectWinRMOperationsTest, ListsAndChangesTheScheduledTasks)
{
    // The fake gives this same snapshot for all four changes, so the test covers the request and
    // the decoding, not the effect of a change.
    const QJsonObject snapshot = {
        {"tasks", QJsonArray{QJsonObject{{"id", "\\Orvane\\Disk Space"},
                                         {"name", "Disk Space"},
                                         {"state", "Ready"},
                                         {"approved", true},
                                         {"hour", 7},
                                         {"minute", 5}}}},
        {"message", "Scheduled daily at 07:05."},
        {"reserved", true},
    };
    const struct {
        ScheduledTaskChange change;
        // The time goes out as separate numbers, 7 and 5 for 07:05; without a time both members
        // are left out of the request.
        std::optional<ScheduledTaskTime> time;
        QJsonObject request;
    } cases[] = {
        {ScheduledTaskChange::list, std::nullopt, {{"operation", "list"}}},
        {ScheduledTaskChange::disable, std::nullopt, {{"operation", "disable"}}},
        {ScheduledTaskChange::schedule, ScheduledTaskTime::make(7, 5), {{"operation", "schedule"}, {"hour", 7}, {"minute", 5}}},
        {ScheduledTaskChange::install, ScheduledTaskTime::make(23, 59), {{"operation", "install"}, {"hour", 23}, {"minute", 59}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.rawValue().toStdString());
        TestPC pc = runner("OV_TASKS ", [&](const QJsonObject&) { return snapshot; });
        const ScheduledTaskSnapshot got = pc.client().scheduledTasks(c.change, c.time);
        ASSERT_EQ(got.tasks.size(), 1);
        EXPECT_EQ(got.tasks[0].id, QStringLiteral("\\Orvane\\Disk Space"));
        EXPECT_EQ(got.tasks[0].hour, 7);
        EXPECT_EQ(got.message, QStringLiteral("Scheduled daily at 07:05."));
        EXPECT_TRUE(got.reserved);
        const FakeWinRM::Command command = pc.command();
        EXPECT_EQ(command.runner, QStringLiteral("DirectScheduledTasks.ps1"));
        EXPECT_EQ(command.request, c.request);
        pc.expectClosedAndClean();
    }
}

TEST(DirectWinRMOperationsTest, ReadsAFailureBeforeTheSnapshot)
{
    const struct {
        const char* what;
        // The raw answer behind the marker, kept as bytes because two rows are no JSON object.
        QByteArray line;
        // The error is judged before the shape of the snapshot: "Access is denied." alone is
        // reported as such, not as a missing tasks member. An error of null counts as none, white
        // space as an error without details, and a number as a wrong type.
        QString expected;
    } cases[] = {
        {"an error of null, no tasks, not reserved", R"({"error":null,"tasks":[],"reserved":false})", "(returned)"},
        {"an error beside a whole snapshot", R"({"error":"The task is locked.","tasks":[],"reserved":false})",
         "The task is locked."},
        {"an error alone", R"({"error":"Access is denied."})", "Access is denied."},
        {"an error of 1,300 characters", "{\"error\":\"" + QByteArray(1300, 'q') + "\"}", QString(1200, u'q')},
        {"an error of white space", R"({"error":"  "})", noDetails},
        {"an error of another type", R"({"error":5,"tasks":[],"reserved":false})",
         "The data couldn’t be read because “error” isn’t in the correct format."},
        {"no reserved member", R"({"tasks":[]})", "The data couldn’t be read because “reserved” is missing."},
        {"no tasks member", R"({"reserved":true})", "The data couldn’t be read because “tasks” is missing."},
        {"an array", "[]", "The data couldn’t be read because it isn’t in the correct format."},
        {"no JSON", "tasks", "The data couldn’t be read because it isn’t in the correct format."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray answer = c.line;
        TestPC pc([answer](const FakeWinRM::Command&) { return markedOutput("OV_TASKS ", answer); });
        EXPECT_EQ(failureOf([&] { pc.client().scheduledTasks(ScheduledTaskChange::list, std::nullopt); }), c.expected);
        pc.expectClosedAndClean();
    }
}

// Each fault stands for as much of the PC's waiting as the step says.
TEST(DirectWinRMOperationsTest, EachOperationHasItsTimeLimit)
{
    const struct {
        const char* what;
        // How far the clock moves while the PC is still waiting to answer. Reaching the limit
        // already counts as too long: 179 s of 180 s returns, 180 s times out.
        Clock::Duration waited;
        std::function<void(const DirectWinRM&, const Clock&)> call;
        bool timesOut;
    } cases[] = {
        {"a preview within 180 s", 179s, [](const DirectWinRM& c, const Clock& k) { c.remediate(flushDns(), std::nullopt, {}, k); }, false},
        {"a preview at 180 s", 180s, [](const DirectWinRM& c, const Clock& k) { c.remediate(flushDns(), std::nullopt, {}, k); }, true},
        {"an execution within 1,800 s", 1799s, [](const DirectWinRM& c, const Clock& k) { c.remediate(flushDns(), preview(), {}, k); }, false},
        {"an execution at 1,800 s", 1800s, [](const DirectWinRM& c, const Clock& k) { c.remediate(flushDns(), preview(), {}, k); }, true},
        {"a task change within 100 s", 99s, [](const DirectWinRM& c, const Clock& k) { c.scheduledTasks(ScheduledTaskChange::run, std::nullopt, {}, k); }, false},
        {"a task change at 100 s", 100s, [](const DirectWinRM& c, const Clock& k) { c.scheduledTasks(ScheduledTaskChange::run, std::nullopt, {}, k); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before pc, whose script keeps a reference to it, so that the clock is destroyed
        // after it.
        ManualClock clock;
        TestPC pc([](const FakeWinRM::Command& command) {
            const QJsonObject request = command.request.value_or(QJsonObject());
            // Serves both kinds of call: a task request has an operation member, a remediation
            // request does not, and the marker has to fit the call.
            if (request.contains(u"operation"))
                return markedOutput("OV_TASKS ", R"({"tasks":[],"reserved":false})");
            return markedOutput("OV_REMEDIATION ", line(echoed(request)));
        });
        const Clock::Duration waited = c.waited;
        // The scripted Receive times out and moves the clock. The answer that would follow is a
        // good one, so the time limit alone decides the outcome.
        pc.pc().script(QStringLiteral("Receive"), {FakeWinRM::timedOut([&clock, waited] { clock.advance(waited); })});
        EXPECT_EQ(failureOf([&] { c.call(pc.client(), clock); }),
                  c.timesOut ? QStringLiteral("The Windows command timed out.") : QStringLiteral("(returned)"));
        // Applies to the rows that time out as well: a command that was given up must pass the
        // same closing check as a finished one.
        pc.expectClosedAndClean();
    }
}

} // namespace
} // namespace ov

namespace ov {
namespace {

using namespace test;

// The bundle's own programs, as the resources folder holds them: every
// operation finds the files it names, and the PC gets them whole.
TEST(DirectWinRMOperationsTest, TheBundledProgramsGoToThePCWhole)
{
    QMap<QString, QByteArray> files;
    const QDir folder(fixturePath(QStringLiteral("../../resources/Windows")));
    for (const QString& name : folder.entryList(QDir::Files))
        files.insert(name, readFile(folder.filePath(name)));
    // A wrong folder path gives an empty list and no error, so a known name is checked before the
    // fake PC is built from the files.
    ASSERT_TRUE(files.contains(QStringLiteral("DirectDiagnostics.ps1")));
    TestPC pc(
        [](const FakeWinRM::Command& command) {
            // The runner's name picks the marker, and whatever is neither of the two named here is
            // answered as a page. The remediation answer holds just action, mode and output, which
            // is enough: identity, elevated, details and exitCode may be missing.
            if (command.runner == u"DirectRemediation.ps1")
                return markedOutput("OV_REMEDIATION ", R"({"action":"FlushDns","mode":"Preview","output":"ok"})");
            if (command.runner == u"DirectScheduledTasks.ps1")
                return markedOutput("OV_TASKS ", R"({"tasks":[],"reserved":false})");
            // A page's payload is CLIXML, gzipped and then put into the JSON as base64.
            return markedOutput("OV_DIAGNOSTIC ", "{\"payload\":\"" + gzip(clixml("<S N=\"A\">b</S>")).toBase64() + "\"}");
        },
        files);
    for (const DiagnosticPage page : DiagnosticPage::allCases())
        pc.client().read(page, 24);
    pc.client().remediate(flushDns(), std::nullopt);
    pc.client().scheduledTasks(ScheduledTaskChange::list, std::nullopt);
    // One command for each of the 12 pages, one remediation and one task list: 12 + 1 + 1 = 14. A
    // new page changes this number.
    EXPECT_EQ(pc.pc().commands().size(), 14);
    pc.expectClosedAndClean();
}

} // namespace
} // namespace ov
