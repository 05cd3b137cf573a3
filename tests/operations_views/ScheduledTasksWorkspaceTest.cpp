/*
 * Exercises the scheduled tasks page with a fake scheduler in place of launchd or the Windows Task
 * Scheduler. The page is given the fake's apply function, and the fake records each call and
 * returns the answer queued by the test. Answers must be queued before the page is shown, because
 * showing it with a target loads the list. Tests then use the table, the control buttons, the
 * confirmation and the time sheet, and compare the recorded calls with what the user did. Holding
 * and releasing the fake makes the state during a call visible.
 */
#include "operations/views/ScheduledTasksWorkspace.h"

#include "ViewTestHost.h"
#include "collect_windows/TestBundle.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "operations_model/FakeTaskScheduler.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::approvedTask;
using test::viewOnlyTask;
using Change = ScheduledTaskChange;

// Labels are matched in full, ellipsis included. The confirmation's "Run Now" therefore cannot be
// mistaken for the page's "Run Now…".
const QString addTask = QStringLiteral("Add Disk Space Task…");
const QString runNow = QStringLiteral("Run Now…");
const QString enableTask = QStringLiteral("Enable…");
const QString disableTask = QStringLiteral("Disable…");
const QString editSchedule = QStringLiteral("Edit Schedule…");

class ScheduledTasksView : public ::testing::Test {
protected:
    // The page, owned by the host window it is shown in.
    ScheduledTasksWorkspace* page(std::optional<ScheduledTaskTarget> target, const QString& label)
    {
        // The page keeps using the fixture's scheduler, so it has to be destroyed before the
        // fixture; the host in each test body sees to that.
        auto* view = new ScheduledTasksWorkspace(std::move(target), label, nullptr, scheduler.apply());
        view->setMinimumHeight(860);
        view->setStyle(&cardStyle);
        // setStyle on the page does not reach its children, so each one is given the style. The
        // style object stays with the fixture.
        for (QWidget* child : view->findChildren<QWidget*>())
            child->setStyle(&cardStyle);
        return view;
    }

    // Returns the first button with exactly this text, or null. Callers that use the result
    // directly rely on the button being there.
    static QPushButton* button(QWidget* root, const QString& text)
    {
        for (QPushButton* b : root->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    // Collects the labels that would show with the root. Empty ones are skipped, so the list holds
    // just real text.
    static QStringList texts(QWidget* root)
    {
        QStringList out;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisibleTo(root) && !label->text().isEmpty())
                out.append(label->text());
        }
        return out;
    }

    // Pumps events until the model has no call running, then settles so that widgets match the
    // model. A timeout leaves this helper, not the calling test.
    static void waitUntilIdle(ScheduledTasksWorkspace& view)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return !view.model().isWorking(); }));
        test::ViewTestHost::settle();
    }

    static QTableWidget* table(QWidget* view) { return view->findChild<QTableWidget*>(QStringLiteral("tasks")); }

    // Reads a row as displayed. Every cell must hold an item, and index counts the rows left after
    // a search.
    static QStringList row(QTableWidget* tasks, int index)
    {
        QStringList cells;
        for (int column = 0; column < tasks->columnCount(); ++column)
            cells << tasks->item(index, column)->text();
        return cells;
    }

    // A Mac's list: the managed task, then jobs of the account.
    static ScheduledTaskSnapshot macList(const QString& state = QStringLiteral("Enabled"))
    {
        // Times 7 and 30 become "Daily 07:30" in the table.
        ScheduledTaskEntry managed = approvedTask(QStringLiteral("dev.quenby.orvane.check-startup-disk"), 7, 30, state);
        managed.result = QStringLiteral("0");
        ScheduledTaskEntry sync = viewOnlyTask(QStringLiteral("com.example.sync"));
        sync.state = QStringLiteral("Running");
        ScheduledTaskEntry helper = viewOnlyTask(QStringLiteral("org.example.helper"));
        // This job keeps the state viewOnlyTask gives it, shown as "Loaded", and has a negative
        // last result to display as it is.
        helper.result = QStringLiteral("-9");
        ScheduledTaskEntry updater = viewOnlyTask(QStringLiteral("com.vendor.updater.with.a.rather.long.launchd.label"));
        updater.lastRun = QStringLiteral("2026-12-28 06:00");
        updater.nextRun = QStringLiteral("2026-12-29 06:00");
        // The page hides its add button for this snapshot, whose last value is true; the snapshots
        // below that pass false show it.
        return ScheduledTaskSnapshot{{managed, sync, helper, updater}, QStringLiteral("Listed 4 tasks."), true};
    }

    test::FakeTaskScheduler scheduler;
    WorkspaceCardStyle cardStyle;
};

TEST_F(ScheduledTasksView, WithoutATargetTheHintShowsAndNothingLoads)
{
    auto* view = page(std::nullopt, QStringLiteral("Target device"));
    test::ViewTestHost host(view, QSize(980, 940));
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains(QStringLiteral("Scheduled Tasks")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Target device · Connect to a target")));
    EXPECT_TRUE(shown.contains(
        QStringLiteral("Probe a Windows PC over WinRM HTTPS, connect to a Mac over SSH, or select This Mac.")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Shows jobs loaded for the macOS account. LaunchAgents report the "
                                               "last exit status when available.")));
    EXPECT_FALSE(button(view, QStringLiteral("Refresh"))->isEnabled());
    // The add button is hidden without a target, whereas the four task controls stay visible but
    // disabled.
    EXPECT_FALSE(button(view, addTask)->isVisibleTo(view));
    for (const QString& text : {runNow, enableTask, disableTask, editSchedule})
        EXPECT_FALSE(button(view, text)->isEnabled()) << text.toStdString();
    QStringList cards;
    for (QGroupBox* box : view->findChildren<QGroupBox*>())
        cards << box->title();
    EXPECT_EQ(cards, (QStringList{"Task Inventory", "Approved Task Controls"}));
    EXPECT_EQ(table(view)->height(), 315);
    // Without a target even the first listing is left out.
    EXPECT_TRUE(scheduler.calls().isEmpty());
    ASSERT_TRUE(host.saveScreenshots(QStringLiteral("scheduled-tasks-no-target")));
}

TEST_F(ScheduledTasksView, AMacListWithItsControls)
{
    // Queued before the page exists, since the first load starts without a click.
    scheduler.answer(macList());
    auto* view = page(ScheduledTaskTarget::mac(), QStringLiteral("This Mac"));
    test::ViewTestHost host(view, QSize(980, 940));
    waitUntilIdle(*view);
    // Exactly one call, and it is a listing: opening the page changes nothing on the target.
    ASSERT_EQ(scheduler.calls().size(), 1);
    EXPECT_EQ(scheduler.calls()[0].change, Change::list);

    QTableWidget* tasks = table(view);
    QStringList headers;
    for (int column = 0; column < tasks->columnCount(); ++column)
        headers << tasks->horizontalHeaderItem(column)->text();
    // Compared with columns() and then with the literal titles, so a change to that function
    // cannot pass unseen.
    EXPECT_EQ(headers, ScheduledTasksWorkspace::columns());
    EXPECT_EQ(headers, (QStringList{"Task", "State", "Last Run", "Next Run", "Last Result", "Controls"}));
    ASSERT_EQ(tasks->rowCount(), 4);
    // The managed task shows its readable name instead of its id, and the missing last run shows
    // as a dash.
    EXPECT_EQ(row(tasks, 0), (QStringList{"Orvane - Check Startup Disk Space", "Enabled", "—", "Daily 07:30", "0",
                                         "Approved"}));
    EXPECT_EQ(row(tasks, 2), (QStringList{"org.example.helper", "Loaded", "—", "—", "-9", "View only"}));
    // A next run that the snapshot gives as text is shown unchanged, unlike the daily time built
    // from hour and minute.
    EXPECT_EQ(row(tasks, 3)[3], QStringLiteral("2026-12-29 06:00"));
    EXPECT_EQ(tasks->horizontalHeader()->sectionSize(5), 87);

    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains(QStringLiteral("This Mac · macOS LaunchAgents")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Listed 4 tasks.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Shows jobs loaded for the macOS account. LaunchAgents report the "
                                              "last exit status when available.")));
    EXPECT_TRUE(shown.contains(
        QStringLiteral("Check Startup Disk Space runs daily at the target’s local time under the task account.")));
    // The first approved task is selected, and its id shown.
    EXPECT_EQ(tasks->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_TRUE(shown.contains(QStringLiteral("dev.quenby.orvane.check-startup-disk")));
    // The managed task is already in the list, so there is nothing to add.
    EXPECT_FALSE(button(view, addTask)->isVisibleTo(view));
    EXPECT_TRUE(button(view, runNow)->isEnabled());
    // The selected task is enabled, so disabling is offered and enabling is not.
    EXPECT_FALSE(button(view, enableTask)->isEnabled());
    EXPECT_TRUE(button(view, disableTask)->isEnabled());
    EXPECT_TRUE(button(view, editSchedule)->isEnabled());
    EXPECT_FALSE(view->findChild<QProgressBar*>(QStringLiteral("progress"))->isVisibleTo(view));
    ASSERT_TRUE(host.saveScreenshots(QStringLiteral("scheduled-tasks-mac")));

    // A view-only job: all four controls off.
    tasks->selectRow(1);
    // Selecting a table row updates the model, and the buttons follow the model's selection.
    EXPECT_EQ(view->model().selection(), QStringLiteral("com.example.sync"));
    for (const QString& text : {runNow, enableTask, disableTask, editSchedule})
        EXPECT_FALSE(button(view, text)->isEnabled()) << text.toStdString();

    // A search that hides the selected job keeps it selected.
    QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("search")), QStringLiteral("HELPER"));
    // The upper-case search text finds a lower-case label, so matching ignores case.
    ASSERT_EQ(tasks->rowCount(), 1);
    EXPECT_EQ(tasks->item(0, 0)->text(), QStringLiteral("org.example.helper"));
    EXPECT_EQ(view->model().selection(), QStringLiteral("com.example.sync"));
    // The selected id is still shown although its row is filtered out, so the user can see which
    // job the controls refer to.
    EXPECT_TRUE(texts(view).contains(QStringLiteral("com.example.sync")));
}

TEST_F(ScheduledTasksView, RunNowAsksFirstAndAFailureKeepsTheList)
{
    // This answers the listing; the failure is queued later, just before the call that should
    // receive it.
    scheduler.answer(macList());
    auto* view = page(ScheduledTaskTarget::mac(), QStringLiteral("mac.local"));
    test::ViewTestHost host(view, QSize(980, 940));
    waitUntilIdle(*view);

    button(view, runNow)->click();
    auto* dialog = view->findChild<QMessageBox*>(QStringLiteral("confirmTask"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), QStringLiteral("Apply to mac.local?"));
    EXPECT_EQ(dialog->informativeText(), QStringLiteral("Orvane - Check Startup Disk Space"));
    button(dialog, QStringLiteral("Cancel"))->click();
    test::ViewTestHost::settle();
    EXPECT_FALSE(view->model().isConfirming());
    // Still the first listing alone: neither asking nor cancelling reached the scheduler.
    EXPECT_EQ(scheduler.calls().size(), 1);

    // An answer given as text makes the next call fail with that message.
    scheduler.answer(QStringLiteral("launchd could not start the managed task."));
    // Holds the call open so that the progress bar and the disabled buttons can be checked before
    // the failure arrives.
    scheduler.hold();
    button(view, runNow)->click();
    // Looked up again, because the earlier dialog was closed and its pointer must not be reused.
    dialog = view->findChild<QMessageBox*>(QStringLiteral("confirmTask"));
    ASSERT_TRUE(dialog);
    button(dialog, QStringLiteral("Run Now"))->click();
    test::ViewTestHost::settle();
    EXPECT_TRUE(view->findChild<QProgressBar*>(QStringLiteral("progress"))->isVisibleTo(view));
    EXPECT_FALSE(button(view, QStringLiteral("Refresh"))->isEnabled());
    EXPECT_FALSE(button(view, runNow)->isEnabled());
    scheduler.release();
    waitUntilIdle(*view);
    // A listing and a run. The failed run is not followed by another listing.
    ASSERT_EQ(scheduler.calls().size(), 2);
    EXPECT_EQ(scheduler.calls()[1].change, Change::run);
    // Only a schedule change carries a time.
    EXPECT_EQ(scheduler.calls()[1].time, std::nullopt);

    auto* error = view->findChild<QWidget*>(QStringLiteral("errorLine"));
    EXPECT_TRUE(error->isVisibleTo(view));
    EXPECT_TRUE(texts(view).contains(QStringLiteral("launchd could not start the managed task.")));
    // The error takes the place of the old status message, while the four rows loaded earlier
    // stay.
    EXPECT_FALSE(texts(view).contains(QStringLiteral("Listed 4 tasks.")));
    EXPECT_EQ(table(view)->rowCount(), 4);
    ASSERT_TRUE(host.saveScreenshots(QStringLiteral("scheduled-tasks-failure")));
}

TEST_F(ScheduledTasksView, TheScheduleSheetSendsAStrictTime)
{
    scheduler.answer(macList());
    auto* view = page(ScheduledTaskTarget::mac(), QStringLiteral("mac.local"));
    test::ViewTestHost host(view, QSize(980, 940));
    waitUntilIdle(*view);

    button(view, editSchedule)->click();
    // The sheet is looked up after pending events have been handled.
    test::ViewTestHost::settle();
    auto* sheet = view->findChild<QDialog*>(QStringLiteral("scheduleSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 360);
    EXPECT_TRUE(texts(sheet).contains(QStringLiteral("Edit Daily Schedule")));
    EXPECT_TRUE(texts(sheet).contains(QStringLiteral("mac.local")));
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("timeField"));
    // The field starts with the task's present time, written with two digits for the hour.
    EXPECT_EQ(field->text(), QStringLiteral("07:30"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("24-hour time (HH:mm)"));
    QPushButton* save = button(sheet, QStringLiteral("Save Schedule"));
    EXPECT_TRUE(save->isEnabled());
    // Saves one picture per colour scheme, with the name completing the file name, as in
    // "scheduled-tasks-sheet-dark".
    for (auto [dark, name] : {std::pair{false, "light"}, std::pair{true, "dark"}}) {
        host.setScheme(dark ? WorkspaceTheme::Scheme::dark : WorkspaceTheme::Scheme::light);
        ASSERT_TRUE(sheet->grab().save(test::screenshotPath(QStringLiteral("scheduled-tasks-sheet-") + name)));
    }

    field->clear();
    // "6:45" is a readable time but lacks the leading zero of HH:mm, so saving stays off; "06:45"
    // is accepted below.
    QTest::keyClicks(field, QStringLiteral("6:45"));
    EXPECT_FALSE(save->isEnabled());
    field->clear();
    QTest::keyClicks(field, QStringLiteral("06:45"));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    test::ViewTestHost::settle();
    // Editing ends when the schedule is sent, not when the scheduler answers.
    EXPECT_FALSE(view->model().isEditingTime());
    waitUntilIdle(*view);
    EXPECT_FALSE(view->findChild<QDialog*>(QStringLiteral("scheduleSheet")));
    // The first call is the listing, the second the new schedule, with the typed text parsed to
    // hour 6 and minute 45.
    ASSERT_EQ(scheduler.calls().size(), 2);
    EXPECT_EQ(scheduler.calls()[1].change, Change::schedule);
    EXPECT_EQ(scheduler.calls()[1].time, ScheduledTaskTime::make(6, 45));

    // Escape closes the sheet like Cancel, and sends nothing.
    button(view, editSchedule)->click();
    test::ViewTestHost::settle();
    // Saving removed the previous sheet, so this one is found anew.
    sheet = view->findChild<QDialog*>(QStringLiteral("scheduleSheet"));
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet->findChild<QLineEdit*>(QStringLiteral("timeField")), Qt::Key_Escape);
    test::ViewTestHost::settle();
    EXPECT_FALSE(view->model().isEditingTime());
    // The count has not moved since the save, so Escape sent nothing.
    EXPECT_EQ(scheduler.calls().size(), 2);
}

TEST_F(ScheduledTasksView, AWindowsPCShowsItsSchedulerWithoutTheMacCaption)
{
    const test::TestBundle bundle({QStringLiteral("DirectDiagnostics.ps1")});
    // The id is a path with a folder, and the second argument is the name the table shows.
    ScheduledTaskEntry other = viewOnlyTask(QStringLiteral("\\Vendor\\Updater"), QStringLiteral("Updater"));
    other.state = QStringLiteral("Ready");
    other.lastRun = QStringLiteral("2026-12-28 03:00");
    other.result = QStringLiteral("0x0");
    // A snapshot without a status message, holding one job that can only be viewed.
    scheduler.answer(ScheduledTaskSnapshot{{other}, std::nullopt, false});
    const DirectWinRM winRM(WinRMTarget(QStringLiteral("pc01"), 5986), WinRMAuthentication::integrated());
    auto* view = page(ScheduledTaskTarget::windows(winRM), QStringLiteral("pc01"));
    test::ViewTestHost host(view, QSize(980, 940));
    waitUntilIdle(*view);
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains(QStringLiteral("pc01 · Windows Task Scheduler")));
    // The caption is not created for a Windows target at all, so the lookup gives null.
    EXPECT_FALSE(view->findChild<QLabel*>(QStringLiteral("macCaption")));
    EXPECT_EQ(row(table(view), 0), (QStringList{"Updater", "Ready", "2026-12-28 03:00", "—", "0x0", "View only"}));
    // No managed task is in the list, so the page offers to add one.
    EXPECT_TRUE(button(view, addTask)->isVisibleTo(view));
    // Only an approved task is selected on load. With none present the selection stays empty and
    // the line for the selected task is hidden.
    EXPECT_EQ(view->model().selection(), std::nullopt);
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("selectedTask"))->isVisibleTo(view));
    ASSERT_TRUE(host.saveScreenshots(QStringLiteral("scheduled-tasks-windows")));
}

TEST_F(ScheduledTasksView, AnUnreservedMacOffersTheTaskAndLeavingCancelsSilently)
{
    // The list holds an unrelated job and no managed task, which is what makes the add button
    // appear on a Mac too.
    scheduler.answer(ScheduledTaskSnapshot{{viewOnlyTask(QStringLiteral("com.example.sync"))}, std::nullopt, false});
    auto* mac = page(ScheduledTaskTarget::mac(MacSSHTarget(QStringLiteral("10.0.0.5"), QStringLiteral("ann"), QStringLiteral("22"))),
                     QStringLiteral("ann@10.0.0.5"));
    test::ViewTestHost macHost(mac, QSize(980, 940));
    waitUntilIdle(*mac);
    EXPECT_TRUE(button(mac, addTask)->isVisibleTo(mac));
    EXPECT_TRUE(button(mac, addTask)->isEnabled());
    button(mac, addTask)->click();
    test::ViewTestHost::settle();
    auto* sheet = mac->findChild<QDialog*>(QStringLiteral("scheduleSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(texts(sheet).contains(QStringLiteral("Add Disk Space Task")));
    // Adding uses the same sheet as editing, but with its own title and a start value of 09:00,
    // there being no present time to show.
    EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("timeField"))->text(), QStringLiteral("09:00"));
    // Cancelling sends nothing; the final count of two calls depends on it.
    button(sheet, QStringLiteral("Cancel"))->click();
    test::ViewTestHost::settle();

    // Keeps the refresh running so that the page is left in the middle of a call.
    scheduler.hold();
    button(mac, QStringLiteral("Refresh"))->click();
    EXPECT_TRUE(mac->model().isWorking());
    // Hiding stands for leaving the page, and it has to happen before the release, while the call
    // is still open.
    mac->hide();
    scheduler.release();
    waitUntilIdle(*mac);
    // Leaving is not a failure, so no error is kept to greet the user on return.
    EXPECT_EQ(mac->model().error(), std::nullopt);
    // The first listing and the refresh; hiding the page starts no further call.
    EXPECT_EQ(scheduler.calls().size(), 2);
    // The list is still there after the interrupted refresh, with its one job.
    EXPECT_EQ(mac->model().snapshot()->tasks.size(), 1);
}

} // namespace
} // namespace ov
