/*
 * Drives a SupportViewer against a fake support service to check drawings made over the shown
 * frame and the notes kept with a session. The tests set up the fake host's answers, start the
 * session, act on the viewer and then compare its state with the requests the service recorded.
 * Drawings and notes travel asynchronously, so the tests wait for drawingBusy() or notesBusy() to
 * clear before they read results. A drawing started while another is being shared is refused,
 * which makes those waits part of the correct call order.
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

// Takes the key away altogether, so the host says nothing about drawing tools. Call it before
// startActive(), so that the session starts with this host. toObject() returns a copy, hence the
// write back into the poll.
void basicHost(SupportHarness& h)
{
    h.support.update([](auto& s) {
        QJsonObject host = s.poll["host"].toObject();
        host.remove("drawingTools");
        s.poll["host"] = host;
    });
}

} // namespace

TEST(DrawingTest, ShortStrokesAreIgnoredAndTheListKeepsTheNewest16)
{
    SupportHarness h;
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.setDrawingTool(DrawingTool::highlight);
    // This stroke is 0.003 long. A stroke must be longer than 0.004 to count.
    v.draw({0.1, 0.1}, {0.1, 0.103}, 3);
    v.draw({0.1, 0.1}, {0.1, 0.104}, 3); // exactly 0.004 is still too short
    EXPECT_TRUE(v.drawings().isEmpty());
    v.draw({0.1, 0.1}, {0.1, 0.2}, 4); // another frame
    // The next stroke is long enough and on the right frame, but the pointer does not draw.
    v.setDrawingTool(DrawingTool::pointer);
    v.draw({0.1, 0.1}, {0.1, 0.2}, 3);
    EXPECT_TRUE(v.drawings().isEmpty());

    v.setDrawingTool(DrawingTool::circle);
    // The strokes are 0.005 long, just over the minimum, and start at x = 0.00 to 0.16. The 17th
    // pushes out the oldest, so the list then begins at 0.01, while all 17 were still posted.
    for (int i = 0; i < 17; ++i) {
        v.draw({0.01 * i, 0.1}, {0.01 * i, 0.105}, 3);
        ASSERT_TRUE(waitFor([&] { return !v.drawingBusy(); }));
    }
    ASSERT_EQ(v.drawings().size(), 16);
    EXPECT_DOUBLE_EQ(v.drawings().first().x, 0.01);
    EXPECT_DOUBLE_EQ(v.drawings().last().x, 0.16);
    EXPECT_EQ(h.count("POST", route + "/annotations"), 17);
}

TEST(DrawingTest, BasicHostsGetOnlyTheBasicFormRelayed)
{
    SupportHarness h;
    basicHost(h);
    h.startActive();
    SupportViewer& v = *h.viewer;
    EXPECT_FALSE(v.sharesEnhancedDrawings());
    v.setDrawingTool(DrawingTool::circle);
    v.draw({0.2, 0.2}, {0.4, 0.4}, 3);
    ASSERT_TRUE(waitFor([&] { return !v.drawingBusy(); }));
    // The body has no colour or numbering keys, just the shape and the revision given to draw().
    EXPECT_EQ(h.bodies("POST", route + "/annotations"),
              (QList<QJsonObject>{{{"kind", "circle"}, {"x", 0.2}, {"y", 0.2}, {"x2", 0.4}, {"y2", 0.4}, {"revision", 3}}}));
    EXPECT_EQ(v.drawingMessage(), std::nullopt);

    // Each call changes one setting away from the basic form, draws, and then restores circle, red
    // and no numbering, so the cases don't affect each other. The busy flag is read without
    // waiting: it shows that no request was started.
    const auto local = [&](auto setUp) {
        setUp();
        v.draw({0.5, 0.5}, {0.7, 0.7}, 3);
        EXPECT_EQ(v.drawingMessage(), "This drawing is visible in your viewer only.");
        EXPECT_FALSE(v.drawingBusy());
        v.setDrawingTool(DrawingTool::circle);
        v.setDrawingColor("#EF4444");
        v.setNumberedDrawings(false);
    };
    local([&] { v.setDrawingColor("#3B82F6"); });
    local([&] { v.setDrawingTool(DrawingTool::arrow); });
    local([&] { v.setNumberedDrawings(true); });
    EXPECT_EQ(h.count("POST", route + "/annotations"), 1);
    // One shared drawing and three local ones; staying local does not keep a drawing off the
    // viewer's own list.
    EXPECT_EQ(v.drawings().size(), 4);
}

TEST(DrawingTest, EnhancedHostsGetColourAndNumbering)
{
    SupportHarness h;
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.setDrawingTool(DrawingTool::arrow);
    v.setDrawingColor("#3B82F6");
    v.setNumberedDrawings(true);
    for (int i = 0; i < 3; ++i) {
        v.draw({0.1, 0.1 * (i + 1)}, {0.3, 0.1 * (i + 1)}, 3);
        if (i == 1)
            v.draw({0.1, 0.1}, {0.1, 0.1}, 3); // refused while busy, and too short anyway
        ASSERT_TRUE(waitFor([&] { return !v.drawingBusy(); }));
    }
    QList<qint64> numbers;
    // A missing number becomes 0 and so fails the comparison below.
    for (const ScreenAnnotation& a : v.drawings())
        numbers.append(a.number.value_or(0));
    EXPECT_EQ(numbers, (QList<qint64>{1, 2, 3}));
    const QJsonObject body = h.bodies("POST", route + "/annotations").first();
    EXPECT_EQ(body.value("color"), "#3B82F6");
    EXPECT_EQ(body.value("numbered"), true);
    // The host is told that the drawing is numbered, but the number itself stays in the viewer.
    EXPECT_FALSE(body.contains("number"));

    v.clearDrawings();
    // The list and the counter are reset at once, before the host has answered.
    EXPECT_TRUE(v.drawings().isEmpty());
    EXPECT_EQ(v.nextDrawingNumber(), 1);
    v.clearDrawings(); // busy: ignored
    ASSERT_TRUE(waitFor([&] { return !v.drawingBusy(); }));
    EXPECT_EQ(h.bodies("POST", route + "/annotations").last(), (QJsonObject{{"clear", true}}));
    // Three drawings and one clear; neither the refused stroke nor the second clear was posted.
    EXPECT_EQ(h.count("POST", route + "/annotations"), 4);

    h.support.update([](auto& s) { s.annotationStatus = 500; });
    v.draw({0.1, 0.1}, {0.3, 0.3}, 3);
    ASSERT_TRUE(waitFor([&] { return !v.drawingBusy(); }));
    EXPECT_EQ(v.drawingMessage(), "Could not share the drawing. Drawing refused. (HTTP 500)");
    // A drawing the host refused stays visible in the viewer.
    EXPECT_EQ(v.drawings().size(), 1);
}

TEST(NotesTest, LoadsOnceAndSavesOnlyChangedDraftsWithinTheLimit)
{
    SupportHarness h;
    h.support.update([](auto& s) { s.notes = "Printer queue stuck."; });
    h.startActive();
    SupportViewer& v = *h.viewer;
    v.saveNotes(); // nothing loaded yet
    ASSERT_TRUE(v.loadNotes());
    EXPECT_TRUE(v.notesBusy());
    ASSERT_TRUE(waitFor([&] { return !v.notesBusy(); }));
    EXPECT_EQ(v.notesDraft(), "Printer queue stuck.");
    EXPECT_EQ(v.savedNotes(), "Printer queue stuck.");
    v.setNotesDraft("edited");
    // Notes already loaded are not fetched again, which protects the edited draft. The GET count
    // at the end confirms it.
    EXPECT_FALSE(v.loadNotes());
    EXPECT_EQ(v.notesDraft(), "edited");

    // One character over the limit: nothing is sent and no error is set. With 8000 the save goes
    // out.
    v.setNotesDraft(QString(8001, u'n'));
    v.saveNotes();
    EXPECT_FALSE(v.notesBusy());
    EXPECT_EQ(v.notesError(), std::nullopt);
    v.setNotesDraft(QString(8000, u'n'));
    v.saveNotes();
    v.setNotesDraft("typed during the save");
    ASSERT_TRUE(waitFor([&] { return !v.notesBusy(); }));
    // The saved text is the one that was sent, not the draft as it stands when the reply arrives.
    EXPECT_EQ(v.savedNotes(), QString(8000, u'n'));
    EXPECT_EQ(v.notesDraft(), "typed during the save");
    v.setNotesDraft(QString(8000, u'n'));
    v.saveNotes(); // unchanged
    EXPECT_FALSE(v.notesBusy());
    EXPECT_EQ(h.bodies("POST", route + "/notes"), (QList<QJsonObject>{{{"text", QString(8000, u'n')}}}));
    EXPECT_EQ(h.count("GET", route + "/notes"), 1);
}

TEST(NotesTest, FailedLoadsMayBeRetriedAndLateRepliesChangeNothing)
{
    Gate gate; // outlives the server's handlers
    SupportHarness h;
    h.support.update([](auto& s) { s.notesStatus = 503; });
    h.startActive();
    SupportViewer& v = *h.viewer;
    ASSERT_TRUE(v.loadNotes());
    ASSERT_TRUE(waitFor([&] { return !v.notesBusy(); }));
    EXPECT_EQ(v.notesError(), "Notes unavailable. (HTTP 503)");
    // Without saved notes the viewer still counts as not loaded, so the next loadNotes() is
    // accepted.
    EXPECT_EQ(v.savedNotes(), std::nullopt);

    h.service.on("GET", route + "/notes",
                 gate.hold([](FakeReply& reply) { reply.sendJson(200, QJsonObject{{"text", "late"}}); }));
    v.setNotesDraft("mine");
    ASSERT_TRUE(v.loadNotes());
    EXPECT_EQ(v.notesError(), std::nullopt);
    // The session ends while the reply is held. When the gate opens, the reply clears the busy
    // flag, but its text must not replace the draft or become the saved notes.
    v.stop();
    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return !v.notesBusy(); }));
    EXPECT_EQ(v.notesDraft(), "mine");
    EXPECT_EQ(v.notesError(), std::nullopt);
    EXPECT_EQ(v.savedNotes(), std::nullopt);
}
