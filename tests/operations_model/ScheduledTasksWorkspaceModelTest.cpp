/*
 * Drives the scheduled tasks page model against a scripted scheduler: answer sets the reply, hold
 * and release keep an operation in flight, and calls records what the model asked for. Results
 * arrive through the event loop, so tests pump until the model is idle before they look at what an
 * operation left behind. Tests that start from loadedPage have already spent one list call, which
 * is why the operation under test is found at index 1. The last test leaves the fake out and runs
 * a real shell script from a temporary bundle.
 */
#include "FakeTaskScheduler.h"
#include "operations/model/ScheduledTasksWorkspaceModel.h"
#include "platform/Bundle.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::approvedTask;
using test::viewOnlyTask;
using Change = ScheduledTaskChange;

// The flag comes before the message here, the reverse of the struct's own order, so that the
// message can be left out.
ScheduledTaskSnapshot snapshotOf(QList<ScheduledTaskEntry> tasks, bool reserved, std::optional<QString> message = {})
{
    return ScheduledTaskSnapshot{std::move(tasks), std::move(message), reserved};
}

// GoogleTest builds a new fixture for each test, so recorded calls and scripted answers do not
// leak from one test to the next.
class ScheduledTasksPage : public ::testing::Test {
protected:
    // Building the page starts no operation; a test calls shown or load for that. Passing
    // std::nullopt gives the page that has no target.
    std::unique_ptr<ScheduledTasksWorkspaceModel> page(std::optional<ScheduledTaskTarget> target = ScheduledTaskTarget::mac())
    {
        return std::make_unique<ScheduledTasksWorkspaceModel>(std::move(target), QStringLiteral("mac.local"),
                                                              scheduler.apply());
    }

    // ASSERT_TRUE needs a function returning void, and on a timeout it leaves just this helper:
    // the calling test is marked as failed but runs on.
    static void waitUntilIdle(const ScheduledTasksWorkspaceModel& model)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return !model.isWorking(); }));
    }

    // A page that has loaded `loaded` and selected `selection`.
    std::unique_ptr<ScheduledTasksWorkspaceModel> loadedPage(const ScheduledTaskSnapshot& loaded,
                                                             std::optional<QString> selection = std::nullopt)
    {
        // The reply has to be in place before shown, because shown starts the list operation that
        // consumes it.
        scheduler.answer(loaded);
        auto model = page();
        model->shown();
        waitUntilIdle(*model);
        // Without a selection argument the model keeps the one it made itself, the first approved
        // task. A test that wants nothing selected has to clear it afterwards.
        if (selection)
            model->setSelection(selection);
        return model;
    }

    // The models are locals of the test bodies, so this member outlives them and the callable they
    // got from apply.
    test::FakeTaskScheduler scheduler;
};

TEST_F(ScheduledTasksPage, WithoutATargetNothingLoads)
{
    auto model = page(std::nullopt);
    EXPECT_EQ(model->subtitle(), QStringLiteral("mac.local · Connect to a target"));
    EXPECT_FALSE(model->canRefresh());
    EXPECT_FALSE(model->showsInstall());
    // Neither showing the page nor an explicit load may reach the scheduler without a target; the
    // empty call list below covers both.
    model->shown();
    model->load(Change::list);
    EXPECT_FALSE(model->isWorking());
    EXPECT_TRUE(scheduler.calls().isEmpty());
    // The time field has its default before a sheet was ever opened.
    EXPECT_EQ(model->timeText(), QStringLiteral("09:00"));
}

TEST_F(ScheduledTasksPage, ShownLoadsTheListOnceAndOneOperationRunsAtATime)
{
    scheduler.answer(snapshotOf({approvedTask("managed", 9, 5), viewOnlyTask("com.example.a")}, true, "Listed."));
    // Holding keeps the first list in flight, so the requests made below certainly meet a busy
    // model.
    scheduler.hold();
    auto model = page();
    EXPECT_EQ(model->subtitle(), QStringLiteral("mac.local · macOS LaunchAgents"));
    model->shown();
    EXPECT_TRUE(model->isWorking());
    EXPECT_FALSE(model->canRefresh());
    model->load(Change::run); // dropped without a word
    // Showing the page again while it loads must not queue a second list. The single recorded call
    // below proves that for this line and for the dropped run.
    model->shown();
    scheduler.release();
    waitUntilIdle(*model);
    ASSERT_EQ(scheduler.calls().size(), 1);
    EXPECT_EQ(scheduler.calls()[0].change, Change::list);
    EXPECT_EQ(scheduler.calls()[0].time, std::nullopt);
    ASSERT_TRUE(model->snapshot());
    EXPECT_EQ(model->message(), QStringLiteral("Listed."));
    // Nothing was selected: the first approved task is.
    EXPECT_EQ(model->selection(), QStringLiteral("managed"));

    // With a snapshot present, shown starts nothing, so the model is idle at once and no pumping
    // is needed.
    model->shown();
    EXPECT_FALSE(model->isWorking());
    EXPECT_EQ(scheduler.calls().size(), 1);
    EXPECT_TRUE(model->canRefresh());
}

TEST_F(ScheduledTasksPage, TheControlsFollowTheSelectedTask)
{
    // Each row gives the selection and the four controls it should allow. The state is compared
    // without regard to case, so "DiSaBlEd" offers enable just as "Disabled" does, and a disabled
    // task can still have its schedule edited. A running operation turns all four off.
    const struct {
        const char* what;
        std::optional<QString> selection;
        bool running;
        bool run, enable, disable, edit;
    } cases[] = {
        {"an enabled approved task", "on", false, true, false, true, true},
        {"a disabled approved task", "off", false, false, true, false, true},
        {"a DiSaBlEd approved task", "odd", false, false, true, false, true},
        {"a view-only task", "com.example.a", false, false, false, false, false},
        {"nothing selected", std::nullopt, false, false, false, false, false},
        {"an enabled task while an operation runs", "on", true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list has approved tasks but its reserved flag is false, and the install control
        // still shows: the flag decides, not the presence of a task.
        auto model = loadedPage(snapshotOf({approvedTask("on", 9, 0), approvedTask("off", 9, 0, "Disabled"),
                                            approvedTask("odd", 9, 0, "DiSaBlEd"), viewOnlyTask("com.example.a")},
                                           false),
                                c.selection);
        // loadedPage has left "on" selected by default, so the row with nothing selected must
        // clear it.
        if (!c.selection)
            model->setSelection(std::nullopt);
        if (c.running) {
            // The hold comes after the first load, which could not have finished under it, and
            // before the second, which then stays in flight during the checks.
            scheduler.hold();
            model->load(Change::list);
        }
        EXPECT_EQ(model->canRun(), c.run);
        EXPECT_EQ(model->canEnable(), c.enable);
        EXPECT_EQ(model->canDisable(), c.disable);
        EXPECT_EQ(model->canEditSchedule(), c.edit);
        EXPECT_TRUE(model->showsInstall());
        // Installing needs no selected task; it depends just on no operation running.
        EXPECT_EQ(model->canInstall(), !c.running);
        scheduler.release();
        waitUntilIdle(*model);
    }
    // An empty list with the reserved flag set hides the install control, the counterpart to the
    // flag being false above.
    EXPECT_FALSE(loadedPage(snapshotOf({}, true))->showsInstall());
}

TEST_F(ScheduledTasksPage, TheSelectionAfterAnOperation)
{
    // The approved task sits in the middle, so that selecting the first approved task cannot be
    // mistaken for selecting the first row.
    const ScheduledTaskSnapshot two = snapshotOf({viewOnlyTask("a"), approvedTask("m", 9, 0), viewOnlyTask("b")}, true);
    // An install discards the old selection: in its second row "b" is still listed, yet the result
    // is no selection. A list operation keeps the selection by id, and when the task is gone it
    // clears it instead of falling back to the approved "m", unlike the first load of a page.
    const struct {
        const char* what;
        Change change;
        QString before;
        ScheduledTaskSnapshot after;
        std::optional<QString> expected;
    } cases[] = {
        {"an install moves to the first approved task", Change::install, "b", two, "m"},
        {"an install with no approved task", Change::install, "b", snapshotOf({viewOnlyTask("b")}, false), std::nullopt},
        {"a refresh keeps a task that is still there", Change::list, "b", two, "b"},
        {"a refresh in which the task vanished", Change::list, "b", snapshotOf({approvedTask("m", 9, 0)}, true),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = loadedPage(two, c.before);
        // Replaces the answer that loadedPage used up to now, so the next operation returns the
        // list under test.
        scheduler.answer(c.after);
        // An install carries a time, here 09:00, while a list is sent without one.
        model->load(c.change, c.change == Change::install ? ScheduledTaskTime::make(9, 0) : std::nullopt);
        waitUntilIdle(*model);
        EXPECT_EQ(model->selection(), c.expected);
    }
}

TEST_F(ScheduledTasksPage, TheSearchMatchesNamesAndIdsAndKeepsTheSelection)
{
    auto model = loadedPage(snapshotOf({approvedTask("dev.quenby.orvane.check", 9, 0),
                                        viewOnlyTask("com.example.sync", "Sync Agent"),
                                        viewOnlyTask("org.example.helper")},
                                       true),
                            QStringLiteral("dev.quenby.orvane.check"));
    // Asks the model anew on each call, so the same lambda shows the effect of every query set
    // after it.
    const auto ids = [&] {
        QStringList out;
        for (const ScheduledTaskEntry& task : model->visibleTasks())
            out << task.id;
        return out;
    };
    EXPECT_EQ(ids().size(), 3);
    // The query is trimmed and compared without case: "  EXAMPLE " finds both ids that contain
    // "example".
    model->setQuery(QStringLiteral("  EXAMPLE "));
    EXPECT_EQ(ids(), (QStringList{"com.example.sync", "org.example.helper"}));
    // This text occurs in the name "Sync Agent" but not in the id "com.example.sync", so it proves
    // that names are searched too.
    model->setQuery(QStringLiteral("sync agent"));
    EXPECT_EQ(ids(), QStringList{"com.example.sync"});
    // The hidden selected task is still the one the controls act on.
    ASSERT_TRUE(model->selectedTask());
    EXPECT_EQ(model->selectedTask()->id, QStringLiteral("dev.quenby.orvane.check"));
    EXPECT_TRUE(model->canRun());
    // A query of blanks counts as none and brings all three tasks back.
    model->setQuery(QStringLiteral("   "));
    EXPECT_EQ(ids().size(), 3);
}

TEST_F(ScheduledTasksPage, TheScheduleSheetIsPrefilledAndAcceptsOnlyStrictTimes)
{
    auto model = loadedPage(snapshotOf({approvedTask("m", 7, 30), approvedTask("untimed", std::nullopt, std::nullopt),
                                        viewOnlyTask("a")},
                                       false),
                            QStringLiteral("m"));
    // Opening the sheet copies the selected task's time with leading zeros: hour 7 and minute 30
    // become "07:30".
    model->edit(Change::schedule);
    EXPECT_TRUE(model->isEditingTime());
    EXPECT_EQ(model->operation(), Change::schedule);
    EXPECT_EQ(model->timeText(), QStringLiteral("07:30"));
    // An approved task without a time and a view-only task both fall back to 09:00. The field held
    // "07:30" before, so this also shows that edit overwrites what an earlier sheet left.
    for (const char* selected : {"untimed", "a"}) {
        model->setSelection(QString::fromLatin1(selected));
        model->edit(Change::install);
        EXPECT_EQ(model->timeText(), QStringLiteral("09:00")) << selected;
    }

    // An empty time means the text is refused. The format is two ASCII digits, a colon and two
    // digits, within 00:00 to 23:59. "+1:30" and the Arabic-Indic digits also have five
    // characters, so a length check with a lenient number parser would let them through.
    const struct {
        const char* text;
        std::optional<std::pair<int, int>> time;
    } times[] = {
        {"00:00", std::pair{0, 0}}, {"23:59", std::pair{23, 59}}, {"07:30", std::pair{7, 30}},
        {"7:30", {}},  {" 07:30", {}}, {"07:30 ", {}}, {"07:30:00", {}}, {"0730", {}}, {"24:00", {}},
        {"12:60", {}}, {"+1:30", {}},  {"٠٧:٣٠", {}},  {"", {}},         {":", {}},
    };
    for (const auto& t : times) {
        SCOPED_TRACE(t.text);
        const auto got = ScheduledTasksWorkspaceModel::scheduleTime(QString::fromUtf8(t.text));
        // Once both sides agree on having a value, reading t.time below is valid whenever got is
        // set.
        ASSERT_EQ(got.has_value(), t.time.has_value());
        if (got) {
            EXPECT_EQ(got->hour(), t.time->first);
            EXPECT_EQ(got->minute(), t.time->second);
        }
    }

    model->setSelection(QStringLiteral("m"));
    model->edit(Change::schedule);
    model->setTimeText(QStringLiteral("7:30"));
    model->saveSchedule(); // refused: no valid time
    EXPECT_TRUE(model->isEditingTime());
    model->setTimeText(QStringLiteral("07:30"));
    model->saveSchedule();
    // The sheet closes as soon as a valid time is saved, without waiting for the operation to end.
    EXPECT_FALSE(model->isEditingTime());
    waitUntilIdle(*model);
    // One call is the list from loadedPage and the other the valid save, so the refused save sent
    // nothing.
    ASSERT_EQ(scheduler.calls().size(), 2);
    EXPECT_EQ(scheduler.calls()[1].change, Change::schedule);
    EXPECT_EQ(scheduler.calls()[1].time, ScheduledTaskTime::make(7, 30));

    // Cancelling closes the sheet and sends no call, but leaves the typed text in the field; the
    // next edit fills it anew.
    model->edit(Change::schedule);
    model->setTimeText(QStringLiteral("10:15"));
    model->cancelSchedule();
    EXPECT_FALSE(model->isEditingTime());
    EXPECT_EQ(model->timeText(), QStringLiteral("10:15"));
    EXPECT_EQ(scheduler.calls().size(), 2);
}

TEST_F(ScheduledTasksPage, TheConfirmationNamesTheTaskAndLoadsWithoutATime)
{
    auto model = loadedPage(snapshotOf({approvedTask("m", 9, 0), viewOnlyTask("a")}, true), QStringLiteral("m"));
    // Three changes have a button text of their own; list stands for the rest, which fall back to
    // "Apply".
    const struct {
        Change change;
        QString button;
    } buttons[] = {{Change::run, "Run Now"}, {Change::enable, "Enable Task"}, {Change::disable, "Disable Task"},
                   {Change::list, "Apply"}};
    for (const auto& b : buttons) {
        model->requestConfirmation(b.change);
        EXPECT_TRUE(model->isConfirming());
        EXPECT_EQ(model->confirmationButton(), b.button);
        model->dismissConfirmation();
        EXPECT_FALSE(model->isConfirming());
        // Dismissing hides the question but keeps the change it was asked for, so the title and
        // button can still be read afterwards.
        EXPECT_EQ(model->operation(), b.change);
    }
    EXPECT_EQ(model->confirmationTitle(), QStringLiteral("Apply to mac.local?"));
    EXPECT_EQ(model->confirmationMessage(), QStringLiteral("Orvane - Check Startup Disk Space"));
    // The message names the managed task even while a view-only task is selected; it does not
    // follow the selection.
    model->setSelection(QStringLiteral("a"));
    EXPECT_EQ(model->confirmationMessage(), QStringLiteral("Orvane - Check Startup Disk Space"));

    model->setSelection(QStringLiteral("m"));
    model->requestConfirmation(Change::disable);
    model->acceptConfirmation();
    EXPECT_FALSE(model->isConfirming());
    waitUntilIdle(*model);
    // Only the accepted request reached the scheduler. The four dismissed ones above left no call.
    ASSERT_EQ(scheduler.calls().size(), 2);
    EXPECT_EQ(scheduler.calls()[1].change, Change::disable);
    EXPECT_EQ(scheduler.calls()[1].time, std::nullopt);
}

TEST_F(ScheduledTasksPage, AFailureKeepsTheListAndANewOperationClearsIt)
{
    // The page starts with a message, so that its absence after the failure shows it was cleared
    // and not merely never set.
    auto model = loadedPage(snapshotOf({approvedTask("m", 9, 0), viewOnlyTask("a")}, true, "Listed."),
                            QStringLiteral("a"));
    model->setQuery(QStringLiteral("a"));
    // Answering with a text instead of a snapshot makes the operation fail with that text as its
    // error.
    scheduler.answer(QStringLiteral("launchd could not start the managed task."));
    model->load(Change::run);
    waitUntilIdle(*model);
    EXPECT_EQ(model->error(), QStringLiteral("launchd could not start the managed task."));
    EXPECT_EQ(model->message(), std::nullopt);
    ASSERT_TRUE(model->snapshot());
    EXPECT_EQ(model->snapshot()->tasks.size(), 2);
    EXPECT_EQ(model->selection(), QStringLiteral("a"));
    EXPECT_EQ(model->query(), QStringLiteral("a"));

    // While the scheduler is held no result can arrive, so a cleared error is the work of starting
    // the operation.
    scheduler.hold();
    model->load(Change::list);
    EXPECT_EQ(model->error(), std::nullopt);
    scheduler.release();
    waitUntilIdle(*model);
}

TEST_F(ScheduledTasksPage, LeavingThePageCancelsTheOperationSilently)
{
    scheduler.hold();
    scheduler.answer(QStringLiteral("Should never show."));
    auto model = page();
    model->shown();
    model->hidden();
    // The scheduler is still held here: hidden alone must make the model idle, without an answer
    // and without an error.
    waitUntilIdle(*model);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->snapshot(), std::nullopt);

    // A model dropped mid-operation takes its job's result with it.
    auto dropped = page();
    dropped->shown();
    // The first page's call counts too, so the second call means that the new page's job has
    // really reached the scheduler before the model is dropped.
    ASSERT_TRUE(test::pumpUntil([&] { return scheduler.calls().size() == 2; }));
    // The model goes before the release, so the job finishes with no model left to report to.
    // Nothing is asserted after that; the test is that the late result does no harm.
    dropped.reset();
    scheduler.release();
}

TEST_F(ScheduledTasksPage, TheNextRunColumn)
{
    ScheduledTaskEntry reported = approvedTask("m", 9, 5);
    reported.nextRun = QStringLiteral("2026-01-02 09:05");
    // The order of choice is the reported text, then "Daily" with the padded time for an enabled
    // task that has both hour and minute, and otherwise a dash. The first row has a time as well,
    // which shows that the reported text wins.
    const struct {
        const char* what;
        ScheduledTaskEntry task;
        QString text;
    } cases[] = {
        {"the reported next run", reported, "2026-01-02 09:05"},
        {"an enabled task with a time", approvedTask("m", 9, 5), "Daily 09:05"},
        {"a disabled task", approvedTask("m", 9, 5, "disabled"), "—"},
        {"a task without a minute", approvedTask("m", 9, std::nullopt), "—"},
        {"a view-only job", viewOnlyTask("a"), "—"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScheduledTasksWorkspaceModel::nextRunText(c.task), c.text) << c.what;
}

// The page's default runner is the target's own: here This Mac and a task
// script of a test bundle, run by /bin/sh.
TEST(ScheduledTasksPageOnThisMac, ListsThroughTheBundledScript)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("OrvaneConsole.app"));
    // The doubled backslashes leave \t and \n for the shell's printf to expand. The script echoes
    // its first argument, so the message "Listed for list." proves that the change's text was
    // passed there.
    test::writeFile(bundle + QStringLiteral("/Contents/Resources/Tasks/MacScheduledTasks.sh"),
                    "printf 'OV_TASK\\tdev.q.disk\\t6\\t15\\tEnabled\\n'\n"
                    "printf 'PID\\tStatus\\tLabel\\n-\\t0\\tcom.example.a\\n'\n"
                    "printf 'OV_MESSAGE Listed for %s.\\n' \"$1\"\n");
    // The main bundle is process-wide state: it is set before the model looks for its script, and
    // reset below so that later tests do not point into the deleted directory.
    Bundle::setMainForTesting(bundle);
    ScheduledTasksWorkspaceModel model(ScheduledTaskTarget::mac(), QStringLiteral("This Mac"));
    model.shown();
    ASSERT_TRUE(test::pumpUntil([&] { return !model.isWorking(); }));
    Bundle::setMainForTesting({});
    EXPECT_EQ(model.error(), std::nullopt);
    ASSERT_TRUE(model.snapshot());
    EXPECT_EQ(model.snapshot()->tasks.size(), 2);
    EXPECT_EQ(model.message(), QStringLiteral("Listed for list."));
    EXPECT_EQ(model.selection(), QStringLiteral("dev.q.disk"));
    EXPECT_EQ(ScheduledTasksWorkspaceModel::nextRunText(*model.selectedTask()), QStringLiteral("Daily 06:15"));
}

} // namespace
} // namespace ov
