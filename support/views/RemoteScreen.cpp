/*
 * Paints the remote picture with its drawings and turns mouse, wheel and key events into messages
 * for the host. update replaces the whole state with a new RemoteScreen value; the handlers read
 * that value and report through its send, annotate and release callbacks, giving input and
 * drawings the revision on screen. Positions pass through imageRect and point, which map the
 * widget to fractions of the picture. pressed_ holds the buttons whose press was accepted, so a
 * release without such a press sends nothing. With a drawing tool chosen, left drags draw instead.
 */
#include "support/views/RemoteScreen.h"

#include "support/views/ScreenAnnotationPainter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

constexpr int maxTextLength = 200;

// The remote screen reads out as one picture named "Remote screen".
QAccessibleInterface* accessibleSurface(const QString&, QObject* object)
{
    if (auto* surface = dynamic_cast<RemoteScreen::Surface*>(object))
        return new QAccessibleWidget(surface, QAccessible::Graphic, QStringLiteral("Remote screen"));
    // Null lets Qt go on to its other accessibility factories for objects that are not this
    // surface.
    return nullptr;
}

// The number AppKit gives a button: 0 left, 1 right, 2 middle, then the others.
int buttonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 0;
    case Qt::RightButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    default:
        break;
    }
    // The button's bit position is its number: flag 0x08 is halved three times to reach 1 and
    // gives 3, and 0x10 gives 4.
    int number = 0;
    for (quint32 bits = quint32(button); bits > 1; bits >>= 1)
        ++number;
    return number;
}

std::optional<QString> keyName(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("Enter");
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, so both key codes map to the one name.
    case Qt::Key_Backtab:
        return QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Left:
        return QStringLiteral("Left");
    case Qt::Key_Right:
        return QStringLiteral("Right");
    case Qt::Key_Down:
        return QStringLiteral("Down");
    case Qt::Key_Up:
        return QStringLiteral("Up");
    default:
        return std::nullopt;
    }
}

// Typed text that may go to the host: no control or format characters, and
// nothing from the private range that stands for function keys.
bool sendableText(const QString& text)
{
    if (text.isEmpty() || text.size() > maxTextLength)
        return false;
    // Walks whole code points, so a surrogate pair is judged as one character. The length limit
    // above counts UTF-16 units, where such a pair takes two.
    for (char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format || (c >= 0xF700 && c <= 0xF8FF))
            return false;
    }
    return true;
}

} // namespace

RemoteScreen::Surface::Surface(QWidget* parent) : QWidget(parent)
{
    // The static initializer runs once, however many surfaces are created.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleSurface);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("RemoteScreenSurface"));
    setAccessibleName(QStringLiteral("Remote screen"));
    // Without tracking, Qt reports moves only while a button is held, and hovering would not reach
    // the host.
    setMouseTracking(true);
    // Tells Qt not to clear the background, so paintEvent has to cover the exposed area itself,
    // which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void RemoteScreen::Surface::update(const RemoteScreen& next)
{
    // The old value is moved out for comparison, so screen_ must not be read again until it is
    // replaced below.
    const std::optional<RemoteScreen> old = std::move(screen_);
    bool redraw = false;
    // A half-made drawing belongs to the frame and tool it began with; a change in either drops
    // it.
    if (!old || next.revision != old->revision || next.tool != old->tool) {
        drawingOrigin_.reset();
        drawingTip_.reset();
        redraw = true;
    }
    // Presses from an earlier frame, or from before control was lost, are forgotten, so lifting
    // those buttons later sends nothing.
    if (next.revision != (old ? old->revision : std::nullopt) || !next.controlEnabled) {
        pressed_.clear();
        wheelRemainder_ = 0;
    }
    // The cache key identifies the image's contents without comparing pixels.
    if (!old || next.image.cacheKey() != old->image.cacheKey() || next.drawings != old->drawings)
        redraw = true;
    screen_ = next;
    // Keyboard focus is offered only while input may be made.
    setFocusPolicy(next.controlEnabled ? Qt::TabFocus : Qt::NoFocus);
    // Written with its class name because this class's own update hides the one in QWidget.
    if (redraw)
        QWidget::update();
}

QRectF RemoteScreen::Surface::imageRect() const
{
    // The empty rect returned without a picture makes point give nullopt, which stops positioned
    // input as well.
    if (!screen_ || screen_->image.isNull() || screen_->image.width() <= 0 || screen_->image.height() <= 0)
        return {};
    const QRectF bounds = rect();
    const double w = screen_->image.width();
    const double h = screen_->image.height();
    // The smaller ratio keeps the whole picture visible. A 1600x900 picture in an 800x600 widget
    // gets min(0.5, 0.667) = 0.5, so it is drawn 800x450 with black bars 75 high above and below.
    const double scale = std::min(bounds.width() / w, bounds.height() / h);
    const double width = w * scale;
    const double height = h * scale;
    return QRectF(bounds.center().x() - width * 0.5, bounds.center().y() - height * 0.5, width, height);
}

void RemoteScreen::Surface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect() & rect(), Qt::black);
    if (!screen_ || screen_->image.isNull())
        return;
    const QRectF target = imageRect();
    painter.drawImage(target, screen_->image);
    // Read once, so all annotations in this pass are painted for the same moment.
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    for (const ScreenAnnotation& annotation : screen_->drawings)
        paintAnnotation(painter, annotation, target, now);
    // Preview of the drag in progress. It carries no number, since one is given only when the
    // finished mark is accepted.
    if (drawingOrigin_ && drawingTip_)
        paintAnnotation(painter,
                        makeAnnotation(screen_->tool, *drawingOrigin_, *drawingTip_, screen_->drawingColor, std::nullopt),
                        target, now);
}

void RemoteScreen::Surface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture's scale and place depend on the widget's size, so the whole surface is
    // repainted, not just the newly exposed part.
    QWidget::update();
}

// Maps a widget position to fractions of the picture. With the picture between y 75 and 525, y 300
// gives 0.5. A y of 30 lies on the black bar: nullopt without clamp, 0 with it.
std::optional<QPointF> RemoteScreen::Surface::point(QPointF position, bool clamp) const
{
    const QRectF r = imageRect();
    if (r.width() <= 0 || r.height() <= 0)
        return std::nullopt;
    // Left and top edges are inside, right and bottom edges outside.
    const bool inside = position.x() >= r.left() && position.x() < r.right() && position.y() >= r.top()
                        && position.y() < r.bottom();
    if (!clamp && !inside)
        return std::nullopt;
    // std::clamp would hand a NaN straight back, so that is turned into 0 first.
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return QPointF(unit((position.x() - r.left()) / r.width()), unit((position.y() - r.top()) / r.height()));
}

// Adds the position and passes the message on. The result tells press whether to remember the
// button: false means no control, no revision or a position off the picture.
bool RemoteScreen::Surface::send(QJsonObject message, QPointF position, bool clamp)
{
    if (!screen_ || !screen_->controlEnabled || !screen_->revision)
        return false;
    const std::optional<QPointF> at = point(position, clamp);
    if (!at)
        return false;
    message.insert(QStringLiteral("x"), at->x());
    message.insert(QStringLiteral("y"), at->y());
    if (screen_->send)
        screen_->send(message, *screen_->revision);
    return true;
}

void RemoteScreen::Surface::moved(QPointF position)
{
    // While a button is held, a move outside the picture is sent clamped to its edge, so a drag
    // goes on. Plain hovering outside sends nothing.
    if (screen_ && screen_->supportsPointer)
        send(QJsonObject{{QStringLiteral("kind"), QStringLiteral("move")}}, position, !pressed_.isEmpty());
}

void RemoteScreen::Surface::press(const QMouseEvent* event, int button, const QString& name)
{
    if (!screen_ || !screen_->supportsPointer)
        return;
    const QJsonObject message{{QStringLiteral("kind"), QStringLiteral("button")},
                              {QStringLiteral("button"), name},
                              {QStringLiteral("down"), true}};
    // Remembered only if the press was accepted, so a press on the black bars leads to no
    // button-up later.
    if (send(message, event->position(), false))
        pressed_.insert(button, name);
}

void RemoteScreen::Surface::lift(const QMouseEvent* event, int button)
{
    const auto found = pressed_.constFind(button);
    if (found == pressed_.constEnd())
        return;
    // The name recorded at the press is reused: a left press with Control went out as "right" and
    // must be lifted as "right", even if Control was let go first. It is copied because erase
    // invalidates the iterator.
    const QString name = *found;
    pressed_.erase(found);
    // Clamped, so letting go outside the picture still lifts the button on the host.
    send(QJsonObject{{QStringLiteral("kind"), QStringLiteral("button")},
                     {QStringLiteral("button"), name},
                     {QStringLiteral("down"), false}},
         event->position(), true);
}

void RemoteScreen::Surface::beginClick(const QMouseEvent* event, int button, bool secondary)
{
    if (!screen_ || !screen_->controlEnabled || screen_->tool != DrawingTool::pointer)
        return;
    if (secondary && !screen_->supportsSecondaryClick)
        return;
    if (!point(event->position(), false))
        return;
    // Nothing is sent yet. Without pointer support the host takes whole clicks, so the kind waits
    // here until endClick sends it.
    pressed_.insert(button, secondary ? QStringLiteral("right-click") : QStringLiteral("click"));
}

void RemoteScreen::Surface::endClick(const QMouseEvent* event, int button)
{
    const auto found = pressed_.constFind(button);
    if (found == pressed_.constEnd())
        return;
    const QString kind = *found;
    pressed_.erase(found);
    // Not clamped, so a click let go outside the picture is dropped; its entry is already gone.
    send(QJsonObject{{QStringLiteral("kind"), kind}}, event->position(), false);
}

bool RemoteScreen::Surface::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::ParentAboutToChange:
        // The matching mouse release may never arrive here after this, so held buttons and
        // unfinished drawings are given up at once.
        relinquishControl();
        break;
    case QEvent::ShortcutOverride:
        // While input goes to the host, its keys are not the window's shortcuts.
        if (keysEnabled()) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Accepting the override makes Qt deliver the key as an ordinary key press.
            // Combinations with Control, Alt or Meta stay with the window; Shift alone does not
            // count as one.
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
                event->accept();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void RemoteScreen::Surface::relinquishControl()
{
    pressed_.clear();
    wheelRemainder_ = 0;
    drawingOrigin_.reset();
    drawingTip_.reset();
    QWidget::update();
    // Called after the local state is cleared, so an update made from the callback finds no button
    // or drawing left over.
    if (screen_ && screen_->controlEnabled && screen_->release)
        screen_->release();
}

void RemoteScreen::Surface::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (window()->isActiveWindow())
        moved(event->position());
}

void RemoteScreen::Surface::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton) {
        // A drag that began as a drawing moves only its tip and sends no pointer moves. The tip is
        // clamped, so it follows the edge when the pointer leaves the picture.
        if (drawingOrigin_) {
            drawingTip_ = point(event->position(), true);
            QWidget::update();
            return;
        }
        moved(event->position());
    } else if (buttons & Qt::RightButton) {
        moved(event->position());
    } else if (buttons & Qt::MiddleButton) {
        moved(event->position());
    } else if (buttons == Qt::NoButton) {
        // Hovering counts only in the active window.
        if (window()->isActiveWindow())
            moved(event->position());
    }
}

void RemoteScreen::Surface::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const int number = buttonNumber(event->button());
    if (event->button() == Qt::LeftButton) {
        if (screen_ && screen_->tool != DrawingTool::pointer) {
            // A press off the picture gives nullopt here, so no drawing begins.
            drawingOrigin_ = point(event->position(), false);
            return;
        }
        const bool secondary = event->modifiers() & Qt::ControlModifier;
        // The focus policy offers Tab focus at most, so a click has to take focus explicitly, and
        // does so only on the picture while control is on.
        if (screen_ && screen_->controlEnabled && point(event->position(), false))
            setFocus(Qt::MouseFocusReason);
        if (screen_ && screen_->supportsPointer)
            press(event, number, secondary ? QStringLiteral("right") : QStringLiteral("left"));
        else
            beginClick(event, number, secondary);
    } else if (event->button() == Qt::RightButton) {
        if (screen_ && screen_->supportsPointer)
            press(event, number, QStringLiteral("right"));
        else
            beginClick(event, number, true);
    } else if (number == 2) {
        // Middle has no whole-click form to fall back on; press ignores it when the host lacks
        // pointer support.
        press(event, number, QStringLiteral("middle"));
    }
}

void RemoteScreen::Surface::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The host sees two presses; it tells a double click apart itself.
    mousePressEvent(event);
}

void RemoteScreen::Surface::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const int number = buttonNumber(event->button());
    if (event->button() == Qt::LeftButton) {
        if (drawingOrigin_) {
            // Copied out so the drag can be cleared before annotate runs; a callback that updates
            // this surface then finds none in progress.
            const QPointF start = *drawingOrigin_;
            drawingOrigin_.reset();
            drawingTip_.reset();
            QWidget::update();
            if (screen_ && screen_->revision) {
                // Clamped, so a drawing that ends outside the picture stops at its edge.
                const std::optional<QPointF> end = point(event->position(), true);
                if (end && screen_->annotate)
                    screen_->annotate(start, *end, *screen_->revision);
            }
            return;
        }
        if (screen_ && screen_->supportsPointer)
            lift(event, number);
        else
            endClick(event, number);
    } else if (event->button() == Qt::RightButton) {
        if (screen_ && screen_->supportsPointer)
            lift(event, number);
        else
            endClick(event, number);
    } else if (number == 2) {
        lift(event, number);
    }
}

bool RemoteScreen::Surface::keysEnabled() const
{
    // A revision is required because the key handlers dereference it for each message they send.
    return screen_ && screen_->controlEnabled && screen_->revision;
}

bool RemoteScreen::Surface::focusNextPrevChild(bool next)
{
    // Tab belongs to the host while input goes there.
    if (keysEnabled())
        return false;
    return QWidget::focusNextPrevChild(next);
}

void RemoteScreen::Surface::keyPressEvent(QKeyEvent* event)
{
    if (!keysEnabled() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return QWidget::keyPressEvent(event);
    // Named keys come first: Enter, Tab, Backspace and Escape usually carry control characters as
    // text, which sendableText would refuse.
    if (const std::optional<QString> name = keyName(event->key())) {
        if (screen_->send)
            screen_->send(QJsonObject{{QStringLiteral("kind"), QStringLiteral("key")}, {QStringLiteral("key"), *name}},
                          *screen_->revision);
        event->accept();
        return;
    }
    const QString text = event->text();
    // Keys with no sendable text, such as Shift on its own, go back to Qt's default handling.
    if (!sendableText(text))
        return QWidget::keyPressEvent(event);
    if (screen_->send)
        screen_->send(QJsonObject{{QStringLiteral("kind"), QStringLiteral("text")}, {QStringLiteral("text"), text}},
                      *screen_->revision);
    event->accept();
}

void RemoteScreen::Surface::wheelEvent(QWheelEvent* event)
{
    // Never passed on: the page behind must not scroll instead.
    event->accept();
    if (!screen_ || !screen_->supportsPointer || !screen_->controlEnabled || !point(event->position(), false))
        return;
    // Devices that report pixels fill pixelDelta; otherwise angleDelta is used, where 120 stands
    // for one wheel notch.
    const bool precise = !event->pixelDelta().isNull();
    const double dy = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (dy == 0)
        return;
    if (event->phase() == Qt::ScrollBegin)
        wheelRemainder_ = 0;
    // Brings both sources to one scale: a notch gives 120 and 10 pixels give 30. A single event is
    // limited to 1200, or ten steps, either way.
    const double scaled = std::clamp(precise ? dy * 3 : dy * 120, -1200.0, 1200.0);
    wheelRemainder_ += scaled;
    // Only whole steps of 120 are sent and the rest is carried over. Four events of 10 pixels add
    // 30 each, so the first three send nothing and the fourth sends 120. Rounding toward zero
    // treats both directions alike.
    const double steps = std::trunc(wheelRemainder_ / 120);
    const double delta = steps * 120;
    if (delta == 0)
        return;
    wheelRemainder_ -= delta;
    send(QJsonObject{{QStringLiteral("kind"), QStringLiteral("wheel")}, {QStringLiteral("delta"), qint64(delta)}},
         event->position(), false);
}

} // namespace ov
