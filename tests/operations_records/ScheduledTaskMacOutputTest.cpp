/*
 * Checks how the text of the macOS task script becomes a snapshot or an error. The text mixes
 * lines marked with OV_ and a tab-separated job list, and without that list's header there is no
 * snapshot. A small wrapper turns a thrown error into its description, so one table can state
 * either outcome. The second test reads a recorded job list in the same way.
 */
#include "operations/records/ScheduledTaskSnapshot.h"

#include "service/OVError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <variant>

using namespace ov;

namespace {

// Ends with a line break, so that a case can append rows to it or put marked lines in front.
const QString header = QStringLiteral("PID\tStatus\tLabel\n");
const QString noInventory = QStringLiteral("macOS did not return a launchd inventory.");
const QString managedName = QStringLiteral("Orvane - Check Startup Disk Space");

// A job row has one label, which serves as both id and name, and it is neither approved nor timed.
// The state comes from the first column: "-" reads as Loaded and a number as Running, while the
// second column is kept as text in the result.
ScheduledTaskEntry job(const QString& label, const QString& state, const QString& result)
{
    return ScheduledTaskEntry{label, label, state, {}, {}, result, false, {}, {}};
}

// The id, time and state come from the marked line, but the name is fixed, since that line has no
// field for it.
ScheduledTaskEntry managed(const QString& id, qint64 hour, qint64 minute, const QString& state,
                           std::optional<QString> result = std::nullopt)
{
    return ScheduledTaskEntry{id, managedName, state, {}, {}, result, true, hour, minute};
}

using Outcome = std::variant<ScheduledTaskSnapshot, QString>;

// Just OVError becomes an outcome. Another exception type would escape and fail the test instead
// of passing for an expected error.
Outcome parse(const std::optional<QString>& output, const std::optional<QString>& issue)
{
    try {
        return ScheduledTaskSnapshot::macOutput(output, issue);
    } catch (const OVError& error) {
        return error.description();
    }
}

} // namespace

TEST(ScheduledTaskMacOutputTest, ReadsTheLineProtocol)
{
    // Wraps an expected snapshot as an outcome; a bare text in the table stands for an expected
    // error.
    const auto list = [](QList<ScheduledTaskEntry> tasks, bool reserved, std::optional<QString> message = {}) {
        return Outcome(ScheduledTaskSnapshot{std::move(tasks), std::move(message), reserved});
    };
    // The first OV_ERROR line wins, even after a whole list; then comes the runner's issue, which
    // also rejects a list that looks complete; then the missing header. Of the OV_TASK lines just
    // the first counts, so a malformed one hides a good one after it. "+23" reads as 23, and
    // fields after the result are ignored. An hour of 24 or a minute of 60 drops the task and
    // leaves the reserved flag false.
    const struct {
        const char* what;
        std::optional<QString> output;
        std::optional<QString> issue;
        // A job row needs exactly three fields once empty ones are dropped, so "-", "0", "i" with
        // extra tabs between them still counts. The first two must fit: -9223372036854775808 is
        // the smallest 64-bit number and is accepted, while 99999999999999999999 overflows and its
        // row is skipped. A repeated label keeps its first row, and the managed task's own row is
        // left out.
        Outcome expected;
    } cases[] = {
        {"no output", std::nullopt, std::nullopt, noInventory},
        {"only blank lines", QStringLiteral("\n\r\n\v\f"), std::nullopt, noInventory},
        {"no output with the runner's failure", std::nullopt, QStringLiteral("macOS returned status 2."),
         QStringLiteral("macOS returned status 2.")},
        {"the program's error beats the runner's status",
         QStringLiteral("noise\nOV_ERROR launchctl is not available.\nOV_ERROR second"),
         QStringLiteral("macOS returned status 1."), QStringLiteral("launchctl is not available.")},
        {"an error line after a whole list", header + "-\t0\ta\nOV_ERROR Late failure.", std::nullopt,
         QStringLiteral("Late failure.")},
        {"a whole list cut by the runner", header + "-\t0\ta", QStringLiteral("Showing the first 500 lines or 96 KB."),
         QStringLiteral("Showing the first 500 lines or 96 KB.")},
        {"no header", QStringLiteral("OV_TASK\tx\t9\t5\tEnabled\n-\t0\ta"), std::nullopt, noInventory},
        {"a header whose first field is padded", QStringLiteral(" PID\tStatus\tLabel\n-\t0\ta"), std::nullopt,
         noInventory},
        {"a header after empty tab fields", QStringLiteral("\t\tPID\tStatus\tLabel"), std::nullopt, list({}, false)},
        {"a managed task without a result",
         QStringLiteral("OV_TASK\tdev.q.disk\t9\t5\tenabled\n") + header + "-\t0\tcom.example.a", std::nullopt,
         list({managed("dev.q.disk", 9, 5, "enabled"), job("com.example.a", "Loaded", "0")}, true)},
        {"a managed task with an empty result", QStringLiteral("OV_TASK\tm\t0\t0\tDisabled\t\n") + header,
         std::nullopt, list({managed("m", 0, 0, "Disabled")}, true)},
        {"a managed task with a result and more fields", QStringLiteral("OV_TASK\tm\t+23\t59\tEnabled\t-9\tx\n") + header,
         std::nullopt, list({managed("m", 23, 59, "Enabled", "-9")}, true)},
        {"the hour 24", QStringLiteral("OV_TASK\tm\t24\t0\tEnabled\n") + header, std::nullopt, list({}, false)},
        {"the minute 60", QStringLiteral("OV_TASK\tm\t1\t60\tEnabled\n") + header, std::nullopt, list({}, false)},
        {"a negative hour", QStringLiteral("OV_TASK\tm\t-1\t0\tEnabled\n") + header, std::nullopt, list({}, false)},
        {"four fields and a reserved line", QStringLiteral("OV_TASK\tm\t9\t5\nOV_RESERVED\n") + header, std::nullopt,
         list({}, true)},
        {"only the first managed line counts, though malformed",
         QStringLiteral("OV_TASK\tm\t9\nOV_TASK\tn\t9\t5\tEnabled\n") + header, std::nullopt, list({}, false)},
        {"a marker without its tab", QStringLiteral("OV_TASK m\t9\t5\tEnabled\n") + header, std::nullopt,
         list({}, false)},
        {"the managed job is not listed twice; of two rows only the first",
         QStringLiteral("OV_TASK\tdev.q.disk\t7\t30\tEnabled\t0\n") + header
             + "-\t0\tdev.q.disk\n412\t-9\tcom.example.a\n-\t1\tcom.example.a\n",
         std::nullopt,
         list({managed("dev.q.disk", 7, 30, "Enabled", "0"), job("com.example.a", "Running", "-9")}, true)},
        {"rows that are not job rows", header
             + "-\t0\ta\tb\nabc\t0\tc\n-\tx\td\n-\t0\n1.5\t0\te\n--\t0\tf\n99999999999999999999\t0\tg\n"
               "-9223372036854775808\t0\th\n\t-\t\t0\t\ti\t\n",
         std::nullopt, list({job("h", "Running", "0"), job("i", "Loaded", "0")}, false)},
        {"a reserved line followed by a blank", header + "OV_RESERVED ", std::nullopt, list({}, false)},
        {"the first message, untrimmed",
         header + "OV_MESSAGE  Started \"Orvane - Check Startup Disk Space\". \nOV_MESSAGE second", std::nullopt,
         list({}, false, QStringLiteral(" Started \"Orvane - Check Startup Disk Space\". "))},
        {"every kind of line break", QStringLiteral("PID\tStatus\tLabel\r\n-\t0\ta\r-\t0\tb\x0b-\t0\tc\x0c-\t0\td")
             + QChar(0x85) + "-\t0\te" + QChar(0x2028) + "-\t0\tf" + QChar(0x2029) + "-\t0\tg",
         std::nullopt,
         list({job("a", "Loaded", "0"), job("b", "Loaded", "0"), job("c", "Loaded", "0"), job("d", "Loaded", "0"),
               job("e", "Loaded", "0"), job("f", "Loaded", "0"), job("g", "Loaded", "0")},
              false)},
    };
    for (const auto& c : cases) {
        // Adds the case's description to each failure below, since all rows share the same
        // assertions.
        SCOPED_TRACE(c.what);
        const Outcome got = parse(c.output, c.issue);
        if (const auto* text = std::get_if<QString>(&c.expected)) {
            // Checked first because std::get throws when the variant holds the other type.
            ASSERT_TRUE(std::holds_alternative<QString>(got));
            EXPECT_EQ(std::get<QString>(got), *text);
        } else {
            // If this fails, got holds an error text, and printing it tells why the parser refused
            // the input.
            ASSERT_TRUE(std::holds_alternative<ScheduledTaskSnapshot>(got)) << std::get<QString>(got).toStdString();
            const auto& want = std::get<ScheduledTaskSnapshot>(c.expected);
            const auto& have = std::get<ScheduledTaskSnapshot>(got);
            // The parts are compared one by one, so a failure shows which of them differs.
            EXPECT_EQ(have.tasks, want.tasks);
            EXPECT_EQ(have.message, want.message);
            EXPECT_EQ(have.reserved, want.reserved);
        }
    }
}

TEST(ScheduledTaskMacOutputTest, ReadsARecordedJobList)
{
    const QString recorded = QString::fromUtf8(test::fixture(QStringLiteral("macos/launchctl-list.1.txt")));
    // The recording has no OV_ lines, so the snapshot must come from the job rows alone, with no
    // message and the reserved flag false.
    const ScheduledTaskSnapshot snapshot = ScheduledTaskSnapshot::macOutput(recorded.trimmed(), std::nullopt);
    // Stops the test on a wrong count, which keeps the indexing below within the list. The rows
    // keep the order of the recording.
    ASSERT_EQ(snapshot.tasks.size(), 34);
    EXPECT_EQ(snapshot.tasks[0], job("com.apple.CoreAuthentication.daemon", "Loaded", "0"));
    EXPECT_EQ(snapshot.tasks[3], job("com.apple.Finder", "Running", "0"));
    EXPECT_FALSE(snapshot.reserved);
    EXPECT_EQ(snapshot.message, std::nullopt);
}
