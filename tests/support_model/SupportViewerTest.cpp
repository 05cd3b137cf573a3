#include "SupportHarness.h"

#include "service/Json.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

const QString route = FakeSupportService::route;

QJsonObject bodyOf(const FakeRequest& r)
{
    return json::parse(r.body).toObject();
}

QByteArray authorization(const FakeRequest& r)
{
    return r.headers.value("Authorization").value_or("<none>");
}

} // namespace

TEST(SupportViewerTest, StartsWithTheInitialValues)
{
    ManualClock clock;
    SupportViewer viewer(clock);
    EXPECT_EQ(viewer.state(), QStringLiteral("Requesting local approval…"));
    EXPECT_TRUE(viewer.image().isNull());
    EXPECT_EQ(viewer.monitorSelection(), "primary");
    EXPECT_EQ(viewer.quality(), "normal");
    EXPECT_EQ(viewer.drawingColor(), "#EF4444");
    EXPECT_EQ(viewer.drawingTool(), DrawingTool::pointer);
    EXPECT_EQ(viewer.minimumRevision(), 0);
    EXPECT_EQ(viewer.settingsRevision(), -1);
    EXPECT_EQ(viewer.nextDrawingNumber(), 1);
    EXPECT_FALSE(viewer.monitoring());
    EXPECT_FALSE(viewer.chat().connected());
}

TEST(SupportViewerTest, ExchangesTheTicketAndUsesOnlyTheViewerTokenAfterwards)
{
    SupportHarness h;
    h.startActive();

    const QList<FakeRequest> session = h.requests("POST", "/v1/support");
    ASSERT_EQ(session.size(), 1);
    EXPECT_EQ(authorization(session[0]), "Bearer operator-token");
    EXPECT_EQ(session[0].headers.value("Content-Type"), "application/json");
    const QJsonObject body = bodyOf(session[0]);
    EXPECT_EQ(body, (QJsonObject{{"device", "0f0e0d0c-0b0a-4908-8706-050403020100"},
                                 {"reason", "Printer will not print"},
                                 {"mode", "control"},
                                 {"protocol", 2}}));
    EXPECT_FALSE(body.contains("unattended"));

    const QList<FakeRequest> exchange = h.requests("POST", route + "/viewer");
    ASSERT_EQ(exchange.size(), 1);
    EXPECT_FALSE(exchange[0].headers.contains("Authorization"));
    EXPECT_EQ(bodyOf(exchange[0]), (QJsonObject{{"ticket", FakeSupportService::ticket}}));

    for (const FakeRequest& r : h.service.requests()) {
        if (r.path != "/v1/support" && !r.path.endsWith("/viewer")) {
            EXPECT_EQ(authorization(r), "Bearer viewer-token") << r.path.toStdString();
        }
    }

    SupportViewer& v = *h.viewer;
    EXPECT_EQ(v.state(), "Control session active");
    EXPECT_EQ(v.route(), route);
    EXPECT_EQ(v.viewer()->token, FakeSupportService::viewerToken);
    EXPECT_TRUE(v.sessionActive());
    EXPECT_TRUE(v.controlRequested());
    EXPECT_TRUE(v.inputEnabled());
    EXPECT_TRUE(v.supportsPointer());
    EXPECT_TRUE(v.supportsDisplaySettings());
    EXPECT_TRUE(v.supportsStreamQuality());
    EXPECT_TRUE(v.supportsAnnotationRelay());
    EXPECT_TRUE(v.chat().connected());
    EXPECT_EQ(v.revision(), 3);
    EXPECT_EQ(v.image().size(), QSize(64, 36));
    EXPECT_TRUE(v.canInput());
    EXPECT_EQ(v.frameTime(), "t1");
    EXPECT_EQ(v.currentMonitorName(), "Left");
}

TEST(SupportViewerTest, UnattendedRequestSendsTrueAndNeedsTheDevicesSupport)
{
    SupportHarness h;
    FleetDevice plain = SupportHarness::device();
    plain.capabilities->unattendedSupport = false;
    h.viewer->start(plain, "Printer will not print", "control", true, h.operatorApi());
    EXPECT_EQ(h.viewer->state(), "This agent does not advertise pre-authorised access.");
    EXPECT_FALSE(h.viewer->monitoring());
    EXPECT_TRUE(h.service.requests().isEmpty());

    h.support.update([](FakeSupportService::Script& s) {
        s.first["unattended"] = true;
        s.poll["unattended"] = true;
    });
    h.start("control", true);
    EXPECT_EQ(h.viewer->state(), QStringLiteral("Waiting for the pre-authorised desktop…"));
    ASSERT_TRUE(h.settle(2));
    EXPECT_EQ(bodyOf(h.requests("POST", "/v1/support").value(0)).value("unattended"), true);
    EXPECT_EQ(h.viewer->state(), "Pre-authorised control session active");
    EXPECT_FALSE(h.viewer->canBlockRemoteInput()); // never in an unattended session
}

TEST(SupportViewerTest, SecondStartWhileMonitoringChangesNothing)
{
    SupportHarness h;
    h.startActive();
    h.viewer->setNotesDraft("kept");
    h.viewer->start(SupportHarness::device(), "Another reason", "view", false, h.operatorApi());
    EXPECT_EQ(h.viewer->notesDraft(), "kept");
    EXPECT_EQ(h.viewer->state(), "Control session active");
    EXPECT_EQ(h.count("POST", "/v1/support"), 1);
}

// Failures of the session checks: the text shown and the token the end request carries.
TEST(SupportViewerTest, FailedChecksEndTheSessionWithTheTokenHeldThen)
{
    struct Case {
        const char* name;
        std::function<void(FakeSupportService::Script&)> script;
        bool unattended;
        QString state;
        QByteArray endToken;
    };
    const QList<Case> cases{
        {"unattended reply to an attended request", [](auto& s) { s.first["unattended"] = true; }, false,
         "The service did not confirm the requested support access mode.", "Bearer operator-token"},
        {"unattended reply on protocol 1",
         [](auto& s) {
             s.first["unattended"] = true;
             s.first["protocol"] = 1;
         },
         true, "The service did not confirm the requested support access mode.", "Bearer operator-token"},
        {"no ticket", [](auto& s) { s.first.remove("viewerTicket"); }, false, "No support viewer ticket was issued.",
         "Bearer operator-token"},
        {"protocol changes in a poll", [](auto& s) { s.poll["protocol"] = 1; }, false,
         "The support session access mode changed unexpectedly.", "Bearer viewer-token"},
        {"refused state poll", [](auto& s) { s.poll = QJsonObject{{"gone", true}}; }, false, "",
         "Bearer viewer-token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportHarness h;
        h.support.update(c.script);
        if (c.state.isEmpty())
            h.service.on("GET", route, [](const FakeRequest&, FakeReply& reply) {
                FakeManagementService::sendError(reply, 403, "Session closed by policy.");
            });
        h.start("control", c.unattended);
        ASSERT_TRUE(waitFor([&] { return !h.viewer->monitoring(); }));
        EXPECT_EQ(h.viewer->state(), c.state.isEmpty() ? "Session closed by policy. (HTTP 403)" : c.state);
        ASSERT_TRUE(waitFor([&] { return h.count("POST", route + "/end") == 1; }));
        const FakeRequest end = h.requests("POST", route + "/end")[0];
        EXPECT_EQ(authorization(end), c.endToken);
        EXPECT_EQ(bodyOf(end), QJsonObject());
        EXPECT_FALSE(h.viewer->route());
        EXPECT_FALSE(h.viewer->sessionActive());
    }
}

TEST(SupportViewerTest, TerminalStatesEndWithoutAnEndRequest)
{
    for (const auto& [state, text] : {std::pair{"declined", "Support request declined"},
                                     std::pair{"ended", "Support session ended"}}) {
        SCOPED_TRACE(state);
        SupportHarness h;
        h.support.update([state = QString::fromLatin1(state)](auto& s) { s.poll["state"] = state; });
        h.start();
        ASSERT_TRUE(waitFor([&] { return !h.viewer->monitoring(); }));
        EXPECT_EQ(h.viewer->state(), QString::fromUtf8(text));
        EXPECT_FALSE(h.viewer->route());
        EXPECT_FALSE(h.viewer->viewer());
        h.viewer->stop(); // closing the window afterwards sends nothing either
        QCoreApplication::processEvents();
        EXPECT_EQ(h.count("POST", route + "/end"), 0);
        EXPECT_EQ(h.polls(), 1);
    }
}

TEST(SupportViewerTest, WaitingSessionKeepsItsTextAndPollsOncePerSecond)
{
    SupportHarness h;
    h.support.update([](auto& s) { s.poll["state"] = "pending"; });
    h.start();
    ASSERT_TRUE(h.settle(1));
    EXPECT_EQ(h.viewer->state(), QStringLiteral("Requesting local approval…"));
    EXPECT_FALSE(h.viewer->sessionActive());
    EXPECT_EQ(h.count("GET", route + "/frame"), 0);

    h.clock.advance(999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.polls(), 1);
    ASSERT_TRUE(h.cycle(1ms, 1));
    EXPECT_EQ(h.polls(), 2);

    // Approval arrives: from then on one state and one frame poll every 0.35 s.
    h.support.update([](auto& s) { s.poll["state"] = "active"; });
    ASSERT_TRUE(h.cycle(1s, 2));
    EXPECT_TRUE(h.viewer->sessionActive());
    EXPECT_EQ(h.count("GET", route + "/frame"), 1);
    for (int i = 0; i < 5; ++i) {
        h.clock.advance(349ms);
        QCoreApplication::processEvents();
        const int before = h.polls();
        ASSERT_TRUE(h.cycle(1ms, 2));
        EXPECT_EQ(h.polls(), before + 1);
    }
    EXPECT_EQ(h.polls(), 8);
    EXPECT_EQ(h.count("GET", route + "/frame"), 6);
}

TEST(SupportViewerTest, ViewOnlyAndProtocolOneSessions)
{
    {
        SupportHarness h; // control granted by the service but view requested
        h.startActive("view");
        EXPECT_EQ(h.viewer->state(), "View-only session active");
        EXPECT_FALSE(h.viewer->controlRequested());
        EXPECT_FALSE(h.viewer->canInput());
        EXPECT_FALSE(h.viewer->supportsPointer());
    }
    {
        SupportHarness h;
        h.support.update([](auto& s) {
            s.first["protocol"] = 1;
            s.poll["protocol"] = 1;
        });
        h.start();
        ASSERT_TRUE(h.settle(1));
        SupportViewer& v = *h.viewer;
        EXPECT_FALSE(v.supportsDisplaySettings());
        EXPECT_FALSE(v.supportsStreamQuality());
        EXPECT_FALSE(v.supportsAnnotationRelay());
        EXPECT_FALSE(v.chat().connected());
        EXPECT_TRUE(v.supportsPointer()); // the host's pointerControl and control
        EXPECT_EQ(h.count("GET", route + "/chat"), 0);
    }
}

TEST(SupportViewerTest, SwitchedOffInputStaysOffWhileControlIsUnchanged)
{
    SupportHarness h;
    h.startActive();
    h.viewer->enableInput(false);
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_FALSE(h.viewer->inputEnabled());
    EXPECT_TRUE(h.viewer->controlRequested());
}

TEST(SupportViewerTest, SettingsRevisionsAndTheNextMonitor)
{
    SupportHarness h;
    h.support.update([](auto& s) {
        QJsonObject settings = s.poll["settings"].toObject();
        settings["revision"] = 7;
        settings["displayRevision"] = 3;
        settings["quality"] = "low";
        settings["blockInput"] = true;
        s.poll["settings"] = settings;
    });
    h.startActive();
    EXPECT_EQ(h.viewer->settingsRevision(), 7);
    EXPECT_EQ(h.viewer->quality(), "low");
    EXPECT_TRUE(h.viewer->blockInputRequested());

    // An older settings revision is ignored whole, display revision included.
    h.support.update([](auto& s) {
        s.poll["settings"] = QJsonObject{{"revision", 5}, {"displayRevision", 9}, {"quality", "normal"},
                                         {"monitor", "all"}};
    });
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_EQ(h.viewer->minimumRevision(), 3);
    EXPECT_EQ(h.viewer->quality(), "low");

    // Without a revision settings always apply; "next" names the host's monitor.
    h.support.update([](auto& s) {
        s.poll["settings"] = QJsonObject{{"displayRevision", 3}, {"quality", "grayscale"}, {"monitor", "next"}};
        QJsonObject host = s.poll["host"].toObject();
        host["selectedMonitor"] = "B";
        s.poll["host"] = host;
    });
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_EQ(h.viewer->quality(), "grayscale");
    EXPECT_EQ(h.viewer->monitorSelection(), "B");
    EXPECT_FALSE(h.viewer->blockInputRequested());
    EXPECT_EQ(h.viewer->currentMonitorName(), "Right");

    h.support.update([](auto& s) {
        QJsonObject host = s.poll["host"].toObject();
        host.remove("selectedMonitor");
        s.poll["host"] = host;
    });
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_EQ(h.viewer->monitorSelection(), "primary");
    EXPECT_EQ(h.viewer->currentMonitorName(), std::nullopt);

    h.support.update([](auto& s) {
        QJsonObject host = s.poll["host"].toObject();
        host["selectedMonitor"] = "all";
        s.poll["host"] = host;
    });
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_EQ(h.viewer->currentMonitorName(), "All monitors");
}

TEST(SupportViewerTest, StopSendsOneEndRequestWithTheViewerToken)
{
    SupportHarness h;
    h.startActive();
    h.viewer->stop();
    h.viewer->stop();
    EXPECT_EQ(h.viewer->state(), "Support session ended");
    EXPECT_FALSE(h.viewer->sessionActive());
    EXPECT_TRUE(h.viewer->image().isNull());
    EXPECT_FALSE(h.viewer->chat().connected());
    ASSERT_TRUE(waitFor([&] { return !h.viewer->monitoring(); }));
    ASSERT_TRUE(waitFor([&] { return h.count("POST", route + "/end") == 1; }));
    EXPECT_EQ(authorization(h.requests("POST", route + "/end")[0]), "Bearer viewer-token");
    EXPECT_EQ(h.viewer->state(), "Support session ended");
    EXPECT_FALSE(h.viewer->controlRequested());
    EXPECT_FALSE(h.viewer->host());
    const int polls = h.polls();
    h.clock.advance(5s);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.polls(), polls);
    EXPECT_EQ(h.count("POST", route + "/end"), 1);
}

TEST(SupportViewerTest, StopDuringTheTicketExchangeStillEndsTheNewSession)
{
    SupportHarness h;
    std::atomic<bool> exchanging = false;
    h.service.on("POST", route + "/viewer", [&](const FakeRequest&, FakeReply& reply) {
        exchanging = true;
        reply.stall();
    });
    h.start();
    ASSERT_TRUE(waitFor([&] { return exchanging.load(); }));
    h.viewer->stop();
    EXPECT_EQ(h.count("POST", route + "/end"), 0);
    ASSERT_TRUE(waitFor([&] { return !h.viewer->monitoring(); }));
    ASSERT_TRUE(waitFor([&] { return h.count("POST", route + "/end") == 1; }));
    EXPECT_EQ(authorization(h.requests("POST", route + "/end")[0]), "Bearer operator-token");
    EXPECT_EQ(h.viewer->state(), "Support session ended");
    EXPECT_FALSE(h.viewer->route());
}

TEST(SupportViewerTest, ClosingAfterAFailureSendsNoSecondEndRequest)
{
    SupportHarness h;
    h.support.update([](auto& s) { s.poll["protocol"] = 1; });
    h.start();
    ASSERT_TRUE(waitFor([&] { return !h.viewer->monitoring(); }));
    ASSERT_TRUE(waitFor([&] { return h.count("POST", route + "/end") == 1; }));
    h.viewer->stop();
    h.viewer.reset();
    cancelAllTasksAndWait();
    EXPECT_EQ(h.count("POST", route + "/end"), 1);
}

TEST(SupportViewerTest, DestroyingTheViewerEndsAHeldSessionAndStopsPolling)
{
    SupportHarness h;
    h.startActive();
    const int polls = h.polls();
    h.viewer.reset();
    ASSERT_TRUE(waitFor([&] { return h.count("POST", route + "/end") == 1; }));
    h.clock.advance(5s);
    EXPECT_TRUE(waitFor([&] { return h.clock.sleepers() == 0; }));
    EXPECT_EQ(h.polls(), polls);
}

TEST(SupportViewerTest, SystemClockPacesActivePollsAtLeastAThirdOfASecondApart)
{
    FakeManagementService service;
    FakeSupportService support(service);
    support.update([](auto& s) { s.frame.body = encodedFrame(8, 8); });
    auto viewer = std::make_unique<SupportViewer>();
    viewer->start(SupportHarness::device(), "Printer will not print", "control", false,
                  service.api(FakeSupportService::operatorToken));
    QList<qint64> times;
    QElapsedTimer timer;
    timer.start();
    int seen = 0;
    ASSERT_TRUE(waitFor([&] {
        int polls = 0;
        for (const FakeRequest& r : service.requests())
            polls += r.method == "GET" && r.path == FakeSupportService::route;
        while (seen < polls) {
            times.append(timer.elapsed());
            ++seen;
        }
        return seen >= 3;
    }));
    viewer.reset();
    cancelAllTasksAndWait();
    for (qsizetype i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 340) << i;
}
