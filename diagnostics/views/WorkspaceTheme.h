#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace ov {

// The named colours and text styles shared by the window and every page.
// The window's chrome uses the fixed colours; the page area uses the adaptive
// ones, resolved against the colour scheme of the widget that draws them.
namespace WorkspaceTheme {

enum class Scheme { light, dark };

// An adaptive colour: one opaque sRGB value per scheme.
struct AdaptiveColor {
    QRgb lightValue;
    QRgb darkValue;

    QColor resolve(Scheme scheme) const;
    // Against the effective scheme of `widget` (see schemeOf).
    QColor resolve(const QWidget* widget) const;
    QColor resolve(const QPalette& palette) const;
};

// Fixed chrome colours, the same in both schemes.
const QColor& header();
const QColor& sidebar();
const QColor& iconWell();
const QColor& selected();
const QColor& chromeBorder();
const QColor& chromeText();
const QColor& chromeMuted();
const QColor& mint();

// Adaptive page colours.
const AdaptiveColor& accent();
const AdaptiveColor& page();
const AdaptiveColor& card();
const AdaptiveColor& alternate();
const AdaptiveColor& border();

// The scheme a palette stands for: dark when its window colour is darker than
// its window text; light otherwise, also when it is neither.
Scheme schemeOf(const QPalette& palette);
// The effective scheme of a widget: the scheme of the palette it inherits.
Scheme schemeOf(const QWidget* widget);

// The appearance setting ("System", "Light", "Dark"): exact, case-sensitive;
// anything else follows the system, which Qt tells only through the
// application palette. The one place where light or dark is decided.
Scheme schemeForAppearance(const QString& appearance);

// A widget palette in the workspace colours of the scheme.
QPalette palette(Scheme scheme);
// Gives `root` and its descendants the palette of the scheme; every widget
// receives a palette change and redraws its adaptive colours.
void applyScheme(QWidget* root, Scheme scheme);
void applyAppearance(QWidget* root, const QString& appearance);

// The system orange of warnings, failure lines and notices; one value reads on
// both schemes.
inline QColor systemOrange()
{
    return QColor(255, 149, 0);
}

// Text colours of the page area in a scheme.
QColor primaryText(Scheme scheme);
QColor secondaryText(Scheme scheme);
QColor secondaryText(const QWidget* widget);

// Text styles of the system font. Sizes are in points, one point a device
// independent pixel, so that the layout numbers hold as given.
enum class TextStyle { caption2, caption, footnote, subheadline, callout, body, headline, title3, title2, title };
qreal pointSize(TextStyle style);
QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal);
QFont systemFont(TextStyle style, QFont::Weight weight = QFont::Normal);

} // namespace WorkspaceTheme

// Scroll views need no edge adjustment on this platform: the view is returned unchanged.
inline QWidget* workspaceScrollEdges(QWidget* view)
{
    return view;
}

} // namespace ov
