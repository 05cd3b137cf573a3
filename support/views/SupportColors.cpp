/*
 * Supplies an orange resolved for the widget's scheme, and a caption label that uses it.
 */
#include "support/views/SupportColors.h"

#include "diagnostics/views/WorkspaceTheme.h"

namespace ov {

QColor warningOrange(const QWidget* widget)
{
    static const WorkspaceTheme::AdaptiveColor orange{0xC2410C, 0xFF9F0A};
    return orange.resolve(widget);
}

WarningLabel::WarningLabel(QWidget* parent) : SecondaryLabel(QString(), parent)
{
    setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    // A virtual call made by the base constructor could not reach this class's colorFor(), so the
    // colour is applied here.
    applyColor();
}

QColor WarningLabel::colorFor(const QWidget* around) const
{
    return warningOrange(around);
}

} // namespace ov
