/*
 * Runs the support session window end to end against a fake service and a hand-moved clock, and
 * checks both what the window shows and which requests reach the service. A test first scripts the
 * service's replies, then opens a window through the console model, waits until the session is
 * active, and acts on the view as a user would. Requests run asynchronously, so a check on one
 * usually counts the requests to a path before acting and then waits for the count to grow. The
 * fake service, the clock and the model are shared by the windows of one test, and the fixture
 * takes them down in a fixed order so that no viewer outlives its test. A separate test checks the
 * arithmetic of the stack layout without a session.
 */
#include "support/views/SupportSessionWindow.h"

#include "ConsoleTestHost.h"
#include "ScriptedPanels.h"
#include "SupportHarness.h"
#include "ViewTestHost.h"
#include "fakes/FakeShareMounts.h"
#include "fakes/FakeSupportService.h"
#include "platform/Task.h"
#include "support/model/SupportViewer.h"
#include "support/views/FittingStack.h"
#include "support/views/SupportChatView.h"
#include "support/views/SupportNotesEditor.h"
#include "support/views/SupportSessionView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

namespace {

const QString route = FakeSupportService::route;

// The host name is padded with spaces and a newline on purpose: tests expect the view to offer
// "pc01.example.test", so they fail if the trimming is lost. The id must be a valid identifier
// because the parse result is dereferenced unchecked.
FleetDevice device(const QString& name, const QString& id, const QString& platform = QStringLiteral("win32"))
{
    return FleetDevice{
        .id = *Identifier::parse(id),
        .name = name,
        .hostname = QStringLiteral("  pc01.example.test \n"),
        .platform = platform,
        .online = true,
        .capabilities = Capabilities{.attendedSupport = true, .unattendedSupport = true, .supportProtocol = 2},
    };
}

// The two devices differ in id as well as name, because the model keeps its support windows by
// device id. With equal ids the second request would just raise the first window.
const FleetDevice frontDesk = device("FRONT-DESK", "0f0e0d0c-0b0a-4908-8706-050403020100");
const FleetDevice backOffice = device("BACK-OFFICE", "1f0e0d0c-0b0a-4908-8706-050403020100");

QStringList itemTexts(const QComboBox* picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

// Picks an entry the way a user does. QComboBox emits activated for user interaction but not for
// setCurrentIndex, so the signal is emitted by hand; without it, code listening for a user's
// choice would not run. A missing text fails the test, but the assertion leaves this helper and
// not the calling test.
void choose(QComboBox* picker, const QString& text)
{
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// The console signed in against the fake service, with its support routes.
struct Road {
    // Declared first because the fake support service is built on this console's service. Members
    // are destroyed in reverse order, so the console outlives everything below it.
    ConsoleTestHost console;
    FakeSupportService support{console.service};
    ScriptedChooser chooser;
    RecordingOpener opener;
    FakeShareMounts mounts;
    // Holds plain pointers to the clock, chooser, opener and mounts of this same object. Windows
    // made with it must therefore be gone before those members are destroyed, which the destructor
    // body sees to.
    SupportSessionEnvironment environment;

    // The sign-in token is scripted before the sign-in is completed, so that the console ends up
    // with the token the fake support service uses. Setting it afterwards would come too late for
    // this sign-in.
    Road()
    {
        support.update([](FakeSupportService::Script& s) { s.frame.body = encodedFrame(320, 180); });
        console.fake.update([](FakeOperatorSignIn::Script& s) { s.token = FakeSupportService::operatorToken; });
        console.completeSignIn();
        environment.clock = &console.clock;
        environment.services = TransferServices{&chooser, &opener, &mounts};
    }
    // Takes things down from the outside in: windows first, then their viewers, then the remaining
    // tasks. The body runs before the members are destroyed, so whatever is still winding down can
    // reach the service and the clock.
    ~Road()
    {
        console.model->closeSupportWindows();
        settle();
        // Viewers of windows closed mid-request wind down on their own.
        waitFor([] { return QCoreApplication::instance()->findChildren<SupportViewer*>().isEmpty(); });
        settle();
        // Comes after the wait for the viewers, so that they finish their closing requests
        // themselves instead of being cancelled halfway.
        cancelAllTasksAndWait();
        settle();
    }

    // Deferred deletes are not reliably handled by processEvents when no event loop is running, so
    // they are sent explicitly. The first pass lets pending events ask for deletions, and the last
    // one handles what the destructors posted. Tests rely on this before they check that a
    // QPointer has become null.
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    int count(const QByteArray& method, const QString& path) const
    {
        return FakeSupportService::count(console.service, method, path);
    }
    // Keeps the order of the request log, which lets the caller take the last entry as the newest
    // one.
    QList<QJsonObject> bodies(const QByteArray& method, const QString& path) const
    {
        QList<QJsonObject> found;
        for (const FakeRequest& r : console.service.requests())
            if (r.method == method && r.path == path)
                found.append(json::parse(r.body).toObject());
        return found;
    }
    // Waits for the next request to `path` and returns its body.
    QJsonObject next(const QString& path, int before)
    {
        // The count in `before` must be taken before the action that sends the request, or a quick
        // request is already included and the wait runs out. The result is the newest body, not
        // the one at position `before`, so a caller should cause one request at a time. On a
        // timeout the test is marked as failed, but an older body or an empty object is still
        // returned.
        EXPECT_TRUE(waitFor([&] { return count("POST", path) > before; })) << path.toStdString();
        const QList<QJsonObject> all = bodies("POST", path);
        return all.isEmpty() ? QJsonObject() : all.constLast();
    }

    // Waits until the session's monitor and chat poll sleep, then moves the clock on.
    void pass(std::chrono::milliseconds by)
    {
        // Advancing the clock before both loops sleep could miss one of them: a loop that falls
        // asleep after the step would wait its full time from the new moment, and the poll the
        // test needs would not happen.
        EXPECT_TRUE(waitFor([&] { return console.clock.sleepers() >= 2; }));
        console.clock.advance(by);
    }

    // Hidden windows are skipped because a closed window can remain among the top-level widgets
    // until its deferred delete has run.
    static QList<SupportSessionWindow*> windows()
    {
        QList<SupportSessionWindow*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<SupportSessionWindow*>(widget); window && window->isVisible())
                found.append(window);
        return found;
    }

    // Finds the new window by comparing the visible windows before and after the request, since
    // the model does not hand it back here. If the device already has a window, nothing new
    // appears and the result is null. The `false` given to the maker asks for an attended session;
    // the pre-authorised case passes `true` and so calls the model directly.
    SupportSessionWindow* present(const FleetDevice& device, const QString& mode = QStringLiteral("control"))
    {
        const QList<SupportSessionWindow*> before = windows();
        console.model->presentSupportWindow(
            device.id, SupportSessionWindow::maker(device, QStringLiteral("Printer will not print"), mode, false,
                                                   console.model->connection(), environment));
        for (SupportSessionWindow* window : windows())
            if (!before.contains(window))
                return window;
        return nullptr;
    }

    // Opens the device's window and waits for its first active frame.
    SupportSessionWindow* openActive(const FleetDevice& device, const QString& mode = QStringLiteral("control"))
    {
        // The device must not have an open window yet, because present() returns null when an
        // existing one is raised.
        SupportSessionWindow* window = present(device, mode);
        EXPECT_NE(window, nullptr);
        // The expectation above records the failure without leaving the function, as gtest's fatal
        // assertions need a void return type. This check keeps the next lines from using a null
        // window, and callers assert on the result.
        if (!window)
            return nullptr;
        SupportViewer& viewer = window->viewer();
        // An active session can still be without a picture, so both are awaited. Tests that draw
        // or measure the screen need a frame to work on.
        EXPECT_TRUE(waitFor([&] { return viewer.sessionActive() && !viewer.image().isNull(); }));
        ViewTestHost::settle();
        return window;
    }
};

// Saves one picture per colour scheme, for example "support-window-chat-light" and
// "support-window-chat-dark". A picture that cannot be saved fails the test.
void screenshot(QWidget* window, const QString& name)
{
    for (auto [scheme, suffix] : {std::pair{WorkspaceTheme::Scheme::light, QStringLiteral("-light")},
                                  std::pair{WorkspaceTheme::Scheme::dark, QStringLiteral("-dark")}}) {
        WorkspaceTheme::applyScheme(window, scheme);
        ViewTestHost::settle();
        EXPECT_TRUE(window->grab().save(screenshotPath(name + suffix)));
    }
    // The loop ends on the dark scheme, so light is put back and the rest of the test does not
    // depend on whether a picture was taken.
    WorkspaceTheme::applyScheme(window, WorkspaceTheme::Scheme::light);
}

} // namespace

// Follows one window from the pending request to the active session, then down to its smallest
// size. The checks before the wait hold because the session has not become active yet, so nothing
// that waits for the service may be put in front of them.
TEST(SupportSessionWindow, OpensOnePerDeviceAndShowsTheActiveSession)
{
    Road road;
    SupportSessionWindow* window = road.present(frontDesk);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Remote Support Viewer · FRONT-DESK"));
    EXPECT_EQ(window->size(), SupportSessionWindow::contentSize);
    EXPECT_EQ(window->minimumSize(), SupportSessionWindow::minimumContentSize);
    EXPECT_EQ(road.console.model->supportWindowCount(), 1);
    // Before the session is active: Windows controls shown but disabled, no drawing or typing rows.
    EXPECT_FALSE(view->sessionControls()->isHidden());
    EXPECT_FALSE(view->displayRow()->isEnabled());
    EXPECT_TRUE(view->drawingControls()->isHidden());
    EXPECT_TRUE(view->typingRow()->isHidden());
    screenshot(window, "support-window-requesting");

    ASSERT_TRUE(waitFor([&] { return window->viewer().sessionActive() && !window->viewer().image().isNull(); }));
    ViewTestHost::settle();
    EXPECT_EQ(view->stateLine()->text(), QStringLiteral("Control session active"));
    EXPECT_EQ(view->activeMonitorLine()->text(), QStringLiteral("Active: Left"));
    EXPECT_FALSE(view->inputToggle()->isHidden());
    EXPECT_TRUE(view->inputToggle()->isChecked());
    EXPECT_TRUE(view->displayRow()->isEnabled());
    EXPECT_FALSE(view->drawingControls()->isHidden());
    EXPECT_FALSE(view->typingRow()->isHidden());
    EXPECT_TRUE(view->macQualityRow()->isHidden());
    EXPECT_EQ(itemTexts(view->monitorPicker()),
              (QStringList{"Primary monitor", "All monitors", "Left", "Right"}));
    EXPECT_EQ(itemTexts(view->qualityPicker()),
              (QStringList{"Normal colour", "Low bandwidth", "Grayscale", "Reduced colour (16-bit)"}));
    // This is the padded host name of the test device after trimming, and it is what makes the
    // upload button usable.
    EXPECT_EQ(view->transferHost(), QStringLiteral("pc01.example.test"));
    EXPECT_TRUE(view->uploadButton()->isEnabled());
    EXPECT_EQ(view->lockTitle(), QStringLiteral("Lock Remote Keyboard & Mouse"));
    EXPECT_TRUE(view->lockButton()->isEnabled());
    // With nothing to say about the input lock there is no label at all, so code that reads the
    // line has to expect null.
    EXPECT_TRUE(view->inputLockLine() == nullptr);
    screenshot(window, "support-window-active");
    window->resize(SupportSessionWindow::minimumContentSize);
    ViewTestHost::settle();
    // The rows around the screen must not squeeze it away at the minimum window size; it keeps at
    // least 135 pixels of height.
    EXPECT_GE(view->screen()->height(), 135);
    screenshot(window, "support-window-smallest");
    window->resize(SupportSessionWindow::contentSize);

    // A second request only brings the window forward: no new window, no new session.
    road.console.model->presentSupportWindow(frontDesk.id, [](std::function<void()>) -> std::unique_ptr<SupportWindow> {
        // The maker should run just when a device has no window yet. Failing inside it proves that
        // the model did not even try to build a second one.
        ADD_FAILURE() << "no second window";
        return nullptr;
    });
    EXPECT_EQ(road.console.model->supportWindowCount(), 1);
    EXPECT_EQ(road.count("POST", "/v1/support"), 1);
    EXPECT_TRUE(window->viewer().sessionActive());
}

// Checks the text rule on its own first, then sends a text and a key through the real controls and
// reads what the service received.
TEST(SupportSessionWindow, SendsTextAndKeysUnderTheCharacterRule)
{
    struct Case {
        QString text;
        bool sendable;
    };
    // The limit is 200 UTF-16 units, not visible characters. The emoji takes two units, so 99 + 2
    // + 100 = 201 is refused while 98 + 2 + 100 = 200 passes. Empty text, tabs and both line break
    // characters are refused, but the delete character U+007F is let through.
    const QList<Case> cases{
        {QString(), false},
        {QString(200, QLatin1Char('a')), true},
        {QString(201, QLatin1Char('a')), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\rb"), false},
        {QStringLiteral("del\u007F ok"), true},
        {QString(99, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QString(100, QLatin1Char('a')), false},
        {QString(98, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QString(100, QLatin1Char('a')), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SupportSessionView::sendableText(c.text), c.sendable) << c.text.size();

    Road road;
    SupportSessionWindow* window = road.openActive(frontDesk);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    EXPECT_FALSE(view->sendTextButton()->isEnabled());
    QTest::keyClicks(view->textField(), QStringLiteral("  net use  "));
    // Leading and trailing spaces are part of what the user wants typed, so they must survive here
    // and in the request below.
    EXPECT_EQ(view->remoteText(), QStringLiteral("  net use  "));
    ASSERT_TRUE(view->sendTextButton()->isEnabled());
    // Return in the field sends nothing.
    const int before = road.count("POST", route + "/input");
    QTest::keyClick(view->textField(), Qt::Key_Return);
    QTest::mouseClick(view->sendTextButton(), Qt::LeftButton);
    const QJsonObject sent = road.next(route + "/input", before);
    EXPECT_EQ(sent.value("kind"), QStringLiteral("text"));
    EXPECT_EQ(sent.value("text"), QStringLiteral("  net use  "));
    EXPECT_EQ(sent.value("revision"), 3);
    EXPECT_TRUE(view->textField()->text().isEmpty());
    EXPECT_TRUE(view->remoteText().isEmpty());
    EXPECT_FALSE(view->sendTextButton()->isEnabled());

    // Text and keys go to the same path. Waiting until the text has been sent keeps its request
    // out of the count taken for the key.
    ASSERT_TRUE(waitFor([&] { return !window->viewer().draining() && !window->viewer().sendingInput(); }));
    QMenu* keys = view->sendKeyButton()->menu();
    ASSERT_NE(keys, nullptr);
    QStringList titles;
    for (QAction* action : keys->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Enter", "Tab", "Backspace", "Escape", "Left", "Right", "Up", "Down"}));
    const int keysBefore = road.count("POST", route + "/input");
    // Index 2 is "Backspace" in the list of titles just checked, so a change to the menu's order
    // must be followed here.
    keys->actions().at(2)->trigger();
    const QJsonObject key = road.next(route + "/input", keysBefore);
    EXPECT_EQ(key.value("kind"), QStringLiteral("key"));
    EXPECT_EQ(key.value("key"), QStringLiteral("Backspace"));
}

// Control is switched locally with the toggle, while the lock takes a round trip to the service.
// The lock has two stages: the service accepts the request, and later the host reports that
// Windows has really locked. This test stays in the first stage.
TEST(SupportSessionWindow, TakesAndReleasesControlAndTheInputLock)
{
    Road road;
    SupportSessionWindow* window = road.openActive(frontDesk);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    SupportViewer& viewer = window->viewer();

    // Control off: the typing rows go, the screen takes no input.
    QTest::mouseClick(view->inputToggle(), Qt::LeftButton);
    EXPECT_FALSE(viewer.inputEnabled());
    EXPECT_TRUE(view->typingRow()->isHidden());
    // The outer screen() is the widget and the inner one is the screen state it shows, which can
    // be null and is therefore checked before it is read.
    ASSERT_TRUE(view->screen()->screen());
    EXPECT_FALSE(view->screen()->screen()->controlEnabled);
    EXPECT_FALSE(view->lockButton()->isEnabled());
    QTest::mouseClick(view->inputToggle(), Qt::LeftButton);
    EXPECT_TRUE(viewer.inputEnabled());
    EXPECT_FALSE(view->typingRow()->isHidden());
    EXPECT_TRUE(view->screen()->screen()->controlEnabled);

    // Lock: the service confirms the request, Windows has not locked yet.
    road.support.update([](FakeSupportService::Script& s) { s.settingsReply["blockInput"] = true; s.settingsReply["revision"] = 2; });
    const int before = road.count("POST", route + "/settings");
    QTest::mouseClick(view->lockButton(), Qt::LeftButton);
    EXPECT_EQ(road.next(route + "/settings", before), (QJsonObject{{"blockInput", true}}));
    // The request reaching the service is not enough: the title and the line change once the reply
    // has been applied, so the wait is on the viewer's own state.
    ASSERT_TRUE(waitFor([&] { return viewer.blockInputRequested() && !viewer.changingDisplay(); }));
    EXPECT_EQ(view->lockTitle(), QStringLiteral("Release Remote Keyboard & Mouse"));
    EXPECT_TRUE(view->lockButton()->isEnabled());
    // The title already offers the release because a lock was requested, but the line still says
    // "waiting" because no poll has reported the input as blocked.
    EXPECT_EQ(view->inputLockText(), QStringLiteral("Waiting for Windows to confirm the input lock…"));
    screenshot(window, "support-window-locking");

    road.support.update([](FakeSupportService::Script& s) { s.settingsReply["blockInput"] = false; s.settingsReply["revision"] = 3; });
    const int release = road.count("POST", route + "/settings");
    QTest::mouseClick(view->lockButton(), Qt::LeftButton);
    EXPECT_EQ(road.next(route + "/settings", release), (QJsonObject{{"blockInput", false}}));
    ASSERT_TRUE(waitFor([&] { return !viewer.blockInputRequested() && !viewer.changingDisplay(); }));
    EXPECT_EQ(view->lockTitle(), QStringLiteral("Lock Remote Keyboard & Mouse"));
}

// Each change is checked in the same three steps: count the requests, act, and read the one new
// body. The wait between two changes matters because the display row is disabled while one is
// under way.
TEST(SupportSessionWindow, SwitchesDisplayAndQuality)
{
    Road road;
    SupportSessionWindow* window = road.openActive(frontDesk);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    SupportViewer& viewer = window->viewer();
    const QString settings = route + "/settings";
    // Returns the result instead of asserting inside, so that the test body itself can stop when a
    // change does not finish.
    const auto settled = [&] { return waitFor([&] { return !viewer.changingDisplay(); }); };

    EXPECT_TRUE(view->previousMonitorButton()->isEnabled());
    EXPECT_EQ(view->previousMonitorButton()->accessibleName(), QStringLiteral("Previous Monitor"));
    EXPECT_EQ(view->nextMonitorButton()->accessibleName(), QStringLiteral("Next Monitor"));

    int before = road.count("POST", settings);
    choose(view->monitorPicker(), QStringLiteral("Right"));
    // The whole display row waits for the change.
    EXPECT_FALSE(view->displayRow()->isEnabled());
    EXPECT_FALSE(view->inputToggle()->isEnabled());
    // The request carries the monitor's id and not its title: "Right" is sent as "B".
    EXPECT_EQ(road.next(settings, before), (QJsonObject{{"monitor", "B"}}));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(view->displayRow()->isEnabled());

    before = road.count("POST", settings);
    // The fake's reply was not scripted to follow the choice of "Right", so the host still reports
    // "A" as its monitor. Stepping forward from "A" gives "B" again, which shows that the step
    // starts from the host's answer and not from the last choice.
    QTest::mouseClick(view->nextMonitorButton(), Qt::LeftButton);
    EXPECT_EQ(road.next(settings, before), (QJsonObject{{"monitor", "B"}})); // after the host's "A"
    ASSERT_TRUE(settled());

    // Here the reply does name the new monitor, so the picker moves to "All monitors" and the
    // button that would ask for it again is disabled.
    road.support.update([](FakeSupportService::Script& s) { s.settingsReply["monitor"] = "all"; s.settingsReply["revision"] = 4; });
    before = road.count("POST", settings);
    QTest::mouseClick(view->showAllMonitorsButton(), Qt::LeftButton);
    EXPECT_EQ(road.next(settings, before), (QJsonObject{{"monitor", "all"}}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->monitorPicker()->currentText(), QStringLiteral("All monitors"));
    EXPECT_FALSE(view->showAllMonitorsButton()->isEnabled());

    before = road.count("POST", settings);
    choose(view->qualityPicker(), QStringLiteral("Low bandwidth"));
    EXPECT_EQ(road.next(settings, before), (QJsonObject{{"quality", "low"}}));
    ASSERT_TRUE(settled());

    // A refused change shows the service's sentence.
    road.support.update([](FakeSupportService::Script& s) { s.settingsStatus = 409; });
    before = road.count("POST", settings);
    choose(view->qualityPicker(), QStringLiteral("Grayscale"));
    // Used just to wait for the request; its body does not matter here. Without it the settled
    // check could pass before the refused change has begun.
    road.next(settings, before);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(view->inputErrorLine()->isHidden());
    EXPECT_EQ(view->inputErrorLine()->text(), QStringLiteral("Settings refused. (HTTP 409)"));
}

// Choosing a tool, drawing and clearing are one chain: the drag counts as a drawing because a tool
// is active, and clearing is possible because a drawing exists.
TEST(SupportSessionWindow, AnnotatesWithADrawingTool)
{
    Road road;
    SupportSessionWindow* window = road.openActive(frontDesk);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    SupportViewer& viewer = window->viewer();
    EXPECT_EQ(view->toolButton(0)->text(), QStringLiteral("Pointer"));
    EXPECT_TRUE(view->toolButton(0)->isChecked());
    EXPECT_FALSE(view->clearDrawingsButton()->isEnabled());

    // Taken before the tool is chosen, because that click alone already causes an input request.
    const int inputs = road.count("POST", route + "/input");
    QTest::mouseClick(view->toolButton(1), Qt::LeftButton);
    EXPECT_EQ(viewer.drawingTool(), DrawingTool::highlight);
    // Leaving the pointer lets go of anything held on the device.
    EXPECT_EQ(road.next(route + "/input", inputs).value("kind"), QStringLiteral("release"));
    // Drawing takes the mouse away from the device: no typing rows, no control.
    EXPECT_TRUE(view->typingRow()->isHidden());
    EXPECT_FALSE(view->screen()->screen()->controlEnabled);
    choose(view->colourPicker(), QStringLiteral("Blue"));
    EXPECT_EQ(viewer.drawingColor(), QStringLiteral("#3B82F6"));
    QTest::mouseClick(view->numberToggle(), Qt::LeftButton);
    EXPECT_TRUE(viewer.numberedDrawings());

    // The picture may not fill the whole widget, so the drag is placed inside the picture: it
    // starts 20 pixels in from its top left corner and ends at its centre.
    const QRect image = view->screen()->imageRect().toRect();
    const int before = road.count("POST", route + "/annotations");
    QTest::mousePress(view->screen(), Qt::LeftButton, {}, image.topLeft() + QPoint(20, 20));
    // Built by hand so that the event itself says the left button is held. In a move event no
    // button changes, hence NoButton first, and the held buttons follow in the next argument.
    QMouseEvent move(QEvent::MouseMove, image.center(), view->screen()->mapToGlobal(image.center()), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->screen(), &move);
    QTest::mouseRelease(view->screen(), Qt::LeftButton, {}, image.center());
    const QJsonObject drawn = road.next(route + "/annotations", before);
    EXPECT_EQ(drawn.value("kind"), QStringLiteral("highlight"));
    EXPECT_EQ(drawn.value("numbered"), true);
    EXPECT_EQ(drawn.value("color"), QStringLiteral("#3B82F6"));
    // The list and the clear button are read after the service has answered, when the viewer is no
    // longer busy with the drawing.
    ASSERT_TRUE(waitFor([&] { return !viewer.drawingBusy(); }));
    EXPECT_EQ(viewer.drawings().size(), 1);
    EXPECT_TRUE(view->clearDrawingsButton()->isEnabled());
    screenshot(window, "support-window-drawing");

    QTest::mouseClick(view->clearDrawingsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return viewer.drawings().isEmpty() && !viewer.drawingBusy(); }));
    EXPECT_FALSE(view->clearDrawingsButton()->isEnabled());
}

// The window is watched through a QPointer, which turns null when the window is deleted. The model
// forgets the window at once, but the deletion itself is deferred and needs the settle step.
TEST(SupportSessionWindow, EndSupportStopsTheSessionAndClosesTheWindow)
{
    Road road;
    QPointer<SupportSessionWindow> window = road.openActive(frontDesk);
    ASSERT_TRUE(window);
    QTest::mouseClick(window->view()->endButton(), Qt::LeftButton);
    EXPECT_EQ(road.console.model->supportWindowCount(), 0);
    Road::settle();
    EXPECT_FALSE(window);
    EXPECT_TRUE(waitFor([&] { return road.count("POST", route + "/end") == 1; }));

    // The next request builds a new window with a new session.
    SupportSessionWindow* again = road.openActive(frontDesk);
    ASSERT_NE(again, nullptr);
    // This counts both openings of the same device: one request for the closed window and one for
    // the new one.
    EXPECT_EQ(road.count("POST", "/v1/support"), 2);
}

// The same key has two meanings depending on focus. Both are tried on one session, first the one
// that keeps it open and then the one that ends it.
TEST(SupportSessionWindow, EscapeEndsTheSessionUnlessTheScreenTakesIt)
{
    Road road;
    QPointer<SupportSessionWindow> window = road.openActive(frontDesk);
    ASSERT_TRUE(window);
    // A widget reports focus only in the active window, so without this the focus check below
    // could fail.
    window->activateWindow();
    SupportSessionView* view = window->view();

    // The screen has focus and control is on: Escape goes to the device.
    view->screen()->setFocus();
    ASSERT_TRUE(view->screen()->hasFocus());
    const int before = road.count("POST", route + "/input");
    QTest::keyClick(view->screen(), Qt::Key_Escape);
    const QJsonObject sent = road.next(route + "/input", before);
    EXPECT_EQ(sent.value("key"), QStringLiteral("Escape"));
    EXPECT_TRUE(window);
    EXPECT_EQ(road.console.model->supportWindowCount(), 1);

    // Anywhere else Escape is "End Support", also with no focus in the window.
    view->screen()->clearFocus();
    // The key is sent to the window itself, so that the shortcut is shown to work without help
    // from a focused child.
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_EQ(road.console.model->supportWindowCount(), 0);
    Road::settle();
    EXPECT_FALSE(window);
    EXPECT_TRUE(waitFor([&] { return road.count("POST", route + "/end") == 1; }));
}

// Two devices are used because one device has at most one window. Signing out empties the model's
// list at once, while the requests that end the sessions arrive later and are waited for.
TEST(SupportSessionWindow, SignOutClosesEveryWindowAndEndsEachSession)
{
    Road road;
    QPointer<SupportSessionWindow> first = road.openActive(frontDesk);
    QPointer<SupportSessionWindow> second = road.openActive(backOffice);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first.data(), second.data());
    EXPECT_EQ(road.console.model->supportWindowCount(), 2);

    road.console.model->signOut();
    EXPECT_EQ(road.console.model->supportWindowCount(), 0);
    Road::settle();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    // Both sessions of the fake share one route.
    EXPECT_TRUE(waitFor([&] { return road.count("POST", route + "/end") == 2; }));
}

// The reply to the opening request is held back, so the window closes while its viewer is still
// waiting for a session.
TEST(SupportSessionWindow, ClosingWhileTheRequestIsPendingStillEndsTheSession)
{
    Road road;
    Gate gate;
    road.console.service.on("POST", "/v1/support", gate.hold([&](FakeReply& reply) {
        reply.sendJson(200, FakeSupportService::sessionJson());
    }));
    QPointer<SupportSessionWindow> window = road.present(frontDesk);
    ASSERT_TRUE(window);
    // Makes sure the request has reached the service. Closing earlier would test a request that
    // was not yet on its way.
    ASSERT_TRUE(waitFor([&] { return gate.waiting > 0; }));
    SupportViewer* viewer = &window->viewer();
    // The raw pointer is fine for the check right after closing, but the viewer deletes itself at
    // a time the test does not control. The QPointer is what shows when that has happened.
    QPointer<SupportViewer> engine(viewer);
    window->close();
    EXPECT_EQ(viewer->state(), QStringLiteral("Support session ended"));
    EXPECT_EQ(road.console.model->supportWindowCount(), 0);
    Road::settle();
    EXPECT_FALSE(window);
    // The reply comes after the window is gone: nothing is shown, and the
    // session the service made is ended all the same.
    gate.open = true;
    EXPECT_TRUE(waitFor([&] {
        // Events and deferred deletes have to run on each try, because the viewer goes away
        // through them and the wait would otherwise depend on other code to process them.
        Road::settle();
        return !engine;
    }));
}

// Walks through the side panel in one session: unread chat, reading it, switching to the notes,
// saving them, and then a new message while the chat is closed.
TEST(SupportSessionWindow, SidePanelCountsUnreadChatAndLoadsNotes)
{
    Road road;
    road.support.update([](FakeSupportService::Script& s) {
        s.messages = QJsonArray{QJsonObject{{"id", 1}, {"sender", "user"}, {"name", "Pat"}, {"text", "Hello"}},
                                QJsonObject{{"id", 2}, {"sender", "technician"}, {"name", "Sam"}, {"text", "Hi Pat"}},
                                QJsonObject{{"id", 3}, {"sender", "user"}, {"name", "Pat"}, {"text", "The printer"}}};
        s.notes = QStringLiteral("Driver reinstalled.");
    });
    SupportSessionWindow* window = road.openActive(frontDesk);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    SupportChat& chat = window->viewer().chat();
    ASSERT_TRUE(waitFor([&] { return chat.messages().size() == 3; }));
    // Messages from the technician are not counted: of the ids 1, 2 and 3, just 1 and 3 come from
    // the user, which gives 2.
    EXPECT_EQ(view->unreadMessages(), 2);
    EXPECT_EQ(view->chatButton()->text(), QStringLiteral("Chat (2)"));
    EXPECT_TRUE(view->panelBox()->isHidden());

    QTest::mouseClick(view->chatButton(), Qt::LeftButton);
    EXPECT_EQ(view->panel(), SupportSessionView::Panel::chat);
    // Opening the chat marks everything up to the newest id as read, whoever sent it. Later
    // messages are compared with this id.
    EXPECT_EQ(view->lastReadMessageID(), 3);
    EXPECT_EQ(view->chatButton()->text(), QStringLiteral("Chat"));
    EXPECT_EQ(view->panelBox()->title(), QStringLiteral("Chat"));
    EXPECT_EQ(view->panelBox()->width(), SupportSessionView::panelWidth);
    screenshot(window, "support-window-chat");

    // Opening the notes closes the chat; the notes load once.
    QTest::mouseClick(view->notesButton(), Qt::LeftButton);
    EXPECT_EQ(view->panel(), SupportSessionView::Panel::notes);
    EXPECT_EQ(view->panelBox()->title(), QStringLiteral("Private Session Notes"));
    SupportNotesEditor* notes = view->notesEditor();
    // The notes are fetched when the panel opens, so the editor's text means nothing until the
    // saved notes have arrived.
    ASSERT_TRUE(waitFor([&] { return window->viewer().savedNotes().has_value(); }));
    EXPECT_EQ(notes->editor()->toPlainText(), QStringLiteral("Driver reinstalled."));
    EXPECT_EQ(notes->counter()->text(), QStringLiteral("19/8000"));
    // Saving needs a text that differs from the saved one and has at most 8000 characters. The
    // loaded text is unchanged, the one with 8001 is too long, and the edited sentence passes both
    // conditions.
    EXPECT_FALSE(notes->saveButton()->isEnabled());
    notes->editor()->setPlainText(QString(8001, QLatin1Char('n')));
    EXPECT_EQ(notes->counter()->text(), QStringLiteral("8001/8000"));
    EXPECT_FALSE(notes->saveButton()->isEnabled());
    notes->editor()->setPlainText(QStringLiteral("Driver reinstalled. Spooler restarted."));
    EXPECT_TRUE(notes->saveButton()->isEnabled());
    screenshot(window, "support-window-notes");
    const int before = road.count("POST", route + "/notes");
    QTest::mouseClick(notes->saveButton(), Qt::LeftButton);
    EXPECT_EQ(road.next(route + "/notes", before), (QJsonObject{{"text", "Driver reinstalled. Spooler restarted."}}));
    ASSERT_TRUE(waitFor([&] { return !window->viewer().notesBusy(); }));
    EXPECT_FALSE(notes->saveButton()->isEnabled());
    // Neither editing nor saving fetches the notes again, so an edit is not overwritten by a
    // reload.
    EXPECT_EQ(road.count("GET", route + "/notes"), 1);

    // New messages while the notes are open count as unread.
    road.support.update([](FakeSupportService::Script& s) {
        s.messages.append(QJsonObject{{"id", 4}, {"sender", "user"}, {"name", "Pat"}, {"text", "Works now"}});
    });
    // Wakes the chat poll. Message 4 is newer than the last read id 3 and the chat panel is
    // closed, so the button shows 1.
    road.pass(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitFor([&] { return chat.messages().size() == 4; }));
    EXPECT_EQ(view->chatButton()->text(), QStringLiteral("Chat (1)"));
}

// The devices have the same capabilities and differ in platform, so the differences seen here come
// from the platform alone. Windows gets the full session controls, a Mac gets its short quality
// row, and another platform gets neither but can still draw.
TEST(SupportSessionWindow, PlatformDecidesTheControls)
{
    Road road;
    const FleetDevice mac = device("STUDIO", "2f0e0d0c-0b0a-4908-8706-050403020100", "darwin");
    SupportSessionWindow* window = road.openActive(mac);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    EXPECT_TRUE(view->sessionControls()->isHidden());
    EXPECT_FALSE(view->macQualityRow()->isHidden());
    EXPECT_EQ(itemTexts(view->macQualityPicker()), (QStringList{"Normal colour", "Low bandwidth"}));
    EXPECT_TRUE(view->macQualityPicker()->isEnabled());
    EXPECT_FALSE(view->drawingControls()->isHidden());
    EXPECT_TRUE(view->inputLockLine() == nullptr);
    screenshot(window, "support-window-mac");

    const FleetDevice other = device("PRINTER", "3f0e0d0c-0b0a-4908-8706-050403020100", "linux");
    SupportSessionWindow* plain = road.openActive(other);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->view()->sessionControls()->isHidden());
    EXPECT_TRUE(plain->view()->macQualityRow()->isHidden());
    EXPECT_FALSE(plain->view()->drawingControls()->isHidden());
}

// The session was active and a later poll reports it as declined. The viewer then stops
// monitoring, the live controls go, and the last state stays readable in the window.
TEST(SupportSessionWindow, EndedSessionFallsBackAndKeepsTheFinalText)
{
    Road road;
    SupportSessionWindow* window = road.openActive(frontDesk);
    ASSERT_NE(window, nullptr);
    road.support.update([](FakeSupportService::Script& s) { s.poll["state"] = "declined"; });
    road.pass(std::chrono::milliseconds(1000));
    // Waits for the end of monitoring and not for a text, so that the final state is in place
    // before the view is checked.
    ASSERT_TRUE(waitFor([&] { return !window->viewer().monitoring(); }));
    ViewTestHost::settle();
    SupportSessionView* view = window->view();
    EXPECT_EQ(view->stateLine()->text(), QStringLiteral("Support request declined"));
    EXPECT_TRUE(view->drawingControls()->isHidden());
    EXPECT_TRUE(view->typingRow()->isHidden());
    EXPECT_FALSE(view->displayRow()->isEnabled());
    EXPECT_FALSE(view->uploadButton()->isEnabled());
    screenshot(window, "support-window-ended");
}

// The stack has a gap of 12 between columns and 8 between rows. The row is 200 + 12 + 150 = 362
// wide and 30 high, like its taller widget; the column is 200 wide and 20 + 8 + 30 = 58 high. The
// stretch adds neither width nor a second gap.
TEST(FittingStack, FallsBackToAColumnWhenTheRowDoesNotFit)
{
    QWidget box;
    auto* stack = new FittingStack(12, 8, &box);
    auto* first = new QWidget(&box);
    first->setFixedSize(200, 20);
    auto* second = new QWidget(&box);
    second->setFixedSize(150, 30);
    stack->addWidget(first);
    stack->addStretch();
    stack->addWidget(second);

    EXPECT_EQ(stack->sizeHint(), QSize(362, 30));
    EXPECT_EQ(stack->minimumSize(), QSize(200, 58));
    // The row is used as long as it fits exactly; one pixel less gives the height of the column.
    EXPECT_EQ(stack->heightForWidth(362), 30);
    EXPECT_EQ(stack->heightForWidth(361), 58);

    // A row: what follows the stretch sits at the trailing edge.
    stack->setGeometry(QRect(0, 0, 500, 30));
    EXPECT_TRUE(stack->isRow());
    // The smaller widget is centred in the row: (30 - 20) / 2 = 5. The second one ends at the
    // right edge, so it starts at 500 - 150 = 350.
    EXPECT_EQ(first->geometry(), QRect(0, 5, 200, 20));
    EXPECT_EQ(second->geometry(), QRect(350, 0, 150, 30));

    stack->setGeometry(QRect(0, 0, 300, 58));
    EXPECT_FALSE(stack->isRow());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 20));
    // In the column the second widget starts below the first and the gap, at 20 + 8 = 28, and both
    // keep to the left edge.
    EXPECT_EQ(second->geometry(), QRect(0, 28, 150, 30));

    // Hidden widgets take no room.
    second->hide();
    EXPECT_EQ(stack->sizeHint(), QSize(200, 20));
}

// Goes through the host's reports one after another in a single session, so it also checks that
// the line is replaced, and at the end removed, when the host's state changes.
TEST(SupportSessionWindow, InputLockLineFollowsTheHost)
{
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        QString line; // empty: no line
    };
    // toObject() returns a copy, so the changed host object has to be put back into the poll. The
    // other host fields keep their values.
    const auto host = [](QJsonObject& poll, const char* key, const QJsonValue& value) {
        QJsonObject h = poll.value("host").toObject();
        h.insert(key, value);
        poll.insert("host", h);
    };
    const QList<Case> cases{
        {"locked", [&](QJsonObject& p) { host(p, "blocked", true); },
         "Remote keyboard and mouse locked. The person at the PC can release them with Ctrl+Alt+Del."},
        {"refused", [&](QJsonObject& p) { host(p, "blockError", "Windows refused the input lock."); },
         "Windows refused the input lock."},
        {"not approved", [&](QJsonObject& p) { host(p, "blockAllowed", false); },
         "Input locking requires separate approval at the Windows PC."},
        {"allowed", [](QJsonObject&) {}, ""},
    };
    Road road;
    SupportSessionWindow* window = road.openActive(frontDesk);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    for (const Case& c : cases) {
        road.support.update([&](FakeSupportService::Script& s) {
            // Starts each case from a fresh session reply. Otherwise "blocked" from the first case
            // would remain set and get mixed up with the ones after it.
            s.poll = FakeSupportService::sessionJson();
            c.change(s.poll);
        });
        road.pass(std::chrono::milliseconds(350));
        // An expectation and not an assertion, so one wrong line does not stop the remaining
        // cases. The name and the text found are printed to show which case failed.
        EXPECT_TRUE(waitFor([&] { return view->inputLockText() == c.line; }))
            << c.name << ": " << view->inputLockText().toStdString();
        if (QString(c.name) == "locked") {
            // Nobody pressed the lock button in this test: the host's report of blocked input is
            // enough to turn the title into "Release".
            EXPECT_EQ(view->lockTitle(), QStringLiteral("Release Remote Keyboard & Mouse"));
            screenshot(window, "support-window-locked");
        }
    }
}

// Two kinds of session that cannot lock the input are shown one after the other, and each has its
// own explanation.
TEST(SupportSessionWindow, ViewOnlyAndPreAuthorisedSessionsExplainTheLock)
{
    Road road;
    road.support.update([](FakeSupportService::Script& s) {
        // The mode is set in both the opening reply and the polls, so that a later poll does not
        // turn the session back into a control session.
        s.first["mode"] = "view";
        s.poll["mode"] = "view";
    });
    SupportSessionWindow* window = road.openActive(frontDesk, "view");
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    EXPECT_EQ(view->stateLine()->text(), QStringLiteral("View-only session active"));
    EXPECT_TRUE(view->inputToggle()->isHidden());
    EXPECT_TRUE(view->typingRow()->isHidden());
    EXPECT_EQ(view->inputLockText(), QStringLiteral("Input locking requires a control session."));
    EXPECT_FALSE(view->lockButton()->isEnabled());

    // A pre-authorised control session never offers the lock.
    road.console.model->closeSupportWindows();
    Road::settle();
    road.support.update([](FakeSupportService::Script& s) {
        // Replacing both replies drops the view mode set above before the unattended flag is
        // added.
        s.first = FakeSupportService::sessionJson();
        s.poll = FakeSupportService::sessionJson();
        s.first["unattended"] = true;
        s.poll["unattended"] = true;
    });
    ASSERT_EQ(road.console.model->supportWindowCount(), 0);
    // Calls the model directly because present() asks for an attended session; the `true` here
    // marks this one as pre-authorised.
    road.console.model->presentSupportWindow(
        frontDesk.id, SupportSessionWindow::maker(frontDesk, "Printer will not print", "control", true,
                                                  road.console.model->connection(), road.environment));
    ASSERT_EQ(Road::windows().size(), 1);
    SupportSessionWindow* unattended = Road::windows().constFirst();
    ASSERT_TRUE(waitFor([&] { return unattended->viewer().sessionActive(); }));
    SupportSessionView* second = unattended->view();
    EXPECT_EQ(second->stateLine()->text(), QStringLiteral("Pre-authorised control session active"));
    EXPECT_EQ(second->inputLockText(), QStringLiteral("Input locking is available in attended control sessions with "
                                                      "separate approval at the Windows PC."));
    EXPECT_FALSE(second->lockButton()->isEnabled());
}

// Uploading needs two things, an active session and a usable host name. The first part takes away
// the session and the second part the host name.
TEST(SupportSessionWindow, UploadSheetNeedsAHostAndClosesWithTheSession)
{
    Road road;
    SupportSessionWindow* window = road.openActive(frontDesk);
    ASSERT_NE(window, nullptr);
    SupportSessionView* view = window->view();
    EXPECT_TRUE(view->uploadNote()->isHidden());
    QTest::mouseClick(view->uploadButton(), Qt::LeftButton);
    ASSERT_TRUE(view->showingUpload());
    ASSERT_NE(view->uploadSheet(), nullptr);
    EXPECT_EQ(view->uploadSheet()->host(), QStringLiteral("pc01.example.test"));
    EXPECT_TRUE(view->uploadSheet()->isVisible());

    // The session ends: the sheet goes with it.
    road.support.update([](FakeSupportService::Script& s) { s.poll["state"] = "ended"; });
    road.pass(std::chrono::milliseconds(350));
    ASSERT_TRUE(waitFor([&] { return !view->showingUpload(); }));
    EXPECT_FALSE(view->uploadButton()->isEnabled());

    // No usable host name: the name is tried, and it is no host name.
    FleetDevice nameless = device("Front desk PC", "4f0e0d0c-0b0a-4908-8706-050403020100");
    // Nothing is left of this host name after trimming, so the view falls back to the device's
    // name. "Front desk PC" contains spaces and is no host name, so the button stays disabled and
    // the note explains why.
    nameless.hostname = QStringLiteral("   ");
    // The polls still say "ended" from the first part. They are reset so that the new window's
    // session can become and stay active.
    road.support.update([](FakeSupportService::Script& s) { s.poll = FakeSupportService::sessionJson(); });
    SupportSessionWindow* other = road.openActive(nameless);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->view()->transferHost(), QStringLiteral("Front desk PC"));
    EXPECT_FALSE(other->view()->uploadButton()->isEnabled());
    EXPECT_FALSE(other->view()->uploadNote()->isHidden());
}
