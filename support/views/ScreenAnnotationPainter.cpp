/*
 * Turns one annotation, whose end points are fractions of the image, into coloured strokes and an
 * optional numbered badge. Everything is worked out in view coordinates from the image rectangle,
 * so nothing is kept between calls. Painter state is saved once and restored on both ways out
 * after that point.
 */
#include "support/views/ScreenAnnotationPainter.h"

#include "diagnostics/views/WorkspaceTheme.h"
#include "support/model/DrawingTool.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov {

void paintAnnotation(QPainter& painter, const ScreenAnnotation& annotation, const QRectF& r, double nowMs)
{
    if (!annotation.visible(nowMs) || !painter.isActive())
        return;
    const quint32 rgb = annotationColor(annotation.color);
    const QColor color(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    // Fractions scale with the rectangle: with a left edge of 100 and a width of 400, x = 0.25
    // lands at 200.
    const QPointF s(r.left() + r.width() * annotation.x, r.top() + r.height() * annotation.y);
    const QPointF e(r.left() + r.width() * annotation.x2, r.top() + r.height() * annotation.y2);
    // A stroke may run in any direction, so min and abs give the box a non-negative size: (50, 80)
    // to (20, 100) becomes corner (20, 80), size 30 by 20.
    const QRectF box(QPointF(std::min(s.x(), e.x()), std::min(s.y(), e.y())),
                     QSizeF(std::abs(e.x() - s.x()), std::abs(e.y() - s.y())));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Narrows whatever clip the caller had set instead of replacing it.
    painter.setClipRect(r, Qt::IntersectClip);
    QPen pen(color, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    if (annotation.kind == u"highlight") {
        QColor fill = color;
        fill.setAlphaF(0.26f);
        painter.fillRect(box, fill);
        painter.drawRect(box);
    } else if (annotation.kind == u"circle") {
        painter.drawEllipse(box);
    } else if (annotation.kind == u"arrow") {
        const double length = std::hypot(e.x() - s.x(), e.y() - s.y());
        if (length < 2.0) {
            // Too short to point anywhere: no shaft, head or badge.
            painter.restore();
            return;
        }
        const double a = std::atan2(e.y() - s.y(), e.x() - s.x());
        // The head grows with the shaft up to 14: a shaft of 20 gets 9, and from about 31 on it
        // stays at 14.
        const double head = std::min(0.45 * length, 14.0);
        constexpr double spread = std::numbers::pi / 6;
        QPainterPath path;
        path.moveTo(s);
        path.lineTo(e);
        // Each side of the head is its own subpath from the tip, lying 30 degrees off the shaft
        // and pointing back towards the start.
        path.moveTo(e);
        path.lineTo(e - head * QPointF(std::cos(a - spread), std::sin(a - spread)));
        path.moveTo(e);
        path.lineTo(e - head * QPointF(std::cos(a + spread), std::sin(a + spread)));
        painter.drawPath(path);
    }

    // Also reached when the kind matched none of the branches above; such an annotation shows its
    // badge alone.
    if (annotation.number && *annotation.number > 0) {
        // The system font's digits are all one width.
        const QFont font = WorkspaceTheme::systemFont(12, QFont::Bold);
        const QString label = QString::number(*annotation.number);
        const QFontMetricsF metrics(font);
        const double tw = metrics.horizontalAdvance(label);
        const double th = metrics.height();
        // Labels up to 13 wide share the minimum of 23; a label 20 wide gives 30.
        const double w = std::max(tw + 10, 23.0);
        // Raised to the top-left bound first, then lowered to the bottom-right
        // one, so a badge wider than the image keeps to its right edge.
        QPointF c = s;
        c.setX(std::min(std::max(c.x(), r.left() + w / 2), r.right() - w / 2));
        c.setY(std::min(std::max(c.y(), r.top() + 11), r.bottom() - 11));
        // The corner radius of 11 is half the height of 22, so the badge has fully round ends.
        const QRectF badge(c.x() - w / 2, c.y() - 11, w, 22);
        QPainterPath rounded;
        rounded.addRoundedRect(badge, 11, 11);
        painter.fillPath(rounded, QColor(0, 0, 0, int(std::lround(0.82 * 255))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(c.x() - tw / 2, c.y() - th / 2, tw, th), Qt::AlignLeft | Qt::AlignTop, label);
    }
    painter.restore();
}

} // namespace ov
