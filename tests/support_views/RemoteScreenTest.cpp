/*
 * Drives the remote screen widget with hand-built mouse, wheel and key events and checks what
 * comes back through its callbacks: input messages, finished strokes and the call that releases
 * control. Each test builds a Screen, which shows the widget with a known frame, records the
 * callbacks in lists and passes changed settings on through change(). Expected positions are
 * fractions of the picture, not pixels: the frame is halved to 960 × 540 and sits between two
 * black bands 50 pixels high. The last tests cover repainting, accessibility and the painted
 * pixels.
 */
#include "support/views/RemoteScreen.h"

#include "ViewTestHost.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// One flat colour, so that a test can work out what a painted pixel must be, with or without a
// mark over it.
QImage frame(int width = 1920, int height = 1080)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

// A surface of 960 × 640 showing a 1920 × 1080 frame of revision 7, with
// every message it hands on recorded.
struct Screen {
    // Must stand before `surface`: members are initialised in order of declaration, and the
    // surface takes this window as its parent, which also deletes it.
    QWidget window;
    RemoteScreen::Surface* surface = new RemoteScreen::Surface(&window);
    // A send appends to `sent` and `revisions` together, so equal indices belong to the same
    // message until a test clears `sent` alone.
    QList<QJsonObject> sent;
    QList<qint64> revisions;
    int releases = 0;
    QList<std::tuple<QPointF, QPointF, qint64>> strokes;
    RemoteScreen value;

    explicit Screen(bool pointer = true, bool secondary = true)
    {
        value.image = frame();
        value.revision = 7;
        value.controlEnabled = true;
        value.supportsPointer = pointer;
        value.supportsSecondaryClick = secondary;
        value.drawingColor = QStringLiteral("#EF4444");
        value.send = [this](QJsonObject m, qint64 r) {
            sent.append(m);
            revisions.append(r);
        };
        value.release = [this] { ++releases; };
        value.annotate = [this](QPointF a, QPointF b, qint64 r) { strokes.append({a, b, r}); };
        window.resize(960, 640);
        surface->setGeometry(0, 0, 960, 640);
        surface->update(value);
        window.show();
        test::ViewTestHost::settle();
    }
    // Edits add up: `value` keeps earlier changes and is handed over whole, so a tool set by one
    // call is still set in the next.
    void change(const std::function<void(RemoteScreen&)>& edit)
    {
        edit(value);
        surface->update(value);
    }
    // `button` is the one that changed and `buttons` those held after the event, as Qt reports
    // them: a press names its button in both, a release leaves the second empty, and a move names
    // none in the first.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent runs the widget's handler before it returns, so the recorded lists can be
        // checked at once, without an event loop.
        QMouseEvent event(type, at, surface->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(surface, &event);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, at, button, button, modifiers);
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void drag(QPointF at, Qt::MouseButtons held = Qt::LeftButton) { mouse(QEvent::MouseMove, at, Qt::NoButton, held); }
    void wheel(QPoint pixel, QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        // The centre of the picture, so a wheel message carries 0.5 for both x and y. One notch of
        // an ordinary wheel is an `angle` of 120.
        const QPointF at(480, 320);
        QWheelEvent event(at, surface->mapToGlobal(at), pixel, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(surface, &event);
    }
    QStringList kinds() const
    {
        QStringList k;
        for (const QJsonObject& m : sent)
            k.append(m.value("kind").toString());
        return k;
    }
};

// Works on its own copy of the message, so the expected literals can be written without a
// position.
QJsonObject at(QJsonObject message, double x, double y)
{
    message.insert("x", x);
    message.insert("y", y);
    return message;
}

} // namespace

TEST(RemoteScreenTest, FitsTheFrameAndMapsTheCentreToOneHalf)
{
    Screen s;
    // Half of 1920 × 1080 is 960 × 540, which leaves 100 of the 640 rows over: 50 above and 50
    // below. The centre (480, 320) therefore maps to (320 - 50) / 540 = 0.5 in y.
    EXPECT_EQ(s.surface->imageRect(), QRectF(0, 50, 960, 540));
    s.press({480, 320});
    s.release({480, 320});
    EXPECT_EQ(s.sent, (QList<QJsonObject>{at({{"kind", "button"}, {"button", "left"}, {"down", true}}, 0.5, 0.5),
                                          at({{"kind", "button"}, {"button", "left"}, {"down", false}}, 0.5, 0.5)}));
    EXPECT_EQ(s.revisions, (QList<qint64>{7, 7}));
    EXPECT_TRUE(s.surface->hasFocus());

    // Presses on the black bands send nothing; the right and bottom edges are outside.
    s.sent.clear();
    // 590 is 50 + 540 and 960 is the full width, so these two points are the first ones past the
    // picture, while (0, 50) further down is the first one inside.
    for (QPointF band : {QPointF(480, 20), QPointF(480, 590), QPointF(960, 320)}) {
        s.press(band);
        s.release(band);
    }
    EXPECT_TRUE(s.sent.isEmpty());
    s.press({0, 50});
    EXPECT_EQ(s.sent.value(0), at({{"kind", "button"}, {"button", "left"}, {"down", true}}, 0.0, 0.0));
}

TEST(RemoteScreenTest, HeldButtonsDragAndReleaseAtTheNearestEdge)
{
    Screen s;
    s.press({480, 320});
    // x = -40 is left of the widget. The press began on the picture, so the move and the release
    // still count, with x held at 0; without that release the host would be left with the button
    // down.
    s.drag({-40, 320});
    s.release({-40, 320});
    ASSERT_EQ(s.sent.size(), 3);
    EXPECT_EQ(s.sent[1], at({{"kind", "move"}}, 0.0, 0.5));
    EXPECT_EQ(s.sent[2], at({{"kind", "button"}, {"button", "left"}, {"down", false}}, 0.0, 0.5));

    // Without a held button a move outside the image is dropped.
    s.sent.clear();
    s.surface->window()->activateWindow();
    QApplication::setActiveWindow(s.surface->window());
    // (480, 20) lies in the top band, so only the second move gets through.
    s.drag({480, 20}, Qt::NoButton);
    s.drag({480, 320}, Qt::NoButton);
    EXPECT_EQ(s.sent, (QList<QJsonObject>{at({{"kind", "move"}}, 0.5, 0.5)}));
}

TEST(RemoteScreenTest, ControlClickIsTheRightButtonAndMiddleIsSent)
{
    Screen s;
    s.press({480, 320}, Qt::LeftButton, Qt::ControlModifier);
    // The release names the left button and carries no Control modifier, yet must go out as the
    // right one. The choice made at the press holds until the release, or the host would see right
    // go down and left come up.
    s.release({480, 320});
    s.press({480, 320}, Qt::MiddleButton);
    s.release({480, 320}, Qt::MiddleButton);
    QStringList buttons;
    for (const QJsonObject& m : s.sent)
        buttons.append(m.value("button").toString() + (m.value("down").toBool() ? "+" : "-"));
    EXPECT_EQ(buttons, QStringList({"right+", "right-", "middle+", "middle-"}));
}

TEST(RemoteScreenTest, ClicksWithoutPointerSupportGoAtMouseUp)
{
    {
        // With neither kind of support the first press and release give one click. A right click,
        // a press let go at y = 600, below the picture's end at 590, and a plain hover add nothing
        // to it.
        Screen s(false, false);
        s.press({480, 320});
        EXPECT_TRUE(s.sent.isEmpty());
        s.release({480, 320});
        s.press({480, 320}, Qt::RightButton);
        s.release({480, 320}, Qt::RightButton);
        s.press({480, 320});
        s.release({480, 600}); // released outside the image
        s.drag({480, 320}, Qt::NoButton);
        EXPECT_EQ(s.sent, (QList<QJsonObject>{at({{"kind", "click"}}, 0.5, 0.5)}));
    }
    {
        // With secondary clicks supported, the right button and Control with the left button give
        // the same single message, at x = 240 / 960 = 0.25.
        Screen s(false, true);
        s.press({240, 320}, Qt::RightButton);
        s.release({240, 320}, Qt::RightButton);
        s.press({240, 320}, Qt::LeftButton, Qt::ControlModifier);
        s.release({240, 320});
        EXPECT_EQ(s.kinds(), QStringList({"right-click", "right-click"}));
        EXPECT_EQ(s.sent[0].value("x"), 0.25);
    }
}

TEST(RemoteScreenTest, WheelDeltasAccumulateAndResetPerGesture)
{
    struct Step {
        QPoint pixel;
        QPoint angle;
        Qt::ScrollPhase phase;
        // nullopt means that the step must send nothing.
        std::optional<qint64> delta;
    };
    // The steps build on each other, so their order matters. Within a gesture a step of 10 counts
    // as 30: after 30, 60 and 90 the fourth one reaches 120, sends a notch and leaves 0. The step
    // of 30 then adds 90. If ScrollBegin did not drop that, its own 30 would make 120 and send;
    // instead the list ends at 60. The third row is 12 notches, 1440, cut to 1200.
    const QList<Step> steps{
        {{}, {0, 120}, Qt::NoScrollPhase, 120},
        {{}, {0, -120}, Qt::NoScrollPhase, -120},
        {{}, {0, 1440}, Qt::NoScrollPhase, 1200}, // at most ten notches
        {{0, 10}, {0, 10}, Qt::ScrollBegin, std::nullopt},
        {{0, 10}, {0, 10}, Qt::ScrollUpdate, std::nullopt},
        {{0, 10}, {0, 10}, Qt::ScrollUpdate, std::nullopt},
        {{0, 10}, {0, 10}, Qt::ScrollUpdate, 120},
        {{0, 30}, {0, 30}, Qt::ScrollUpdate, std::nullopt}, // 90 kept...
        {{0, 10}, {0, 10}, Qt::ScrollBegin, std::nullopt}, // ...and thrown away by a new gesture
        {{0, 10}, {0, 10}, Qt::ScrollUpdate, std::nullopt},
        {{0, 0}, {0, 0}, Qt::ScrollUpdate, std::nullopt},
    };
    Screen s;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // Only the recorded messages are cleared; the surface keeps its remainder from step to
        // step.
        s.sent.clear();
        s.wheel(steps[i].pixel, steps[i].angle, steps[i].phase);
        if (steps[i].delta) {
            ASSERT_EQ(s.sent.size(), 1);
            EXPECT_EQ(s.sent[0], at({{"kind", "wheel"}, {"delta", *steps[i].delta}}, 0.5, 0.5));
        } else {
            EXPECT_TRUE(s.sent.isEmpty());
        }
    }
    s.change([](RemoteScreen& v) { v.supportsPointer = false; });
    // The same full notch that sent a message in the first step is dropped once pointer support is
    // gone.
    s.wheel({}, {0, 120});
    EXPECT_TRUE(s.sent.isEmpty());
}

TEST(RemoteScreenTest, KeysMapToNamesAndShortcutsStayLocal)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        // nullopt means that nothing is sent and the event stays unaccepted, so that Qt offers it
        // to the parent widget.
        std::optional<QJsonObject> sent;
    };
    // Return carries a control character as its text and still goes out as the named key Enter.
    // Shift and the keypad flag do not stop a key, and the message does not mention them. Control,
    // Alt and Meta do stop it, even with printable text such as e or v. Keys without a name here
    // go by their text, which is refused when it is a control, private-use or invisible character
    // or 201 characters long.
    const QList<Case> cases{
        {"Return", Qt::Key_Return, {}, "\r", QJsonObject{{"kind", "key"}, {"key", "Enter"}}},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", QJsonObject{{"kind", "key"}, {"key", "Enter"}}},
        {"Tab", Qt::Key_Tab, {}, "\t", QJsonObject{{"kind", "key"}, {"key", "Tab"}}},
        {"Backspace", Qt::Key_Backspace, {}, "\b", QJsonObject{{"kind", "key"}, {"key", "Backspace"}}},
        {"Escape", Qt::Key_Escape, {}, "\x1b", QJsonObject{{"kind", "key"}, {"key", "Escape"}}},
        {"Left", Qt::Key_Left, {}, "", QJsonObject{{"kind", "key"}, {"key", "Left"}}},
        {"Shift-Up", Qt::Key_Up, Qt::ShiftModifier, "", QJsonObject{{"kind", "key"}, {"key", "Up"}}},
        {"Shift-A", Qt::Key_A, Qt::ShiftModifier, "A", QJsonObject{{"kind", "text"}, {"text", "A"}}},
        {"é", Qt::Key_Eacute, {}, "é", QJsonObject{{"kind", "text"}, {"text", "é"}}},
        {"Control-C", Qt::Key_C, Qt::ControlModifier, "\x03", std::nullopt},
        {"Alt-E", Qt::Key_E, Qt::AltModifier, "e", std::nullopt},
        {"Meta-V", Qt::Key_V, Qt::MetaModifier, "v", std::nullopt},
        {"F5", Qt::Key_F5, {}, "", std::nullopt},
        {"Home", Qt::Key_Home, {}, "", std::nullopt},
        {"Delete", Qt::Key_Delete, {}, "\x7f", std::nullopt},
        {"private-use", Qt::Key_unknown, {}, QString(QChar(0xF704)), std::nullopt},
        {"zero width joiner", Qt::Key_unknown, {}, QString(QChar(0x200D)), std::nullopt},
        {"too long", Qt::Key_unknown, {}, QString(201, u'x'), std::nullopt},
    };
    Screen s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.sent.clear();
        // A new QKeyEvent starts out accepted, so the check for an unaccepted one passes only if
        // the surface ignores it.
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QApplication::sendEvent(s.surface, &event);
        if (c.sent) {
            EXPECT_EQ(s.sent, QList<QJsonObject>{*c.sent});
            EXPECT_TRUE(event.isAccepted());
        } else {
            EXPECT_TRUE(s.sent.isEmpty());
            EXPECT_FALSE(event.isAccepted()); // on up the chain
        }
    }
    // Without control keys go on to the window.
    s.change([](RemoteScreen& v) { v.controlEnabled = false; });
    s.sent.clear();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(s.surface, &tab);
    EXPECT_TRUE(s.sent.isEmpty());
    // Without control the surface takes no focus either, so neither a click nor Tab can land on
    // it.
    EXPECT_EQ(s.surface->focusPolicy(), Qt::NoFocus);
}

TEST(RemoteScreenTest, TabFromTheKeyboardReachesTheHost)
{
    Screen s;
    // A second widget that accepts focus gives Tab somewhere to go. With the surface alone, focus
    // would stay put anyway and the check would prove nothing.
    auto* other = new QWidget(&s.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(0, 0, 10, 10);
    other->show();
    s.surface->setFocus();
    QTest::keyClick(s.surface, Qt::Key_Tab);
    EXPECT_TRUE(s.surface->hasFocus());
    EXPECT_EQ(s.sent, (QList<QJsonObject>{{{"kind", "key"}, {"key", "Tab"}}}));
}

TEST(RemoteScreenTest, LosingTheActiveWindowReleasesControlOnce)
{
    Screen s;
    QWidget other;
    other.resize(100, 100);
    other.show();
    // Activation arrives later than the call that asks for it, so this waits for it and returns
    // false if it does not come.
    const auto activate = [](QWidget* window) {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    };
    ASSERT_TRUE(activate(&other));
    ASSERT_TRUE(activate(&s.window));
    // Switching windows during the set-up may already have called release, so the count starts
    // here.
    s.releases = 0;
    // This press comes before a tool is set and is remote input; the second one starts a stroke.
    // Losing the window must call release once, not once for each press, and drop the stroke, so
    // that the later mouse-up at (600, 400) reports nothing.
    s.press({480, 320});
    s.change([](RemoteScreen& v) { v.tool = DrawingTool::circle; });
    s.press({480, 320});
    EXPECT_TRUE(s.surface->drawingStroke());
    ASSERT_TRUE(activate(&other));
    EXPECT_EQ(s.releases, 1);
    EXPECT_FALSE(s.surface->drawingStroke());
    s.release({600, 400});
    EXPECT_TRUE(s.strokes.isEmpty());

    // With control off there is nothing to give up, so becoming active and inactive again leaves
    // the count at 1.
    s.change([](RemoteScreen& v) { v.controlEnabled = false; });
    ASSERT_TRUE(activate(&s.window));
    ASSERT_TRUE(activate(&other));
    EXPECT_EQ(s.releases, 1);
}

TEST(RemoteScreenTest, StrokesReportFractionsAndDieWithATool)
{
    Screen s;
    s.change([](RemoteScreen& v) { v.tool = DrawingTool::highlight; });
    // 96 / 960 = 0.1 across and (104 - 50) / 540 = 0.1 down.
    s.press({96, 104});   // (0.1, 0.1)
    s.drag({480, 320});
    EXPECT_TRUE(s.surface->drawingStroke());
    s.release({1200, 320}); // clamped to the right edge
    ASSERT_EQ(s.strokes.size(), 1);
    EXPECT_EQ(std::get<0>(s.strokes[0]), QPointF(0.1, 0.1));
    EXPECT_EQ(std::get<1>(s.strokes[0]), QPointF(1.0, 0.5));
    // The revision of the frame on show travels with the stroke, which ties the fractions to the
    // picture they were drawn on.
    EXPECT_EQ(std::get<2>(s.strokes[0]), 7);
    EXPECT_TRUE(s.sent.isEmpty()); // drawing sends no input

    s.press({480, 20}); // starts outside the image: nothing
    s.release({480, 320});
    s.press({480, 320});
    // A new tool in mid-stroke ends the stroke without a report. (600, 400) is inside the picture,
    // so only the change of tool keeps the count at 1.
    s.change([](RemoteScreen& v) { v.tool = DrawingTool::arrow; });
    s.release({600, 400});
    EXPECT_EQ(s.strokes.size(), 1);
}

TEST(RemoteScreenTest, RedrawsOnlyForANewPictureOrNewMarks)
{
    Screen s;
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison adds 1 or 0. Returning false lets the event go on to the surface,
            // which still paints.
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    s.surface->installEventFilter(&counter);
    test::ViewTestHost::settle();
    // Paints caused by showing the window come before this reset, so the count holds only what the
    // changes below cause.
    counter.paints = 0;
    // controlEnabled is already true, so the surface gets equal settings a second time and must
    // not repaint.
    s.change([](RemoteScreen& v) { v.controlEnabled = true; });
    test::ViewTestHost::settle();
    EXPECT_EQ(counter.paints, 0);
    s.change([](RemoteScreen& v) { v.drawings.append(makeAnnotation(DrawingTool::circle, {0.1, 0.1}, {0.2, 0.2}, {}, {})); });
    test::ViewTestHost::settle();
    EXPECT_EQ(counter.paints, 1);
    // frame() builds a new image with the same pixels. It must still cause a paint, so equal
    // content is no reason to skip one.
    s.change([](RemoteScreen& v) { v.image = frame(); });
    test::ViewTestHost::settle();
    EXPECT_EQ(counter.paints, 2);
}

TEST(RemoteScreenTest, ReadsAsTheRemoteScreenPicture)
{
    Screen s;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(s.surface);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Remote screen");
    // The hint matches neither the 1920 × 1080 frame nor the 960 × 640 widget, so it must not be
    // derived from their sizes.
    EXPECT_EQ(s.surface->sizeHint(), QSize(640, 360));
}

TEST(RemoteScreenTest, PaintsBandsImageMarksAndBadge)
{
    Screen s;
    s.change([](RemoteScreen& v) {
        // The values are kind, two corners as fractions, colour, number and expiry. Marks without
        // a colour fall back to the default red, and a number adds a badge. The arrow runs from
        // right to left, since x falls from 0.9 to 0.6.
        v.drawings = {
            ScreenAnnotation{"highlight", 0.5, 0.5, 0.7, 0.7, "#22C55E", std::nullopt, std::nullopt},
            ScreenAnnotation{"circle", 0.1, 0.5, 0.3, 0.9, std::nullopt, std::nullopt, std::nullopt},
            ScreenAnnotation{"arrow", 0.9, 0.1, 0.6, 0.4, "#3B82F6", 2, std::nullopt},
            ScreenAnnotation{"highlight", 0.0, 0.0, 0.2, 0.2, std::nullopt, 1, std::nullopt},
        };
    });
    QImage image(960, 640, QImage::Format_RGB32);
    // Magenta is not among the expected colours, so a pixel the surface leaves unpainted fails its
    // check.
    image.fill(Qt::magenta);
    s.surface->render(&image);
    // Lets each channel differ by up to 23, which leaves room for smoothing and rounding.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
               && std::abs(a.blue() - b.blue()) < 24;
    };
    EXPECT_EQ(image.pixelColor(480, 20), QColor(Qt::black));   // top band
    EXPECT_EQ(image.pixelColor(480, 620), QColor(Qt::black));  // bottom band
    // (300, 200) is clear of all four marks, so the bare frame colour is expected.
    EXPECT_TRUE(near(image.pixelColor(300, 200), QColor(30, 120, 200))) << image.pixelColor(300, 200).name().toStdString();
    // Inside the green highlight: frame blue under 26 % green.
    const QColor tinted = image.pixelColor(576, 374);
    // The highlight covers x 480 to 672 and y 320 to 428, so (576, 374) is its centre. The mix
    // comes to about (31, 140, 172). Against the bare (30, 120, 200) only blue, 28 apart, exceeds
    // the tolerance, so that channel proves the tint.
    EXPECT_TRUE(near(tinted, QColor(int(30 * 0.74 + 0x22 * 0.26), int(120 * 0.74 + 0xC5 * 0.26), int(200 * 0.74 + 0x5E * 0.26))))
        << tinted.name().toStdString();
    // The highlight's outline in full green.
    EXPECT_TRUE(near(image.pixelColor(480, 374), QColor(0x22, 0xC5, 0x5E)));
    // The badge of the corner mark, pushed inside the image: black at 82 %.
    const QColor badge = image.pixelColor(4, 61);
    // Black at 82 % leaves 18 % of the red beneath, about (43, 12, 12). The second condition
    // accepts any pixel whose brightest channel is under 60, whatever colour lies under the badge.
    EXPECT_TRUE(near(badge, QColor(int(0xEF * 0.18), int(0x44 * 0.18), int(0x44 * 0.18))) || badge.value() < 60)
        << badge.name().toStdString();

    test::ViewTestHost::settle();
    EXPECT_TRUE(s.window.grab().save(test::screenshotPath("support-remote-screen")));
}
