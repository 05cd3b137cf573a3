#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace ov {

// System symbol names as the pages give them ("internaldrive",
// "exclamationmark.circle", ...), drawn from the freedesktop icon theme in one
// colour. A symbol the theme cannot supply is drawn as a plain glyph, so no
// icon is ever blank.
namespace WorkspaceSymbol {

// The freedesktop icon names tried for a symbol, best first; empty for a
// symbol that has no counterpart.
QStringList themeNames(const QString& symbol);

// The theme icon of a symbol, or a null icon when the theme has none.
QIcon themeIcon(const QString& symbol);

// The symbol, `size` × `size` device-independent pixels, every painted pixel
// in `color`.
QPixmap pixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// pixmap() without its cache.
QPixmap renderPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// The drawn stand-in used when the theme has no icon.
QPixmap fallbackPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

} // namespace WorkspaceSymbol

} // namespace ov
