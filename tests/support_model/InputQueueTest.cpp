/*
 * Tests how the viewer sends keyboard and pointer input to the host. send() drops a message that
 * fails a check, keeps a move as the single latest one, or appends other input to a queue, which
 * is then posted one message at a time until draining() turns false. A Gate holds back replies so
 * that the queue can be inspected while a post is in flight, and the manual clock controls the
 * pacing of moves. Where waiting input is thrown away after an overflow or a failed button, a
 * release takes its place.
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

// Leaves out the revision, which the viewer adds itself; the expected bodies check this.
QJsonObject key(const char* name)
{
    return {{"kind", "key"}, {"key", name}};
}

// y is fixed, so tests tell moves apart by x.
QJsonObject move(double x)
{
    return {{"kind", "move"}, {"x", x}, {"y", 0.5}};
}

// A session whose host has no pointer control on a Mac: clicks, keys and text only.
void startWithoutPointer(SupportHarness& h, bool secondaryClick)
{
    // The host is changed before the session starts, so that it is in force from the beginning.
    h.support.update([secondaryClick](auto& s) {
        QJsonObject host = s.poll["host"].toObject();
        host["pointerControl"] = false;
        host["secondaryClick"] = secondaryClick;
        s.poll["host"] = host;
    });
    h.startActive("control", "darwin");
    // ASSERT macros return without a value, so this helper has to be void.
    ASSERT_FALSE(h.viewer->supportsPointer());
    ASSERT_TRUE(h.viewer->canInput());
}

} // namespace

TEST(InputQueueTest, PostsMessagesOneByOneInOrderStampedWithTheRevision)
{
    SupportHarness h;
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.send(key("Enter"), 3);
    // Sent without a revision argument, yet the posted body carries revision 3 like the others.
    v.send({{"kind", "text"}, {"text", "café"}});
    v.send({{"kind", "button"}, {"button", "left"}, {"down", true}, {"x", 0.25}, {"y", 0.75}}, 3);
    v.send({{"kind", "wheel"}, {"delta", -240}, {"x", 0.25}, {"y", 0.75}}, 3);
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    const QList<QJsonObject> expected{
        {{"kind", "key"}, {"key", "Enter"}, {"revision", 3}},
        {{"kind", "text"}, {"text", "café"}, {"revision", 3}},
        {{"kind", "button"}, {"button", "left"}, {"down", true}, {"x", 0.25}, {"y", 0.75}, {"revision", 3}},
        {{"kind", "wheel"}, {"delta", -240}, {"x", 0.25}, {"y", 0.75}, {"revision", 3}},
    };
    // Comparing whole lists checks the order and also that nothing extra was posted.
    EXPECT_EQ(h.bodies("POST", route + "/input"), expected);
    EXPECT_EQ(v.inputError(), std::nullopt);
}

TEST(InputQueueTest, GatesDropInputSilently)
{
    SupportHarness h;
    h.startActive();
    SupportViewer& v = *h.viewer;
    // Each of these messages fails a different check, and none of them sets inputError().
    v.send(key("Tab"), 2);           // made on an older frame
    v.send(QJsonObject{});          // empty
    v.send({{"kind", 7}});          // kind not text
    v.setDrawingTool(DrawingTool::circle);
    v.send(key("Tab"));             // a drawing tool is chosen
    v.setDrawingTool(DrawingTool::pointer);
    v.enableInput(false);
    v.send(key("Tab"));             // input switched off
    v.enableInput(true);
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    // Only the release of the switch went out.
    EXPECT_EQ(h.bodies("POST", route + "/input"), (QList<QJsonObject>{{{"kind", "release"}}}));
    EXPECT_EQ(v.inputError(), std::nullopt);
}

TEST(InputQueueTest, FullQueueReportsBusyAndKeepsOnlyARelease)
{
    Gate gate; // outlives the server's handlers
    SupportHarness h;
    h.service.on("POST", route + "/input", gate.hold([](FakeReply& reply) { reply.sendJson(200, QJsonObject{}); }));
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.send(key("Up"));
    // "Up" must have left the queue before it is filled, otherwise it would take one of the 24
    // places and the overflow would come a key too early.
    ASSERT_TRUE(waitFor([&] { return gate.waiting == 1; }));
    EXPECT_TRUE(v.sendingInput());
    for (int i = 0; i < 24; ++i)
        v.send(key("Down"));
    EXPECT_EQ(v.pendingInput().size(), 24);
    EXPECT_EQ(v.inputError(), std::nullopt);
    // The 25th waiting message does not fit. The whole queue goes, this key included, and one
    // release remains, so that nothing stays pressed on the host because its "up" message was
    // lost.
    v.send(key("Left"));
    EXPECT_EQ(v.inputError(), "The remote input queue is busy.");
    EXPECT_EQ(v.pendingInput(), (QList<QJsonObject>{{{"kind", "release"}}}));
    // A move has its own slot outside the queue, so it is accepted even now and is stamped with
    // the revision.
    v.send(move(0.5));
    EXPECT_EQ(v.latestMove(), (QJsonObject{{"kind", "move"}, {"x", 0.5}, {"y", 0.5}, {"revision", 3}}));

    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    const QList<QJsonObject> bodies = h.bodies("POST", route + "/input");
    // "Up", the release and the move: 24 "Down" keys and "Left" were dropped. The queue is emptied
    // before the move is sent.
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[1], (QJsonObject{{"kind", "release"}}));
    EXPECT_EQ(bodies[2].value("kind"), "move");
    // The key in flight succeeded afterwards and cleared the error.
    EXPECT_EQ(v.inputError(), std::nullopt);
    EXPECT_FALSE(v.sendingInput());
}

TEST(InputQueueTest, MovesAreCoalescedAndPacedTo40Milliseconds)
{
    Gate gate; // outlives the server's handlers
    SupportHarness h;
    h.service.on("POST", route + "/input", gate.hold([](FakeReply& reply) { reply.sendJson(200, QJsonObject{}); }));
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.send(move(0.1));
    ASSERT_TRUE(waitFor([&] { return gate.waiting == 1; }));
    // A move in flight does not count as sending input, unlike the key in the previous test.
    EXPECT_FALSE(v.sendingInput());
    v.send(move(0.2));
    // Replaces 0.2, which is not posted at all.
    v.send(move(0.3));
    EXPECT_EQ(v.latestMove()->value("x"), 0.3);
    gate.open = true;
    // The newest move waits for its 40 ms on the clock; a key goes first.
    ASSERT_TRUE(waitFor([&] { return h.bodies("POST", route + "/input").size() == 1 && h.clock.sleepers() >= 3; }));
    v.send(key("Escape"));
    h.clock.advance(39ms);
    // Gives pending events a chance to run, so that a message sent too early would show up in the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.bodies("POST", route + "/input").size(), 1);
    // 39 ms and 1 ms complete the 40. The key did not cut the wait short, but it is posted ahead
    // of the move.
    h.clock.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    const QList<QJsonObject> bodies = h.bodies("POST", route + "/input");
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[0].value("x"), 0.1);
    EXPECT_EQ(bodies[1].value("key"), "Escape");
    EXPECT_EQ(bodies[2].value("x"), 0.3);
}

TEST(InputQueueTest, FailedButtonReleasesButAFailedMoveOnlyReports)
{
    SupportHarness h;
    // Button messages have a status of their own, so this one fails while other input is answered
    // as usual.
    h.support.update([](auto& s) { s.buttonStatus = 409; });
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.send({{"kind", "button"}, {"button", "left"}, {"down", true}, {"x", 0.5}, {"y", 0.5}});
    v.send(key("Tab"));
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    // The release posted after the failure does not clear the error.
    EXPECT_EQ(v.inputError(), "Input refused. (HTTP 409)");
    QList<QJsonObject> bodies = h.bodies("POST", route + "/input");
    ASSERT_EQ(bodies.size(), 2); // the key was dropped, a release posted
    EXPECT_EQ(bodies[1], (QJsonObject{{"kind", "release"}}));

    h.support.update([](auto& s) {
        s.buttonStatus = 200;
        s.inputStatus = 500;
    });
    v.send(move(0.4));
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    EXPECT_EQ(v.inputError(), "Input refused. (HTTP 500)");
    h.support.update([](auto& s) { s.inputStatus = 200; });
    // Puts the next move past its 40 ms. Otherwise the drain would sleep on a clock that nobody
    // advances, and the wait below would time out.
    h.clock.advance(40ms);
    v.send(move(0.6));
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    // A successful move leaves the earlier error in place; the key that follows clears it.
    EXPECT_EQ(v.inputError(), "Input refused. (HTTP 500)");
    v.send(key("Tab"));
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    EXPECT_EQ(v.inputError(), std::nullopt);
}

TEST(InputQueueTest, QueuedInputOfAnOlderRevisionIsSkipped)
{
    Gate gate; // outlives the server's handlers
    SupportHarness h;
    h.service.on("POST", route + "/input", gate.hold([](FakeReply& reply) { reply.sendJson(200, QJsonObject{}); }));
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.send(key("Up"));
    ASSERT_TRUE(waitFor([&] { return gate.waiting == 1; }));
    v.send(key("Down"));
    // A new display revision arrives while "Down" waits.
    h.support.update([](auto& s) {
        QJsonObject settings = s.poll["settings"].toObject();
        settings["displayRevision"] = 4;
        s.poll["settings"] = settings;
        s.frame.revision = "4";
    });
    // Polls and frames carry on although the reply to "Up" is still held.
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_EQ(v.revision(), 4);
    // The new revision empties the queue: "Down" was meant for a picture no longer shown.
    EXPECT_TRUE(v.pendingInput().isEmpty());
    v.send(key("Left"), 4);
    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
    const QList<QJsonObject> bodies = h.bodies("POST", route + "/input");
    // "Up" was already on its way and "Left" was made on revision 4; "Down" is missing.
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[1], (QJsonObject{{"kind", "key"}, {"key", "Left"}, {"revision", 4}}));
}

TEST(InputQueueTest, WithoutPointerSupportOnlyClicksKeysAndText)
{
    for (bool secondary : {false, true}) {
        SCOPED_TRACE(secondary);
        SupportHarness h;
        startWithoutPointer(h, secondary);
        SupportViewer& v = *h.viewer;
        // The move, the button and the wheel are dropped for both kinds of host. The right-click
        // passes just where secondary clicks are supported.
        v.send(move(0.5));
        v.send({{"kind", "button"}, {"button", "left"}, {"down", true}});
        v.send({{"kind", "wheel"}, {"delta", 120}});
        v.send({{"kind", "right-click"}, {"x", 0.5}, {"y", 0.5}});
        // With secondary clicks, the right-click is already being posted and this click is
        // waiting, so the release below removes it. Without them, this click is the first message
        // and survives. That gives four posts in one case and three in the other.
        v.send({{"kind", "click"}, {"x", 0.5}, {"y", 0.5}});
        v.releasePointer(); // empties the queue and queues nothing
        EXPECT_TRUE(v.pendingInput().isEmpty());
        EXPECT_FALSE(v.latestMove());
        v.send({{"kind", "right-click"}, {"x", 0.5}, {"y", 0.5}});
        v.send({{"kind", "click"}, {"x", 0.5}, {"y", 0.5}});
        v.send({{"kind", "text"}, {"text", "a"}});
        ASSERT_TRUE(waitFor([&] { return !v.draining(); }));
        QStringList kinds;
        for (const QJsonObject& body : h.bodies("POST", route + "/input"))
            kinds.append(body.value("kind").toString());
        // The first click went out before the release emptied the queue.
        EXPECT_EQ(kinds, secondary ? QStringList({"right-click", "right-click", "click", "text"})
                                   : QStringList({"click", "click", "text"}));
    }
}

TEST(InputQueueTest, SwitchingInputOffReleasesTheHostsBlock)
{
    SupportHarness h;
    h.support.update([](auto& s) {
        QJsonObject host = s.poll["host"].toObject();
        // The host reports that its local input is blocked, so switching control off has to lift
        // the block as well.
        host["blocked"] = true;
        s.poll["host"] = host;
    });
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.enableInput(false);
    EXPECT_FALSE(v.inputEnabled());
    // The settings request uses the same busy flag as a display change.
    EXPECT_TRUE(v.changingDisplay());
    ASSERT_TRUE(waitFor([&] { return !v.changingDisplay(); }));
    const QList<FakeRequest> settings = h.requests("POST", route + "/settings");
    ASSERT_EQ(settings.size(), 1);
    // Just this one setting is sent.
    EXPECT_EQ(json::parse(settings[0].body).toObject(), (QJsonObject{{"blockInput", false}}));

    SupportHarness viewOnly;
    viewOnly.startActive("view");
    viewOnly.viewer->enableInput(true);
    // A session started for viewing cannot be switched to control from here.
    EXPECT_FALSE(viewOnly.viewer->inputEnabled());
}
