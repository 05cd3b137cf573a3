/*
 * Drives WorkModel and AgentUpdateModel against fake services and checks the texts, requests and
 * account state that result. Service and Fleet each set up a signed-in console; Sheet holds a
 * WorkModel and records the statuses it shows. Diagnostics runs sleep on the fake clock between
 * polls, so a test moves them on by pumping events and advancing that clock, not by waiting in
 * real time. Declare a Service or Fleet before the models that use it, because the models are
 * built on its console model.
 */
#include "FleetTestDevices.h"
#include "collect/windows/Diagnostics.h"
#include "console/ConsoleTestHost.h"
#include "fakes/FakeAgentJobs.h"
#include "fleet/model/AgentUpdateModel.h"
#include "fleet/model/WorkModel.h"
#include "service/Json.h"

#include <QCoreApplication>
#include <QJsonArray>

#include "platform/Task.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::ConsoleTestHost;
using test::FakeAgentJobs;
using test::FakeOperatorSignIn;
using test::pumpUntil;

const Identifier macID = *Identifier::parse(u"6a1f9c2e-3d4b-4e5f-8a7b-9c0d1e2f3a4b");
const QString reason = QStringLiteral("Ticket 4711: slow disk");

QJsonObject macRecord(bool sections)
{
    QJsonObject record = FakeAgentJobs::device(macID, QStringLiteral("MAC-01"), QStringLiteral("darwin"));
    if (sections)
        record[QStringLiteral("capabilities")] = QJsonObject{{QStringLiteral("diagnostics"), 1}};
    return record;
}

// A signed-in console whose service also answers agent jobs.
struct Service {
    Service()
    {
        // The device list is scripted before sign-in, so that the refresh awaited below already
        // finds the Mac.
        jobs.devices({QJsonArray{macRecord(true)}});
        host.completeSignIn();
        pumpUntil([&] { return !host.model->refreshing(); });
    }
    ~Service()
    {
        // Cancel requests are waited for first, while the fake that answers them still exists.
        Diagnostics::waitForCancelRequests();
        // No worker may outlive the clock and the fake it uses.
        cancelAllTasksAndWait();
    }

    // The order matters: jobs is initialised from host.service, so host must be constructed first
    // and destroyed last.
    ConsoleTestHost host;
    FakeAgentJobs jobs{host.service, FakeOperatorSignIn::Script().token};
};

// The work sheet's model, with every status it showed.
struct Sheet {
    Sheet(Service& service, DeviceWork work)
    {
        model = std::make_unique<WorkModel>(std::move(work), *service.host.model, nullptr, [this] { ++dismissed; },
                                            service.host.clock);
        // Empty statuses and immediate repeats are left out, because changed() also fires for
        // other reasons. Two signals in a row at "Scan running · 40%" give one entry, so tests can
        // compare the whole list.
        QObject::connect(model.get(), &WorkModel::changed, [this] {
            if (!model->status().isEmpty() && (statuses.isEmpty() || statuses.last() != model->status()))
                statuses.append(model->status());
        });
    }
    // Members are destroyed in reverse order, which would take statuses and dismissed away before
    // the model. Resetting the model first keeps both alive for its callbacks, which write to
    // them.
    ~Sheet() { model.reset(); }
    std::unique_ptr<WorkModel> model;
    QStringList statuses;
    int dismissed = 0;
};

// Lets 2-second polls pass until the run has ended.
void runToEnd(Service& service, Sheet& sheet)
{
    ASSERT_TRUE(pumpUntil([&] {
        // Time moves only when something sleeps on the clock. Advancing earlier would be lost on a
        // poll that has not begun its wait yet.
        if (service.host.clock.sleepers() > 0)
            service.host.clock.advance(std::chrono::seconds(2));
        return !sheet.model->running();
    }));
}

FleetDevice mac(bool sections = true)
{
    return json::decode<FleetDevice>(macRecord(sections));
}

TEST(WorkModelTest, ADiagnosticsRunShowsProgressThenTheResultAndRefreshesOnce)
{
    Service service;
    // The first poll reports 40% and the second completes, so the run needs two polls. The
    // result's keys are out of order on purpose: the view must show "a" before "z", indented.
    service.jobs.polls({FakeAgentJobs::job("running", 40), FakeAgentJobs::completed(R"({"z":1,"a":[]})")});
    Sheet sheet(service, DeviceWork{QUuid::createUuid(), mac(), false});
    WorkModel& m = *sheet.model;
    EXPECT_EQ(m.choices(), QStringList({"System summary", "Probe", "Hardware", "Storage", "Performance"}));
    EXPECT_EQ(m.choice(), "System summary");
    m.setChoice("Hardware");
    // The added blanks and line break must be gone from the request, which is compared with the
    // bare reason below.
    m.setReason("  " + reason + "\n");
    ASSERT_TRUE(m.canStart());
    // Sign-in has already listed the devices, so the single refresh after the run is measured
    // against this count.
    const int lists = service.jobs.deviceListCount();
    m.start("view");
    EXPECT_TRUE(m.running());
    EXPECT_FALSE(m.canStart());
    runToEnd(service, sheet);
    EXPECT_EQ(m.result(), "{\n    \"a\": [\n    ],\n    \"z\": 1\n}");
    EXPECT_EQ(sheet.statuses, QStringList({"Requesting diagnostics…", "Scan running · 40%", "Diagnostics complete"}));
    EXPECT_EQ(service.jobs.deviceListCount(), lists + 1);
    ASSERT_EQ(service.jobs.scanRequests().size(), 1);
    EXPECT_EQ(service.jobs.scanRequests()[0].value(u"section"), "Hardware");
    EXPECT_EQ(service.jobs.scanRequests()[0].value(u"reason"), reason);
    EXPECT_EQ(sheet.dismissed, 0);
    EXPECT_EQ(service.jobs.problems(), QStringList());
}

// Runs the same form against two failures at the start request. A 401 ends the session as well as
// showing its text; a 500 only shows its text, leaves the account and the console's error alone,
// and lets the form start again.
TEST(WorkModelTest, A401ShowsItsTextAndSignsOut)
{
    Service service;
    service.jobs.started(FakeAgentJobs::failing(401, QStringLiteral("Session expired")));
    Sheet sheet(service, DeviceWork{QUuid::createUuid(), mac(), false});
    sheet.model->setChoice("Storage");
    sheet.model->setReason(reason);
    sheet.model->start("view");
    runToEnd(service, sheet);
    EXPECT_EQ(sheet.model->status(), "Session expired (HTTP 401)");
    EXPECT_TRUE(sheet.model->result().isEmpty());
    EXPECT_FALSE(service.host.model->account());
    // Another failure is shown but not reported.
    Service other;
    other.jobs.started(FakeAgentJobs::failing(500, QStringLiteral("Agent busy")));
    Sheet again(other, DeviceWork{QUuid::createUuid(), mac(), false});
    again.model->setChoice("Storage");
    again.model->setReason(reason);
    again.model->start("view");
    runToEnd(other, again);
    EXPECT_EQ(again.model->status(), "Agent busy (HTTP 500)");
    EXPECT_TRUE(other.host.model->account());
    EXPECT_FALSE(other.host.model->error());
    EXPECT_TRUE(again.model->canStart()); // may run again
}

TEST(WorkModelTest, ClosingDuringARunCancelsItWithoutAWord)
{
    Service service;
    service.jobs.polls({FakeAgentJobs::job("running", 10)});
    Sheet sheet(service, DeviceWork{QUuid::createUuid(), mac(), false});
    sheet.model->setChoice("Storage");
    sheet.model->setReason(reason);
    sheet.model->start("view");
    // The clock is advanced only until the first poll has been made. Waiting for both the 10%
    // status and a sleeper then leaves the run resting before its second poll, a known point at
    // which to close the sheet.
    ASSERT_TRUE(pumpUntil([&] {
        if (service.host.clock.sleepers() > 0 && service.jobs.pollCount() == 0)
            service.host.clock.advance(std::chrono::seconds(2));
        return sheet.statuses.contains("Scan running · 10%") && service.host.clock.sleepers() > 0;
    }));
    sheet.model.reset(); // the sheet goes away
    // Delivers whatever the closed model may have left queued, so that a late status would show up
    // in the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.statuses.last(), "Scan running · 10%");
    // The cancel request is sent in the background; without this wait the list of cancelled jobs
    // could be read too early.
    Diagnostics::waitForCancelRequests();
    EXPECT_EQ(service.jobs.cancelled(), QList<Identifier>{service.jobs.jobID()});
    EXPECT_FALSE(service.host.model->error());
}

// Covers what the form offers and when it may start. Several sheets share one service and differ
// in the device and in the last DeviceWork field, which is true for the support cases and false
// for the diagnostics ones.
TEST(WorkModelTest, RulesOfTheFormAndTheStart)
{
    Service service;
    // Without capabilities only the summary; a Windows agent offers its own list.
    Sheet plain(service, DeviceWork{QUuid::createUuid(), mac(false), false});
    EXPECT_EQ(plain.model->choices(), QStringList{"System summary"});
    FleetDevice pc = mac();
    // Only the platform differs from the Mac record, so the longer list of choices comes from the
    // platform and not from other capabilities.
    pc.platform = FleetDevice::windowsPlatform;
    Sheet windows(service, DeviceWork{QUuid::createUuid(), pc, false});
    EXPECT_EQ(windows.model->choices().size(), 13);
    EXPECT_EQ(windows.model->choices().at(6), "EventLogs");

    // Pre-authorised access: shown for an admin on Windows and macOS, usable
    // only where the device advertises it.
    FleetDevice linuxBox = mac();
    linuxBox.platform = QStringLiteral("linux");
    Sheet other(service, DeviceWork{QUuid::createUuid(), linuxBox, true});
    EXPECT_FALSE(other.model->showsUnattendedToggle());
    Sheet support(service, DeviceWork{QUuid::createUuid(), mac(), true});
    EXPECT_TRUE(support.model->showsUnattendedToggle());
    EXPECT_FALSE(support.model->canUseUnattended());
    support.model->setReason(reason);
    EXPECT_TRUE(support.model->canStart());
    // The reason is valid and the form could start a moment ago, so the refusal comes from
    // choosing unattended access on a device that does not advertise it.
    support.model->setUnattended(true);
    EXPECT_FALSE(support.model->canStart());
    support.model->start("view"); // ignored
    EXPECT_EQ(support.dismissed, 0);
    EXPECT_EQ(service.host.model->supportWindowCount(), 0);

    // Signed out: the connection's text, the sheet stays.
    support.model->setUnattended(false);
    // With unattended access off the form is valid again, so the start gets as far as the
    // connection and the refusal below is about the missing sign-in.
    service.host.model->signOut();
    support.model->start("view");
    EXPECT_EQ(support.model->status(), "Sign in with Tessary first.");
    EXPECT_EQ(support.dismissed, 0);
    EXPECT_FALSE(support.model->showsUnattendedToggle());
}

// --- agent updates --------------------------------------------------------

struct Fleet {
    Fleet()
    {
        host.fake.update([](FakeOperatorSignIn::Script& s) { s.devices = test::fleetFixtureDevices(); });
        host.completeSignIn();
        // Waiting for the five fixture devices as well as for the refresh to end keeps the tests
        // from indexing a list that is still empty.
        pumpUntil([&] { return host.model->devices().size() == 5 && !host.model->refreshing(); });
    }
    ~Fleet() { cancelAllTasksAndWait(); }
    // The device IDs of the update requests, in the order the service received them. Splitting
    // "/v1/devices/<id>/update" at the slashes gives an empty section 0, "v1", "devices" and then
    // the ID as section 3.
    QList<Identifier> requested() const
    {
        QList<Identifier> ids;
        for (const test::FakeRequest& r : host.service.requests())
            if (r.method == "POST" && r.path.endsWith(u"/update"))
                ids.append(*Identifier::parse(r.path.section('/', 3, 3)));
        return ids;
    }
    ConsoleTestHost host;
};

// Four devices are offered, one is deselected and one is refused with a 409. The other two must
// still be queued, the refusal must be kept under its device's ID, and the operator must stay
// signed in.
TEST(AgentUpdateModelTest, OneRefusedDeviceDoesNotStopTheNext)
{
    Fleet fleet;
    const QList<FleetDevice> devices = fleet.host.model->devices().mid(0, 4);
    const Identifier refused = devices[1].id;
    const Identifier skipped = devices[2].id;
    fleet.host.service.on("POST", "/v1/devices/*/update", [refused](const test::FakeRequest& r, test::FakeReply& reply) {
        if (r.path.contains(refused.raw()))
            return test::FakeManagementService::sendError(reply, 409, "Agent update not supported");
        reply.sendJson(200, QJsonObject{{"queued", true}});
    });
    AgentUpdateModel m(devices, *fleet.host.model);
    EXPECT_EQ(m.title(), "Batch Agent Update");
    EXPECT_EQ(m.selected().size(), 4);
    EXPECT_EQ(m.requestTitle(), "Request 4 Updates");
    m.setSelected(skipped, false);
    EXPECT_EQ(m.requestTitle(), "Request 3 Updates");
    EXPECT_FALSE(m.canRequest());
    m.setReason(" Ticket 99 ");
    ASSERT_TRUE(m.canRequest());
    // Requests from sign-in come before this index, so sent[0] below is the first update request.
    const int before = int(fleet.host.service.requests().size());
    m.requestUpdates();
    EXPECT_TRUE(m.busy());
    ASSERT_TRUE(pumpUntil([&] { return !m.busy(); }));
    EXPECT_TRUE(m.submitted());
    // The requests follow the order of the device list, and the deselected device is not among
    // them.
    EXPECT_EQ(fleet.requested(), QList<Identifier>({devices[0].id, refused, devices[3].id}));
    EXPECT_EQ(m.queued(), QSet<Identifier>({devices[0].id, devices[3].id}));
    EXPECT_EQ(m.failures(), (QHash<Identifier, QString>{{refused, "Agent update not supported (HTTP 409)"}}));
    const QList<test::FakeRequest> sent = fleet.host.service.requests().mid(before);
    EXPECT_EQ(sent[0].body, R"({"reason":"Ticket 99"})");
    EXPECT_EQ(sent.last().path, "/v1/devices"); // one refresh at the end
    EXPECT_TRUE(fleet.host.model->account());
}

TEST(AgentUpdateModelTest, LosingManagePartWayEndsTheRunSubmitted)
{
    Fleet fleet;
    const QList<FleetDevice> devices = fleet.host.model->devices().mid(0, 3);
    // The first reply comes with the operator already signed out.
    fleet.host.service.on("POST", "/v1/devices/*/update", [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendJson(200, QJsonObject{});
    });
    AgentUpdateModel m(devices, *fleet.host.model);
    m.setReason("Ticket 100");
    m.requestUpdates();
    // Signing out before any events are pumped lets the first request finish but stops the run
    // before the second device. What was sent counts as queued, and the devices not reached are
    // not reported as failures.
    fleet.host.model->signOut();
    ASSERT_TRUE(pumpUntil([&] { return !m.busy(); }));
    EXPECT_TRUE(m.submitted());
    EXPECT_EQ(fleet.requested(), QList<Identifier>{devices[0].id});
    EXPECT_EQ(m.queued(), QSet<Identifier>{devices[0].id});
    EXPECT_TRUE(m.failures().isEmpty());
    EXPECT_FALSE(m.error());

    // Signed out from the start: the connection's text, and the sheet may try again.
    AgentUpdateModel again(devices.mid(0, 1), *fleet.host.model);
    EXPECT_EQ(again.title(), "Request Agent Update");
    EXPECT_EQ(again.requestTitle(), "Request Update");
    again.setReason("Ticket 101");
    again.requestUpdates();
    EXPECT_EQ(again.error(), "Sign in with Tessary first.");
    EXPECT_FALSE(again.busy());
    EXPECT_FALSE(again.submitted());
    // The reason is still filled in, but with no device selected there is nothing to request.
    again.clearSelection();
    EXPECT_FALSE(again.canRequest());
}

TEST(AgentUpdateModelTest, DeviceLinesNameTheTarget)
{
    const QList<FleetDevice> devices =
        json::decodeBytes<QList<FleetDevice>>(test::fixture(QStringLiteral("fleet/devices.json")));
    EXPECT_EQ(AgentUpdateModel::deviceLine(devices[0]), "Northwind Freight · 2.14.0 → 2.15.1");
    // No published version, or no record: the current release.
    EXPECT_EQ(AgentUpdateModel::deviceLine(devices[4]), "Zeta Logistics · 2.15.0 → Current release");
    // This device showed 2.15.1 as its target above; without its update record the same line falls
    // back to the general wording.
    FleetDevice bare = devices[0];
    bare.agentUpdate.reset();
    EXPECT_EQ(AgentUpdateModel::deviceLine(bare), "Northwind Freight · 2.14.0 → Current release");
}

} // namespace
} // namespace ov
