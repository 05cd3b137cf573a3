/*
 * Paints a rounded, bordered background for a panel or, through the static paint(), for another
 * widget during that widget's paint event, and makes fixed-pitch fonts. Colours are resolved at
 * each paint, so they follow the widget's scheme.
 */
#include "diagnostics/views/RoundedPanel.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace ov {

// The panel keeps a reference to the fill, not a copy, so the colour must outlive it.
RoundedPanel::RoundedPanel(const WorkspaceTheme::AdaptiveColor& fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius)
{
}

void RoundedPanel::paint(QWidget* widget, const WorkspaceTheme::AdaptiveColor& fill, qreal radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the shape.
    const QRectF shape = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(WorkspaceTheme::border().resolve(widget), 1));
    painter.setBrush(fill.resolve(widget));
    painter.drawRoundedRect(shape, radius, radius);
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    paint(this, fill_, radius_);
}

QFont monospacedFont(qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qMax(1, qRound(points)));
    return font;
}

} // namespace ov
