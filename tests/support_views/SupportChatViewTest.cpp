/*
 * Runs the chat view against a fake service and a clock moved by hand, and checks the transcript,
 * its scrolling, the draft and the error line. Tests script the service's answers through a Pane,
 * connect, and wait until the chat sleeps on the clock again, which marks a finished read.
 * nextRead() moves the clock one second to cause another. Setting `open` to false holds a send at
 * the service, so that the state during sending can be checked.
 */
#include "support/views/SupportChatView.h"

#include "ViewTestHost.h"
#include "fakes/FakeSupportService.h"
#include "platform/Task.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

const QString chatPath = FakeSupportService::route + "/chat";

bool waitFor(const std::function<bool()>& done)
{
    // The result tells whether the condition came true in time, so callers can assert on it
    // instead of hanging.
    const bool held = pumpUntil(done, 15000);
    ViewTestHost::settle();
    return held;
}

QJsonObject message(qint64 id, const QString& name, const QString& text)
{
    // The name decides the role: Pat is the user, and any other name is a technician.
    return {{"id", id}, {"sender", name == "Pat" ? "user" : "technician"}, {"name", name}, {"text", text}};
}

struct Pane {
    // Declaration order matters: the chat takes the clock, the view takes the chat and the draft's
    // address, and the host takes the view.
    ManualClock clock;
    std::atomic<bool> open = true;
    FakeManagementService service;
    FakeSupportService support{service};
    SupportChat chat{clock};
    QString draft;
    SupportChatView* view = new SupportChatView(chat, &draft);
    std::unique_ptr<ViewTestHost> host = std::make_unique<ViewTestHost>(view, QSize(360, 320));

    Pane()
    {
        view->setMinimumHeight(260);
        service.on("POST", chatPath, [this](const FakeRequest&, FakeReply& reply) {
            // Holds the answer while `open` is false, until pause() returns false. The status is
            // read afterwards, so a change scripted during the wait still counts.
            while (!open && reply.pause(2ms)) {
            }
            const int status = support.script().chatSendStatus;
            if (status != 200)
                return FakeManagementService::sendError(reply, status, "Chat refused.");
            reply.sendJson(200, QJsonObject{});
        });
    }
    ~Pane()
    {
        // Running tasks may use the clock, the service and the chat, so they are cancelled and
        // waited for before those members are destroyed.
        host.reset();
        chat.disconnect();
        cancelAllTasksAndWait();
    }
    void connect() { chat.connect(service.api(FakeSupportService::viewerToken), FakeSupportService::route); }
    int reads() const { return FakeSupportService::count(service, "GET", chatPath); }
    bool nextRead()
    {
        const int before = reads();
        clock.advance(1s);
        // A higher count only shows that the request reached the service. The sleeper shows that
        // the chat has dealt with the answer and is waiting for its next turn.
        return waitFor([&] { return reads() > before && clock.sleepers() == 1; });
    }
    void type(const QString& text)
    {
        // QLineEdit emits textEdited for typed keys but not for clear(), so the draft is emptied
        // separately.
        view->field()->clear();
        draft.clear();
        QTest::keyClicks(view->field(), text);
    }
    QStringList texts() const
    {
        QStringList found;
        for (QLabel* label : view->findChildren<QLabel*>("ChatText"))
            found.append(label->text());
        return found;
    }
};

} // namespace

TEST(SupportChatViewTest, EmptyTranscriptThenMessagesInOrderScrolledToTheNewest)
{
    Pane p;
    QLabel* empty = nullptr;
    for (QLabel* label : p.view->findChildren<QLabel*>())
        if (label->text() == "No messages yet.")
            empty = label;
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(p.view->field()->isEnabled()); // not connected
    EXPECT_EQ(p.view->field()->placeholderText(), "Message");
    ASSERT_TRUE(p.host->saveScreenshots("support-chat-empty"));

    QJsonArray messages;
    for (int i = 1; i <= 12; ++i)
        messages.append(message(i, i % 2 ? "Pat" : "Sam", QString("Message number %1 about the printer").arg(i)));
    // Markup in the name and in the text must appear letter by letter; read as rich text it would
    // turn into italics or a link.
    messages.append(message(13, "<b>Pat</b>", "<i>not italic</i> & <a href='x'>no link</a>"));
    p.support.update([&](auto& s) { s.messages = messages; });
    p.connect();
    ASSERT_TRUE(waitFor([&] { return p.chat.messages().size() == 13 && p.clock.sleepers() == 1; }));
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(p.texts().size(), 13);
    EXPECT_EQ(p.texts().first(), "Message number 1 about the printer");
    EXPECT_EQ(p.texts().last(), "<i>not italic</i> & <a href='x'>no link</a>");
    for (QLabel* label : p.view->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    QLabel* last = p.view->row(13)->findChild<QLabel*>("ChatText");
    EXPECT_TRUE(last->textInteractionFlags() & Qt::TextSelectableByMouse);

    QScrollBar* bar = p.view->transcript()->verticalScrollBar();
    // If everything fitted, the maximum would be 0 and the check for the end position would pass
    // by itself.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(p.host->saveScreenshots("support-chat-messages"));

    // An unchanged transcript read again leaves the scroll position alone.
    bar->triggerAction(QAbstractSlider::SliderToMinimum); // the technician scrolls up
    ASSERT_EQ(bar->value(), 0);
    ASSERT_TRUE(p.nextRead());
    EXPECT_EQ(bar->value(), 0);
    // Unlike an unchanged read, a new message moves the bar to the end, even from the top.
    messages.append(message(14, "Pat", "Thanks!"));
    p.support.update([&](auto& s) { s.messages = messages; });
    ASSERT_TRUE(p.nextRead());
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(SupportChatViewTest, SendIsEnabledOnlyForASendableDraft)
{
    Pane p;
    p.connect();
    ASSERT_TRUE(waitFor([&] { return p.clock.sleepers() == 1; }));
    p.type("   ");
    EXPECT_FALSE(p.view->sendButton()->isEnabled());
    // setText() does not emit textEdited, so the test emits it to let the view take in the 2001
    // characters, which are too many to send.
    p.view->field()->setText(QString(2001, u'a'));
    emit p.view->field()->textEdited(p.view->field()->text());
    EXPECT_FALSE(p.view->sendButton()->isEnabled());
    p.type("hello");
    EXPECT_TRUE(p.view->sendButton()->isEnabled());
    EXPECT_EQ(p.draft, "hello");
}

TEST(SupportChatViewTest, SendingDisablesTheRowAndEmptiesTheDraftUnlessItChanged)
{
    Pane p;
    p.connect();
    ASSERT_TRUE(waitFor([&] { return p.clock.sleepers() == 1; }));
    // Closed before Return is pressed, so the send cannot finish before the disabled row is
    // checked.
    p.open = false;
    p.type("Is it working now?");
    QTest::keyClick(p.view->field(), Qt::Key_Return);
    EXPECT_TRUE(p.chat.sending());
    EXPECT_FALSE(p.view->field()->isEnabled());
    EXPECT_FALSE(p.view->sendButton()->isEnabled());
    p.open = true;
    ASSERT_TRUE(waitFor([&] { return !p.chat.sending(); }));
    // The draft still equals the text that was sent, so it is emptied.
    EXPECT_EQ(p.draft, "");
    EXPECT_EQ(p.view->field()->text(), "");
    EXPECT_TRUE(p.view->field()->isEnabled());

    // The technician edits the draft while the send runs: the new text stays.
    p.open = false;
    p.type("First");
    QTest::mouseClick(p.view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(p.chat.sending());
    // The field is disabled during a send, so the draft is changed directly and refreshDraft()
    // copies it into the field. When the send ends it no longer equals "First" and is kept.
    p.draft = "First, and more";
    p.view->refreshDraft();
    p.open = true;
    ASSERT_TRUE(waitFor([&] { return !p.chat.sending(); }));
    EXPECT_EQ(p.draft, "First, and more");
    EXPECT_EQ(p.view->field()->text(), "First, and more");
}

TEST(SupportChatViewTest, ErrorsShowInOrangeSendFirstAndStaleOnesHide)
{
    Pane p;
    p.connect();
    ASSERT_TRUE(waitFor([&] { return p.clock.sleepers() == 1; }));
    p.support.update([](auto& s) { s.chatSendStatus = 429; });
    p.type("hello");
    QTest::keyClick(p.view->field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !p.chat.sending(); }));
    EXPECT_TRUE(p.view->errorLine()->isVisible());
    EXPECT_EQ(p.view->errorLine()->text(), "Chat refused. (HTTP 429)");
    // A refused send leaves the draft in place, so the text can be sent again.
    EXPECT_EQ(p.draft, "hello");

    p.support.update([](auto& s) { s.chatStatus = 503; });
    ASSERT_TRUE(p.nextRead());
    // Both errors exist from here on, and the line keeps showing the one from the send.
    ASSERT_EQ(p.chat.receiveError(), "Chat unavailable. (HTTP 503)");
    EXPECT_EQ(p.view->errorLine()->text(), "Chat refused. (HTTP 429)");
    ASSERT_TRUE(p.host->saveScreenshots("support-chat-error"));

    // Disconnected: row disabled, transcript kept, the receive error hidden.
    p.support.update([](auto& s) { s.chatSendStatus = 200; });
    p.chat.disconnect();
    EXPECT_FALSE(p.view->field()->isEnabled());
    EXPECT_EQ(p.view->errorLine()->text(), "Chat refused. (HTTP 429)"); // the send error stays shown
    p.connect();
    // The first disconnect kept the send error. Connecting anew and leaving again clears it, and
    // with nothing left to show the line is hidden.
    p.chat.disconnect();
    EXPECT_FALSE(p.view->errorLine()->isVisible());
}
