/*
 * Tests SupportChat, which polls a transcript and sends messages, against a fake service.
 * ChatHarness joins the two with a manual clock, so after the first read a new one happens when a
 * test advances the time. Sending runs beside the poll and reports its result through a callback.
 * Failures are kept apart as receiveError() and sendError(), and neither a failed read nor a
 * disconnect discards the transcript.
 */
#include "SupportHarness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

const QString chatPath = FakeSupportService::route + "/chat";

QJsonObject message(qint64 id, const char* sender, const char* text)
{
    // QStringLiteral makes this a comparison of text rather than of two pointers.
    return {{"id", id}, {"sender", sender}, {"name", sender == QStringLiteral("user") ? "Pat" : "Sam"}, {"text", text}};
}

// Order matters here: the clock and the service are declared before the members built on them and
// are therefore destroyed after them.
struct ChatHarness {
    ManualClock clock;
    FakeManagementService service;
    FakeSupportService support{service};
    std::unique_ptr<SupportChat> chat = std::make_unique<SupportChat>(clock);
    int changes = 0;

    ChatHarness()
    {
        QObject::connect(chat.get(), &SupportChat::messagesChanged, [this] { ++changes; });
    }
    ~ChatHarness()
    {
        // The chat goes first, then the remaining tasks are cancelled and awaited while the clock
        // and the service still exist.
        chat.reset();
        cancelAllTasksAndWait();
    }
    void connect() { chat->connect(service.api(FakeSupportService::viewerToken), FakeSupportService::route); }
    int reads() const { return FakeSupportService::count(service, "GET", chatPath); }
    // The next transcript read, once the poll sleeps again.
    bool nextRead()
    {
        // Counted before the clock moves, so that the read it triggers is seen as new. Waiting for
        // one sleeper as well means that the poll has dealt with the reply and is ready for the
        // next advance.
        const int before = reads();
        clock.advance(1s);
        return waitFor([&] { return reads() > before && clock.sleepers() == 1; });
    }
};

} // namespace

TEST(SupportChatTest, AcceptsTrimmedTextOfUpTo2000UnitsWithoutControls)
{
    const QString emoji = QString::fromUtf8("😀");
    ASSERT_EQ(emoji.size(), 2);
    struct Case {
        QString text;
        bool accepted;
    };
    // Length is measured in UTF-16 units after trimming. The emoji takes two, so 1999 + 2 is
    // refused and 1998 + 2 just fits. Tab, line breaks, DEL and U+0085 are accepted, while bell
    // and escape are not.
    const QList<Case> cases{
        {"  hello  ", true},
        {"   \n\t ", false},
        {"", false},
        {QString(2000, u'a'), true},
        {QString(2001, u'a'), false},
        {"  " + QString(2000, u'a') + "\n", true},
        {QString(1999, u'a') + emoji, false},
        {QString(1998, u'a') + emoji, true},
        {"tab\tinside", true},
        {"line\nbreak\r\ninside", true},
        {QString("bell") + QChar(0x07), false},
        {QString("esc") + QChar(0x1B) + "[0m", false},
        {QString("del") + QChar(0x7F), true},
        {QString("c1") + QChar(0x85) + "x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SupportChat::accepts(c.text), c.accepted) << c.text.left(20).toStdString() << " " << c.text.size();
}

TEST(SupportChatTest, PollsTheTranscriptAndKeepsItThroughFailures)
{
    ChatHarness h;
    h.support.update([](auto& s) { s.messages = QJsonArray{message(1, "user", "Hello?")}; });
    h.connect();
    h.connect(); // one poll only
    ASSERT_TRUE(waitFor([&] { return h.chat->messages().size() == 1 && h.clock.sleepers() == 1; }));
    EXPECT_TRUE(h.chat->connected());
    EXPECT_EQ(h.chat->messages()[0].text, "Hello?");
    EXPECT_EQ(h.changes, 1);

    // An unchanged transcript notifies nothing.
    ASSERT_TRUE(h.nextRead());
    EXPECT_EQ(h.reads(), 2);
    EXPECT_EQ(h.changes, 1);

    h.support.update([](auto& s) { s.chatStatus = 503; });
    ASSERT_TRUE(h.nextRead());
    EXPECT_EQ(h.chat->receiveError(), "Chat unavailable. (HTTP 503)");
    // A failed read sets the error but keeps the messages already received.
    EXPECT_EQ(h.chat->messages().size(), 1);

    h.support.update([](auto& s) {
        s.chatStatus = 200;
        s.messages.append(message(2, "technician", "On it."));
    });
    ASSERT_TRUE(h.nextRead());
    EXPECT_EQ(h.chat->receiveError(), std::nullopt);
    EXPECT_EQ(h.chat->messages().size(), 2);
    // The first read and the new message notified; the unchanged and the failed read did not.
    EXPECT_EQ(h.changes, 2);

    // Disconnected, the transcript stays; connecting again starts afresh.
    h.chat->disconnect();
    EXPECT_FALSE(h.chat->connected());
    EXPECT_EQ(h.chat->messages().size(), 2);
    // Waits for the old poll to leave its sleep, so that just the new connection's poll remains.
    ASSERT_TRUE(waitFor([&] { return h.clock.sleepers() == 0; }));
    h.connect();
    // Connecting clears the transcript at once, before the first reply.
    EXPECT_TRUE(h.chat->messages().isEmpty());
    ASSERT_TRUE(waitFor([&] { return h.chat->messages().size() == 2; }));
}

TEST(SupportChatTest, SendsTrimmedTextAndReportsFailures)
{
    ChatHarness h;
    EXPECT_FALSE(h.chat->send("before connecting"));
    h.connect();
    // Empty means that the callback has not run yet, which a plain bool could not tell from a
    // failure.
    std::optional<bool> result;
    ASSERT_TRUE(h.chat->send("  Try again now \n", [&](bool ok) { result = ok; }));
    EXPECT_TRUE(h.chat->sending());
    // One message at a time: a second is refused while the first is being sent.
    EXPECT_FALSE(h.chat->send("second"));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_FALSE(h.chat->sending());
    QList<FakeRequest> posts;
    for (const FakeRequest& r : h.service.requests())
        if (r.method == "POST" && r.path == chatPath)
            posts.append(r);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(json::parse(posts[0].body).toObject(), (QJsonObject{{"text", "Try again now"}}));
    EXPECT_EQ(posts[0].headers.value("Authorization"), "Bearer viewer-token");

    // Text that accepts() refuses returns false here without a request.
    EXPECT_FALSE(h.chat->send(QString("ring") + QChar(0x07)));
    h.support.update([](auto& s) { s.chatSendStatus = 429; });
    result.reset();
    ASSERT_TRUE(h.chat->send("once more", [&](bool ok) { result = ok; }));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(h.chat->sendError(), "Chat refused. (HTTP 429)");
}

TEST(SupportChatTest, ASendThatOutlivesItsConnectionChangesNothing)
{
    Gate gate; // outlives the server's handlers
    ChatHarness h;
    h.service.on("POST", chatPath, gate.hold([](FakeReply& reply) { FakeManagementService::sendError(reply, 500, "late"); }));
    h.connect();
    std::optional<bool> result;
    ASSERT_TRUE(h.chat->send("hello", [&](bool ok) { result = ok; }));
    h.chat->disconnect();
    // Disconnecting ends the sending state although the reply is still held.
    EXPECT_FALSE(h.chat->sending());
    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    // The caller still gets an answer, but the late error is not shown on the closed connection.
    EXPECT_FALSE(*result);
    EXPECT_EQ(h.chat->sendError(), std::nullopt);
}
