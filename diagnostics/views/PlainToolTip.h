#pragma once

#include <QString>

namespace ov {

// A tool tip that shows `text` exactly as it is. Qt guesses whether a tool tip
// is rich text; texts from targets and files must never be rendered as markup,
// so the text is escaped inside an explicit rich-text wrapper.
QString plainToolTip(const QString& text);

} // namespace ov
