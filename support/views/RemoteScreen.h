#pragma once

#include "service/ScreenAnnotation.h"
#include "support/model/DrawingTool.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace ov {

// What the remote screen shows and where its input goes, rebuilt by the
// session view from the session whenever that changes.
struct RemoteScreen {
    QImage image; // null: no frame
    std::optional<qint64> revision;
    bool controlEnabled = false;
    bool supportsPointer = false;
    bool supportsSecondaryClick = false;
    std::function<void(QJsonObject, qint64)> send;
    std::function<void()> release;
    DrawingTool tool = DrawingTool::pointer;
    QString drawingColor;
    QList<ScreenAnnotation> drawings;
    // A finished stroke: start and end in fractions, and the frame's revision.
    std::function<void(QPointF, QPointF, qint64)> annotate;

    class Surface;
};

// The widget of the remote screen: the frame fitted on black with its
// annotations, and the mouse, wheel and keys turned into input messages of
// the frame's revision. It sends nothing itself: everything goes through the
// callbacks of its RemoteScreen.
class RemoteScreen::Surface final : public QWidget {
public:
    explicit Surface(QWidget* parent = nullptr);

    using QWidget::update;
    // Takes the session's new state; redraws only when what is drawn changed.
    void update(const RemoteScreen& screen);
    const std::optional<RemoteScreen>& screen() const { return screen_; }

    // Where the image is painted, in widget coordinates.
    QRectF imageRect() const;
    // Forgets held buttons, wheel movement and a stroke in progress, and gives
    // control back while it was enabled.
    void relinquishControl();

    QSize sizeHint() const override { return {640, 360}; }

    // Moved in a stroke, for tests and the session view's status.
    bool drawingStroke() const { return drawingOrigin_.has_value(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::optional<QPointF> point(QPointF position, bool clamp) const;
    bool send(QJsonObject message, QPointF position, bool clamp);
    void moved(QPointF position);
    void press(const QMouseEvent* event, int button, const QString& name);
    void lift(const QMouseEvent* event, int button);
    void beginClick(const QMouseEvent* event, int button, bool secondary);
    void endClick(const QMouseEvent* event, int button);
    bool keysEnabled() const;

    std::optional<RemoteScreen> screen_;
    QMap<int, QString> pressed_; // button number: name sent as pressed, or pending click kind
    double wheelRemainder_ = 0;
    std::optional<QPointF> drawingOrigin_;
    std::optional<QPointF> drawingTip_;
};

} // namespace ov
