/*
 * Paints a push button entirely by itself, without the style: the fill, the label and a focus
 * ring, in that order. Colour and opacity are worked out anew at each paint from the pressed and
 * enabled state, so nothing is stored that could go stale. The size comes from the label and the
 * font set in the constructor.
 */
#include "diagnostics/views/WorkspacePrimaryButton.h"

#include "diagnostics/views/WorkspaceTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ov {

WorkspacePrimaryButton::WorkspacePrimaryButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFont(WorkspaceTheme::systemFont(13, QFont::DemiBold));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QColor WorkspacePrimaryButton::fillColor(bool pressed)
{
    // The light accent value in both schemes: white text stays readable on it.
    return pressed ? WorkspaceTheme::selected() : WorkspaceTheme::accent().resolve(WorkspaceTheme::Scheme::light);
}

qreal WorkspacePrimaryButton::opacity() const
{
    return isEnabled() ? 1.0 : disabledOpacity;
}

QSize WorkspacePrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text()) + 2 * horizontalPadding;
    // A label 80 wide asks for 80 + 2 × 13 = 106; a text height of 16 gives 24, which the minimum
    // raises to 30.
    return {width, qMax(minimumHeight, metrics.height() + 8)};
}

QSize WorkspacePrimaryButton::minimumSizeHint() const
{
    return sizeHint();
}

void WorkspacePrimaryButton::changeEvent(QEvent* event)
{
    // paintEvent() reads both the enabled state and the font, so a change of either needs a
    // repaint.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QPushButton::changeEvent(event);
}

void WorkspacePrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, fillColor(isDown()));

    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0),
                     Qt::AlignCenter | Qt::TextSingleLine, text());

    if (hasFocus()) {
        // Back to full opacity, so that the ring's alpha of 150 is not multiplied by the button's
        // own.
        painter.setOpacity(1.0);
        painter.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The stroke reaches 0.75 to each side of its path; the inset of 1 keeps it from being
        // clipped at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }
}

} // namespace ov
