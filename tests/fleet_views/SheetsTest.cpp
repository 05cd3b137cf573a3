/*
 * Exercises the console's work sheets and the batch update sheet as an operator would, by typing,
 * toggling and clicking, then checks both the widgets and the requests that reached the fake
 * service. Every test starts signed in, because the fixture completes the sign-in before the test
 * body runs. Sheets are opened without blocking and delete themselves on closing, so tests hold
 * them through QPointer where they must see them go. Support sheets hand over to separate session
 * windows counted by the model, while diagnostics and updates show their outcome in the sheet
 * itself.
 */
#include "fleet/views/AgentUpdateRequest.h"
#include "fleet/views/SupportWindowSeam.h"
#include "fleet/views/WorkView.h"

#include "ViewTestHost.h"
#include "collect/windows/Diagnostics.h"
#include "console/ConsoleTestHost.h"
#include "fakes/FakeAgentJobs.h"
#include "fakes/FakeSupportService.h"
#include "fleet_model/FleetTestDevices.h"
#include "service/Json.h"
#include "support/InstantClock.h"
#include "support/views/SupportSessionView.h"
#include "support/views/SupportSessionWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "platform/Task.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::ConsoleTestHost;
using test::FakeAgentJobs;
using test::FakeOperatorSignIn;
using test::FakeSupportService;
using test::pumpUntil;

// Captions change with the sheet's state, such as "Request Control" becoming "Start Control", so a
// lookup by exact text also checks that state. Hidden buttons are found as well; null means no
// button has that caption.
QPushButton* button(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Goes through JSON so the device is decoded from a record instead of being filled in by hand. The
// capabilities object is replaced as a whole, so just these four entries remain. The id must
// parse, since the result is dereferenced unchecked.
FleetDevice pc(const QString& id, const QString& name)
{
    QJsonObject record = FakeAgentJobs::device(*Identifier::parse(id), name, QStringLiteral("win32"));
    record[QStringLiteral("capabilities")] = QJsonObject{{QStringLiteral("attendedSupport"), true},
                                                         {QStringLiteral("unattendedSupport"), true},
                                                         {QStringLiteral("supportProtocol"), 2},
                                                         {QStringLiteral("diagnostics"), 1}};
    return json::decode<FleetDevice>(record);
}

// The exact path and method keep other traffic, such as requests below /v1/support/, out of the
// count. The list is built afresh on each call, so a wait can call it repeatedly until a body
// turns up.
QList<QJsonObject> supportRequests(const test::FakeManagementService& service)
{
    QList<QJsonObject> bodies;
    for (const test::FakeRequest& r : service.requests())
        if (r.method == "POST" && r.path == u"/v1/support")
            bodies.append(json::parse(r.body).toObject());
    return bodies;
}

class Sheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sign-in has to issue the same token the support fake defines, and the script must be
        // changed before completeSignIn() uses it.
        host.fake.update([](FakeOperatorSignIn::Script& s) { s.token = FakeSupportService::operatorToken; });
        host.completeSignIn();
        ASSERT_TRUE(pumpUntil([&] { return host.model->account() && !host.model->refreshing(); }));
    }
    void TearDown() override
    {
        // Windows close first, while the model and fakes are still alive, and queued events get a
        // turn. Outstanding cancel requests are waited for before the remaining tasks are
        // cancelled.
        host.model->closeSupportWindows();
        QApplication::processEvents();
        Diagnostics::waitForCancelRequests();
        // No worker may outlive the clock and the fake it uses.
        cancelAllTasksAndWait();
    }
    // Opens a work sheet the way the page does.
    WorkView* workSheet(const FleetDevice& device, bool support)
    {
        auto* sheet = new WorkView(DeviceWork{QUuid::createUuid(), device, support}, *host.model,
                                   makeSupportSessionWindow, nullptr, instant);
        // Closing destroys the sheet, so a caller that outlasts it needs a QPointer, which turns
        // null; a plain pointer would dangle.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Unlike exec(), open() returns at once, which leaves the test free to operate the sheet.
        sheet->open();
        test::ViewTestHost::settle();
        return sheet;
    }

    ConsoleTestHost host;
    // Built on the host's service, so it must be declared after host; members are destroyed in
    // reverse order, which removes this fake first.
    FakeSupportService support{host.service};
    test::InstantClock instant;
};

TEST_F(Sheets, SupportRequestsWithAndWithoutPreAuthorisedAccess)
{
    const FleetDevice desk = pc(QStringLiteral("5f0c2a4e-8b1d-4c3a-9e7f-1a2b3c4d5e6f"), QStringLiteral("FRONTDESK-01"));
    QPointer<WorkView> sheet = workSheet(desk, true);
    EXPECT_EQ(sheet->findChild<QLabel*>("workTitle")->text(), "Support · FRONTDESK-01");
    auto* toggle = sheet->findChild<QCheckBox*>();
    ASSERT_TRUE(toggle && toggle->isVisible() && toggle->isEnabled());
    EXPECT_TRUE(button(sheet, "Request View Only"));
    EXPECT_FALSE(button(sheet, "Request Control")->isEnabled());
    // The spaces around the text are deliberate: the request below must carry "Printer queue
    // stuck" without them.
    QTest::keyClicks(sheet->findChild<QLineEdit*>(), "  Printer queue stuck ");
    // Pre-authorised access changes the captions from "Request" to "Start", so the buttons are
    // looked up again under their new names.
    toggle->setChecked(true);
    test::ViewTestHost::settle();
    ASSERT_TRUE(button(sheet, "Start Control"));
    EXPECT_TRUE(button(sheet, "Start Control")->isEnabled());
    EXPECT_TRUE(button(sheet, "Start View Only"));
    sheet->resize(sheet->sizeHint());
    EXPECT_TRUE(sheet->grab().save(test::screenshotPath("work-sheet-support")));

    button(sheet, "Start Control")->click();
    ASSERT_TRUE(pumpUntil([&] { return !sheet; })); // dismissed and gone
    EXPECT_EQ(host.model->supportWindowCount(), 1);
    ASSERT_TRUE(pumpUntil([&] { return supportRequests(host.service).size() == 1; }));
    // Comparing the whole object also catches an unexpected extra key; the order of keys does not
    // matter to QJsonObject.
    EXPECT_EQ(supportRequests(host.service)[0],
              (QJsonObject{{"device", desk.id.raw()}, {"reason", "Printer queue stuck"}, {"mode", "control"}, {"protocol", 2},
                           {"unattended", true}}));

    // The same device again: its window comes forward, no second session, the sheet closes.
    sheet = workSheet(desk, true);
    QTest::keyClicks(sheet->findChild<QLineEdit*>(), "Second look");
    button(sheet, "Request View Only")->click();
    ASSERT_TRUE(pumpUntil([&] { return !sheet; }));
    EXPECT_EQ(host.model->supportWindowCount(), 1);

    // Another device without the toggle: no "unattended" in the request.
    const FleetDevice other = pc(QStringLiteral("7b2e0d3f-4e5c-4f60-9b8c-0d1e2f3a4b5c"), QStringLiteral("ACCOUNTS-02"));
    sheet = workSheet(other, true);
    QTest::keyClicks(sheet->findChild<QLineEdit*>(), "Slow start-up");
    button(sheet, "Request View Only")->click();
    // This also proves that "Second look" sent nothing: had it done so, that body would be entry 1
    // and the comparison below would fail.
    ASSERT_TRUE(pumpUntil([&] { return supportRequests(host.service).size() == 2; }));
    EXPECT_EQ(supportRequests(host.service)[1],
              (QJsonObject{{"device", other.id.raw()}, {"reason", "Slow start-up"}, {"mode", "view"}, {"protocol", 2}}));
    EXPECT_EQ(host.model->supportWindowCount(), 2);

    // The requests opened the session windows; "End Support" closes one.
    QPointer<SupportSessionWindow> window;
    // Session windows have no parent here to search from, so they are found among the top-level
    // widgets. The title tells this one from the window still open for FRONTDESK-01.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<SupportSessionWindow*>(widget);
            found && found->isVisible() && found->windowTitle() == "Remote Support Viewer · ACCOUNTS-02")
            window = found;
    ASSERT_TRUE(window);
    window->view()->endButton()->click();
    // The model stops counting the window as soon as the button is clicked, before the object
    // itself is gone.
    EXPECT_EQ(host.model->supportWindowCount(), 1);
    // Deferred deletion normally waits for control to return to the event loop; sending those
    // events now lets the next line see the window destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(Sheets, DiagnosticsResultReplacesTheForm)
{
    FakeAgentJobs jobs(host.service, FakeSupportService::operatorToken);
    // The first poll answers that the job is still running and the second brings the result, so
    // the sheet has to ask again to finish.
    jobs.polls({FakeAgentJobs::job("running", 60), FakeAgentJobs::completed(R"({"cpu":"Apple M2","memory":"16 GB"})")});
    FleetDevice mac = pc(QStringLiteral("6a1f9c2e-3d4b-4e5f-8a7b-9c0d1e2f3a4b"), QStringLiteral("Reception-Mac"));
    // pc() makes a win32 device, so the platform is changed before the sheet and the fake's device
    // list receive it.
    mac.platform = FleetDevice::macPlatform;
    jobs.devices({QJsonArray{FakeAgentJobs::device(mac.id, mac.name, mac.platform)}});
    QPointer<WorkView> sheet = workSheet(mac, false);
    auto* choice = sheet->findChild<QComboBox*>();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->count(), 5);
    choice->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the test
    // emits it by hand. Index 2 is the section that arrives as "Hardware" in the scan request
    // below.
    Q_EMIT choice->activated(2);
    // Checks both sides of the limit: four characters leave Run disabled, and the fifth enables
    // it.
    QTest::keyClicks(sheet->findChild<QLineEdit*>(), "abcd");
    EXPECT_FALSE(button(sheet, "Run")->isEnabled()); // 4 units
    QTest::keyClicks(sheet->findChild<QLineEdit*>(), "e");
    EXPECT_TRUE(button(sheet, "Run")->isEnabled());
    button(sheet, "Run")->click();
    // The sheet stays open for the result, unlike a support sheet, so its work can still be read
    // here.
    ASSERT_TRUE(pumpUntil([&] { return !sheet->work().running(); }));
    test::ViewTestHost::settle();
    EXPECT_EQ(sheet->findChild<QLabel*>("workTitle")->text(), "Diagnostics · Reception-Mac");
    EXPECT_TRUE(sheet->findChild<QPlainTextEdit*>("workResult")->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>("workStatus")->text(), "Diagnostics complete");
    // Run is hidden and not removed, so the lookup still returns it.
    EXPECT_FALSE(button(sheet, "Run")->isVisible());
    EXPECT_TRUE(button(sheet, "Close")->isVisible());
    EXPECT_EQ(jobs.scanRequests().at(0).value(u"section"), "Hardware");
    sheet->resize(480, 320);
    EXPECT_TRUE(sheet->grab().save(test::screenshotPath("work-sheet-diagnostics")));
    sheet->reject();
}

TEST_F(Sheets, AgentUpdateSheetShowsEachOutcome)
{
    // Three devices are enough for a mixed outcome: the second is refused and the other two are
    // accepted.
    const QList<FleetDevice> devices =
        json::decodeBytes<QList<FleetDevice>>(test::fixture(QStringLiteral("fleet/devices.json"))).mid(0, 3);
    // One handler serves all devices through the wildcard and picks the refused one by the id in
    // the path. The id is captured by value, so the handler does not depend on the list.
    host.service.on("POST", "/v1/devices/*/update", [refused = devices[1].id](const test::FakeRequest& r,
                                                                             test::FakeReply& reply) {
        if (r.path.contains(refused.raw()))
            return test::FakeManagementService::sendError(reply, 409, "This agent cannot update itself");
        reply.sendJson(200, QJsonObject{});
    });
    auto* sheet = new AgentUpdateRequest(*host.model, devices);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AgentUpdateRequest> guard(sheet);
    sheet->open();
    test::ViewTestHost::settle();
    EXPECT_EQ(sheet->findChild<QLabel*>("updateTitle")->text(), "Batch Agent Update");
    EXPECT_EQ(sheet->findChild<QLabel*>("selectedCount")->text(), "3 selected");
    // The list gets 60 per device up to a limit of 300: three give 180, while nine would need 540
    // and are held at 300. An empty list still gets 58 instead of collapsing to nothing.
    EXPECT_EQ(AgentUpdateRequest::listHeight(1), 60);
    EXPECT_EQ(AgentUpdateRequest::listHeight(3), 180);
    EXPECT_EQ(AgentUpdateRequest::listHeight(9), 300);
    EXPECT_EQ(AgentUpdateRequest::listHeight(0), 58);
    // The pointer is kept because the same button is checked later, once it has been hidden.
    QPushButton* submit = button(sheet, "Request 3 Updates");
    ASSERT_TRUE(submit);
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClicks(sheet->findChild<QLineEdit*>(), "CHG-2231");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(sheet->grab().save(test::screenshotPath("agent-update-sheet")));
    submit->click();
    // Checked without running the event loop, so the request must be marked busy within the click
    // itself; otherwise the reject below could close the sheet.
    EXPECT_TRUE(sheet->request().busy());
    sheet->reject(); // refused while busy
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return !sheet->request().busy(); }));
    test::ViewTestHost::settle();
    EXPECT_TRUE(button(sheet, "Done"));
    EXPECT_FALSE(submit->isVisible());
    int queued = 0;
    // Each visible match adds 1, since a bool converts to an int. Three requests less the one
    // answered with 409 leave 2.
    for (QLabel* label : sheet->findChildren<QLabel*>())
        queued += label->isVisible() && label->text() == "Update queued";
    EXPECT_EQ(queued, 2);
    EXPECT_TRUE(sheet->grab().save(test::screenshotPath("agent-update-sheet-submitted")));
    button(sheet, "Done")->click();
    ASSERT_TRUE(pumpUntil([&] { return !guard; }));
}

} // namespace
} // namespace ov
