/*
 * Wraps escaped text in a paragraph that keeps line breaks; empty text stays empty.
 */
#include "diagnostics/views/PlainToolTip.h"

namespace ov {

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace ov
