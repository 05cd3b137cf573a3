#include "diagnostics/model/PortalInventoryKeys.h"

#include <QList>

namespace ov::PortalInventory {

QString normalize(const QString& text)
{
    QString key;
    // Lower case first: it may add marks ("İ" → "i̇") that are dropped below.
    // Whole code points, so letters outside the BMP stay.
    for (const char32_t c : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            key += QString::fromUcs4(&c, 1);
    }
    return key;
}

} // namespace ov::PortalInventory
