/*
 * Drives the device page's model against a fake management service and a clock that the tests
 * advance by hand. A Page owns the console host, the model under test and the names passed to its
 * selection callback. Signing in fills the host's device list; the tests then change selection,
 * filters, tabs or time and read the outcome from the model, the callback record and the service's
 * request log. Refreshes finish asynchronously, so their results are awaited with pumpUntil()
 * before they are checked.
 */
#include "console/ConsoleTestHost.h"
#include "FleetTestDevices.h"
#include "fleet/model/ManagedDevicesModel.h"
#include "service/Json.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include "platform/Task.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::ConsoleTestHost;
using test::FakeOperatorSignIn;
using test::pumpUntil;


// Compares the whole path, so a request to a longer path below it is not counted. Callers compare
// with a count taken after sign-in, because signing in lists the devices too.
int deviceRequests(const test::FakeManagementService& service)
{
    int count = 0;
    for (const test::FakeRequest& r : service.requests())
        count += r.path == u"/v1/devices";
    return count;
}

// Repeats one digit around the fixed 4 and 8 of a version 4 UUID: idOf(3) is
// 33333333-3333-4333-8333-333333333333. Keep n between 0 and 9, since '0' + n must stay a digit
// and the parse result is dereferenced directly.
Identifier idOf(int n)
{
    return *Identifier::parse(QString(8, QChar('0' + n)) + "-" + QString(4, QChar('0' + n)) + "-4"
                              + QString(3, QChar('0' + n)) + "-8" + QString(3, QChar('0' + n)) + "-"
                              + QString(12, QChar('0' + n)));
}

struct Page {
    explicit Page(std::optional<Identifier> preferred = std::nullopt, bool deployment = false)
    {
        // The script has to hold the devices before signIn() runs. The model is built while still
        // signed out, so it sees the sign-in as a change.
        host.fake.update([](FakeOperatorSignIn::Script& s) { s.devices = test::fleetFixtureDevices(); });
        model = std::make_unique<ManagedDevicesModel>(
            *host.model, preferred, deployment, [this](const FleetDevice& d) { chosen.append(d.name); }, host.clock);
    }
    ~Page()
    {
        // The model goes first, while the host it was built on still exists; the members are
        // destroyed only after this body has run.
        model.reset();
        // No worker may outlive the clock and the fake it uses.
        cancelAllTasksAndWait();
    }
    void signIn()
    {
        host.completeSignIn();
        // Waiting for the refresh to end as well keeps a late reply out of the request counts. A
        // failed ASSERT leaves only signIn(); the calling test goes on.
        ASSERT_TRUE(pumpUntil([&] { return host.model->devices().size() == 5 && !host.model->refreshing(); }));
    }

    // Host and chosen are declared before the model because it is built on the first and its
    // callback appends to the second.
    ConsoleTestHost host;
    QStringList chosen;
    std::unique_ptr<ManagedDevicesModel> model;
};

TEST(ManagedDevicesModelTest, SignInListsDevicesAndTheSelectionRuleHandsThemOver)
{
    Page page;
    page.signIn();
    ManagedDevicesModel& m = *page.model;
    EXPECT_EQ(m.visibleDevices().size(), 5);
    EXPECT_TRUE(m.canManage());

    m.setSelection(idOf(4));
    EXPECT_EQ(page.chosen, QStringList{"Reception-Mac"});
    m.setSelection(idOf(4)); // the same row again calls nothing
    EXPECT_EQ(page.chosen.size(), 1);
    m.setSelection(std::nullopt);
    EXPECT_FALSE(m.selection());
    EXPECT_EQ(page.chosen.size(), 1);

    // A hidden device keeps its selection but has no panel.
    m.setSelection(idOf(1));
    m.setFilter(FleetFilter::offline);
    EXPECT_EQ(m.selection(), idOf(1));
    EXPECT_FALSE(m.selectedVisibleDevice());
    EXPECT_TRUE(m.selectedDevice());
    // Selecting a hidden id stores it without a hand-over.
    m.setSelection(idOf(3));
    // ACCOUNTS-02 was added by idOf(1), selected while the list was unfiltered; idOf(3), hidden by
    // the offline filter, added nothing.
    EXPECT_EQ(page.chosen, QStringList({"Reception-Mac", "ACCOUNTS-02"}));

    // The batch takes the eligible devices of the filtered list.
    m.setFilter(FleetFilter::all);
    m.requestBatchUpdate();
    ASSERT_TRUE(m.updateTarget());
    EXPECT_EQ(m.updateTarget()->devices.size(), 1);
    // Emptied by hand, so the missing target below shows that a request without eligible devices
    // sets none.
    m.setUpdateTarget(std::nullopt);
    m.setFilter(FleetFilter::offline);
    m.requestBatchUpdate();
    EXPECT_FALSE(m.updateTarget());
}

TEST(ManagedDevicesModelTest, PreferredDeviceAndDeploymentInputs)
{
    Page page(idOf(2), true);
    page.signIn();
    ManagedDevicesModel& m = *page.model;
    EXPECT_EQ(m.selection(), idOf(2));
    EXPECT_EQ(m.tab(), FleetTab::deployment);
    // Selecting through the preferred device, here or by setPreferredDevice() below, does not call
    // the callback; setSelection() does.
    EXPECT_TRUE(page.chosen.isEmpty());
    // Null means no preference and leaves the selection alone; it does not clear it.
    m.setPreferredDevice(std::nullopt);
    EXPECT_EQ(m.selection(), idOf(2));
    m.setPreferredDevice(idOf(5));
    EXPECT_EQ(m.selection(), idOf(5));
    m.setTab(FleetTab::devices);
    m.setOpenDeployment(false);
    EXPECT_EQ(m.tab(), FleetTab::devices);
    EXPECT_TRUE(page.chosen.isEmpty());
}

TEST(ManagedDevicesModelTest, AutoRefreshFollowsTheClockTheToggleAndThePage)
{
    Page page;
    ManagedDevicesModel& m = *page.model;
    m.setShown(true);
    EXPECT_FALSE(m.autoRefreshRunning()); // signed out
    page.signIn();
    ASSERT_TRUE(m.autoRefreshRunning());
    // Baseline for the counts below, taken once the sign-in refresh has ended.
    const int afterSignIn = deviceRequests(page.host.service);

    // Nothing before 30 seconds; one refresh at 30.
    page.host.clock.waitForSleepers(1);
    // The loop has to be asleep on the clock before time moves, or its 30 seconds would start from
    // the later time.
    page.host.clock.advance(std::chrono::seconds(29));
    // Lets a wrongly early refresh reach the service, so that the unchanged count means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(deviceRequests(page.host.service), afterSignIn);
    page.host.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return deviceRequests(page.host.service) == afterSignIn + 1; }));
    // Then it sleeps again.
    ASSERT_TRUE(pumpUntil([&] { return page.host.clock.sleepers() >= 1 && !page.host.model->refreshing(); }));
    page.host.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(pumpUntil([&] { return deviceRequests(page.host.service) == afterSignIn + 2; }));
    ASSERT_TRUE(pumpUntil([&] { return page.host.clock.sleepers() >= 1 && !page.host.model->refreshing(); }));

    // Off ends the loop; on again waits a new 30 seconds.
    m.setAutoRefresh(false);
    EXPECT_FALSE(m.autoRefreshRunning());
    // The cancelled sleeper must be gone first, or waitForSleepers(1) below could be satisfied by
    // the old loop.
    ASSERT_TRUE(pumpUntil([&] { return page.host.clock.sleepers() == 0; }));
    page.host.clock.advance(std::chrono::seconds(60));
    m.setAutoRefresh(true);
    page.host.clock.waitForSleepers(1);
    // The 60 seconds spent switched off do not count: 20 seconds after the restart nothing is
    // sent, and 10 more complete the new interval.
    page.host.clock.advance(std::chrono::seconds(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(deviceRequests(page.host.service), afterSignIn + 2);
    page.host.clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(pumpUntil([&] { return deviceRequests(page.host.service) == afterSignIn + 3; }));

    // Leaving the page ends it.
    ASSERT_TRUE(pumpUntil([&] { return !page.host.model->refreshing(); }));
    m.setShown(false);
    EXPECT_FALSE(m.autoRefreshRunning());
    m.setShown(true);
    EXPECT_TRUE(m.autoRefreshRunning());
    // Sign-out ends it too.
    m.signOut();
    EXPECT_FALSE(m.autoRefreshRunning());
}

TEST(ManagedDevicesModelTest, SignOutFromAnyCauseResetsThePage)
{
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton);
        Page page;
        page.signIn();
        ManagedDevicesModel& m = *page.model;
        m.setSelection(idOf(1));
        // These setters move the page away from its defaults, so the checks below can tell a reset
        // value from a kept one.
        m.setSearch("acc");
        m.setClientFilter("Northwind Freight");
        m.setFilter(FleetFilter::attention);
        m.setConnectionState("Online");
        m.setAutoRefresh(false);
        m.setTab(FleetTab::deployment);
        // first() needs a non-empty list, so at least one fixture device must pass the search,
        // client, attention and Online filters together.
        m.requestWork(m.visibleDevices().first(), true);
        ASSERT_TRUE(m.work());
        if (byButton) {
            m.signOut();
        } else {
            // A 401 on a refresh signs the operator out.
            page.host.service.on("GET", "/v1/devices", [](const test::FakeRequest&, test::FakeReply& reply) {
                test::FakeManagementService::sendError(reply, 401, "Session expired");
            });
            m.refresh();
            ASSERT_TRUE(pumpUntil([&] { return !page.host.model->account(); }));
            EXPECT_EQ(page.host.model->error(), "Session expired (HTTP 401)");
        }
        // Selection, pending work, search, client filter and tab belong to the session and are
        // reset.
        EXPECT_FALSE(m.selection());
        EXPECT_FALSE(m.work());
        EXPECT_FALSE(m.updateTarget());
        EXPECT_TRUE(m.search().isEmpty());
        EXPECT_TRUE(m.clientFilter().isEmpty());
        EXPECT_EQ(m.tab(), FleetTab::devices);
        // Status filter, connection state and the auto-refresh switch are kept across a sign-out.
        EXPECT_EQ(m.filter(), FleetFilter::attention);
        EXPECT_EQ(m.connectionState(), "Online");
        EXPECT_FALSE(m.autoRefresh());
    }
}

TEST(ManagedDevicesModelTest, NoResetWhenCreatedSignedOut)
{
    Page page(idOf(3), true);
    EXPECT_EQ(page.model->selection(), idOf(3));
    EXPECT_EQ(page.model->tab(), FleetTab::deployment);
    // Nobody was signed in, so this is no change of state, and the preferred device stays
    // selected.
    page.host.model->signOut();
    EXPECT_EQ(page.model->selection(), idOf(3));
}

} // namespace
} // namespace ov
