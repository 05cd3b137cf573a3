/*
 * Keeps a label's text orange in the shade of its surroundings, reapplying the colour when the
 * palette or the parent changes.
 */
#include "diagnostics/views/OrangeLabel.h"

#include "diagnostics/views/WorkspaceTheme.h"

#include <QEvent>

namespace ov {

OrangeLabel::OrangeLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout));
    apply();
}

QColor OrangeLabel::color(const QWidget* widget)
{
    return WorkspaceTheme::schemeOf(widget) == WorkspaceTheme::Scheme::dark ? QColor(0xFF, 0x9F, 0x0A)
                                                                             : QColor(0xC9, 0x6A, 0x00);
}

void OrangeLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        apply();
}

void OrangeLabel::apply()
{
    // Asks the parent, because apply() alters this label's own palette.
    const QColor shown = color(parentWidget());
    // setPalette() raises another PaletteChange, which calls apply() again; this check ends that
    // loop.
    if (palette().color(QPalette::WindowText) == shown)
        return;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, shown);
    setPalette(own);
}

} // namespace ov
