#include "diagnostics/views/SecondaryLabel.h"

#include "diagnostics/views/WorkspaceTheme.h"

#include <QEvent>

namespace ov {

SecondaryLabel::SecondaryLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    applyColor();
}

void SecondaryLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyColor();
}

void SecondaryLabel::applyColor()
{
    // The scheme is the surroundings': this label's own text colour is the
    // secondary one and would mislead the guess.
    const QWidget* around = parentWidget();
    const QColor color = colorFor(around ? around : this);
    if (palette().color(QPalette::WindowText) == color)
        return;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, color);
    setPalette(own);
}

QColor SecondaryLabel::colorFor(const QWidget* around) const
{
    return WorkspaceTheme::secondaryText(around);
}

} // namespace ov
