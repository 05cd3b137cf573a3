/*
 * Tests how a SupportViewer changes monitor, stream quality and remote input blocking through the
 * settings route of a fake support service. The tests set up the fake's state, start an active
 * session, call the viewer and compare the POST bodies the fake recorded. Changes finish
 * asynchronously, so a test waits for changingDisplay() to turn false before it checks a result.
 * Where requests overlap, a Gate holds a reply back so the viewer can be observed in between.
 */
#include "SupportHarness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

const QString route = FakeSupportService::route;

// monitor("A") gives {"id": "A", "name": "A screen"}.
QJsonObject monitor(const char* id)
{
    return {{"id", id}, {"name", QString::fromLatin1(id) + " screen"}};
}

// Replaces the monitor list and selection in the fake's poll reply and keeps the other host
// fields. toObject() returns a copy, so the edited host has to be stored back. With no selection
// the key is removed altogether, not set to null.
void setHost(SupportHarness& h, QJsonArray monitors, std::optional<QString> selected)
{
    h.support.update([&](auto& s) {
        QJsonObject host = s.poll["host"].toObject();
        host["monitors"] = monitors;
        if (selected)
            host["selectedMonitor"] = *selected;
        else
            host.remove("selectedMonitor");
        s.poll["host"] = host;
    });
}

} // namespace

TEST(DisplaySettingsTest, StepMonitorWrapsAroundBothEnds)
{
    struct Case {
        std::optional<QString> selected;
        int offset;
        const char* expected;
    };
    // With A, B, C at 0, 1, 2, a step of +1 from C would reach 3 and wraps to A, and -1 from A
    // wraps to C. A selection that is no monitor id, such as "all", enters the list at its near
    // end: +1 gives A, -1 gives C.
    const QList<Case> cases{
        {"B", +1, "C"}, {"C", +1, "A"}, {"A", -1, "C"}, {"B", -1, "A"},
        {"all", -1, "C"}, {"all", +1, "A"},
        {std::nullopt, +1, "A"}, // monitorSelection "primary" matches no id
    };
    SupportHarness h;
    setHost(h, QJsonArray{monitor("A"), monitor("B"), monitor("C")}, "B");
    h.startActive();
    SupportViewer& v = *h.viewer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.value_or("none").toStdString() + " " + std::to_string(c.offset));
        setHost(h, QJsonArray{monitor("A"), monitor("B"), monitor("C")}, c.selected);
        // The new host exists only in the fake's poll reply, so the viewer has to poll again
        // before it can step from the new selection.
        ASSERT_TRUE(h.cycle(350ms, 2));
        // Bodies pile up over the cases of the loop, so each case counts from here and expects
        // exactly one more.
        const qsizetype before = h.bodies("POST", route + "/settings").size();
        v.stepMonitor(c.offset);
        ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
        ASSERT_EQ(h.bodies("POST", route + "/settings").size(), before + 1);
        EXPECT_EQ(h.bodies("POST", route + "/settings").last(), (QJsonObject{{"monitor", c.expected}}));
    }
}

TEST(DisplaySettingsTest, StepMonitorNeedsTwoMonitors)
{
    SupportHarness h;
    setHost(h, QJsonArray{monitor("A")}, "A");
    h.startActive();
    h.viewer->stepMonitor(1);
    h.viewer->stop();
    h.viewer->stepMonitor(1); // no host at all
    // Gives work already queued on the event loop a chance to run before the check that nothing
    // was posted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.bodies("POST", route + "/settings").isEmpty());
    EXPECT_FALSE(h.viewer->changingDisplay());
}

TEST(DisplaySettingsTest, ProtocolTwoMacChangesOnlyItsQuality)
{
    SupportHarness h;
    // Prepared before the session starts; quality() must show this value once the accepted change
    // has been answered.
    h.support.update([](auto& s) { s.settingsReply["quality"] = "low"; });
    h.startActive("control", "darwin");
    SupportViewer& v = *h.viewer;
    EXPECT_FALSE(v.supportsDisplaySettings());
    EXPECT_TRUE(v.supportsStreamQuality());
    v.changeDisplay({{"monitor", "B"}});
    v.setBlockInput(false);
    // A mixed change is refused as a whole, not cut down to its quality part. The single body
    // expected below proves that none of these three calls reached the server.
    v.changeDisplay({{"quality", "low"}, {"monitor", "B"}});
    EXPECT_FALSE(v.changingDisplay());
    v.changeDisplay({{"quality", "low"}});
    ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
    EXPECT_EQ(h.bodies("POST", route + "/settings"), (QList<QJsonObject>{{{"quality", "low"}}}));
    EXPECT_EQ(v.quality(), "low");
}

TEST(DisplaySettingsTest, ASecondChangeInFlightIsDropped)
{
    Gate gate; // outlives the server's handlers
    SupportHarness h;
    h.startActive();
    // The reply waits for the gate, which keeps the first change in flight while the second change
    // and the key press are issued. Once released, it carries the default session settings with
    // only the quality altered.
    h.service.on("POST", route + "/settings", gate.hold([](FakeReply& reply) {
        QJsonObject settings = FakeSupportService::sessionJson()["settings"].toObject();
        settings["quality"] = "low";
        reply.sendJson(200, settings);
    }));
    SupportViewer& v = *h.viewer;
    v.changeDisplay({{"quality", "low"}});
    v.changeDisplay({{"quality", "reduced"}});
    v.send({{"kind", "key"}, {"key", "Tab"}}); // input waits out the change
    EXPECT_TRUE(v.pendingInput().isEmpty());
    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
    // Just the first change was posted: "reduced" is neither sent nor kept for later.
    EXPECT_EQ(h.bodies("POST", route + "/settings"), (QList<QJsonObject>{{{"quality", "low"}}}));
    EXPECT_EQ(v.quality(), "low");
}

TEST(DisplaySettingsTest, MonitorChangeDropsWaitingInputFirst)
{
    Gate gate; // outlives the server's handlers
    SupportHarness h;
    h.startActive();
    // With input replies held back, events sent after the first request have to wait in the
    // viewer, where the monitor change can drop them.
    h.service.on("POST", route + "/input", gate.hold([](FakeReply& reply) { reply.sendJson(200, QJsonObject{}); }));
    SupportViewer& v = *h.viewer;
    v.send({{"kind", "key"}, {"key", "Up"}});
    v.send({{"kind", "key"}, {"key", "Down"}});
    v.send({{"kind", "move"}, {"x", 0.5}, {"y", 0.5}});
    v.changeDisplay({{"monitor", "B"}});
    // The waiting key presses give way to a single release, and the waiting move is discarded as
    // well.
    EXPECT_EQ(v.pendingInput(), (QList<QJsonObject>{{{"kind", "release"}}}));
    EXPECT_FALSE(v.latestMove());
    gate.open = true;
    // Both the settings change and the input queue have to finish, since the release is still to
    // be sent when the gate opens.
    ASSERT_TRUE(waitFor([&] { return !v.changingDisplay() && !v.draining(); }));
}

TEST(DisplaySettingsTest, BlockingNeedsTheRightsButReleasingOnlyControl)
{
    {
        SupportHarness h;
        h.startActive();
        SupportViewer& v = *h.viewer;
        EXPECT_TRUE(v.canBlockRemoteInput());
        v.setBlockInput(true);
        ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
        v.enableInput(false);
        // Switching input off may itself start a settings change. Waiting here keeps such a
        // request out of the count taken next.
        ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
        const qsizetype before = h.bodies("POST", route + "/settings").size();
        v.setBlockInput(true); // input switched off
        EXPECT_FALSE(v.changingDisplay());
        // Releasing must work even with input switched off, or the remote side would stay blocked.
        // The count grows by one, so the refused block just before it sent nothing.
        v.setBlockInput(false);
        ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
        ASSERT_EQ(h.bodies("POST", route + "/settings").size(), before + 1);
        EXPECT_EQ(h.bodies("POST", route + "/settings").first(), (QJsonObject{{"blockInput", true}}));
        EXPECT_EQ(h.bodies("POST", route + "/settings").last(), (QJsonObject{{"blockInput", false}}));
    }
    {
        SupportHarness h;
        // Here the host itself disallows blocking, so the request must be refused although control
        // and input are in place.
        h.support.update([](auto& s) {
            QJsonObject host = s.poll["host"].toObject();
            host["blockAllowed"] = false;
            s.poll["host"] = host;
        });
        h.startActive();
        h.viewer->setBlockInput(true);
        EXPECT_FALSE(h.viewer->changingDisplay());
        EXPECT_TRUE(h.bodies("POST", route + "/settings").isEmpty());
    }
}

TEST(DisplaySettingsTest, AReplyAboveTheShownRevisionDropsTheFrame)
{
    SupportHarness h;
    // The reply announces revision 4, above that of the frame on show. This raises the minimum
    // revision to 4, and the older frame goes along with its revision and the right to send input.
    h.support.update([](auto& s) { s.settingsReply["displayRevision"] = 4; });
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.changeDisplay({{"monitor", "B"}});
    ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
    EXPECT_EQ(v.minimumRevision(), 4);
    EXPECT_TRUE(v.image().isNull());
    EXPECT_FALSE(v.canInput());
    EXPECT_FALSE(v.revision());
}

TEST(DisplaySettingsTest, FailuresShowInTheInputLineAndSuccessClearsIt)
{
    SupportHarness h;
    h.support.update([](auto& s) { s.settingsStatus = 409; });
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.changeDisplay({{"quality", "low"}});
    ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
    // The HTTP status is appended to the message, and the refused value is not adopted: quality
    // stays "normal".
    EXPECT_EQ(v.inputError(), "Settings refused. (HTTP 409)");
    EXPECT_EQ(v.quality(), "normal");
    // The same viewer tries again, so the error has to be cleared by the successful reply and not
    // by a new session.
    h.support.update([](auto& s) { s.settingsStatus = 200; });
    v.changeDisplay({{"quality", "low"}});
    ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
    EXPECT_EQ(v.inputError(), std::nullopt);
}
