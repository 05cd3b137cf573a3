/*
 * Holds the colours and fonts of the views and decides whether a widget is shown light or dark.
 * The scheme is not stored anywhere: applyScheme() puts a full palette on a root widget, and
 * schemeOf() later reads the scheme back from the palette a widget carries. An adaptive colour
 * resolved for a widget therefore follows whatever palette reached it from its ancestors. The
 * palette itself is built from the same colour pairs.
 */
#include "diagnostics/views/WorkspaceTheme.h"

#include <QApplication>
#include <QWidget>

namespace ov::WorkspaceTheme {

namespace {

// The 24-bit value split into its bytes, each divided by 255: opaque sRGB.
QColor fromValue(QRgb value)
{
    // 0x12263A becomes 18, 38, 58. Bits above the lower 24 are masked away and do not act as
    // alpha.
    return QColor::fromRgb(qRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF));
}

} // namespace

QColor AdaptiveColor::resolve(Scheme scheme) const
{
    return fromValue(scheme == Scheme::dark ? darkValue : lightValue);
}

QColor AdaptiveColor::resolve(const QWidget* widget) const
{
    return resolve(schemeOf(widget));
}

QColor AdaptiveColor::resolve(const QPalette& palette) const
{
    return resolve(schemeOf(palette));
}

// Each colour is a function around a local static: it is built on first use, whatever the order in
// which other statics start up, and the returned reference stays valid.
#define OV_FIXED_COLOR(name, value)                          \
    const QColor& name()                                     \
    {                                                        \
        static const QColor color = fromValue(value);        \
        return color;                                        \
    }

OV_FIXED_COLOR(header, 0x12263A)
OV_FIXED_COLOR(sidebar, 0x19354D)
OV_FIXED_COLOR(iconWell, 0x24495F)
OV_FIXED_COLOR(selected, 0x24516A)
OV_FIXED_COLOR(chromeBorder, 0x315C73)
OV_FIXED_COLOR(chromeText, 0xE6EFF5)
OV_FIXED_COLOR(chromeMuted, 0xAAC4D6)
OV_FIXED_COLOR(mint, 0x72DED6)
#undef OV_FIXED_COLOR

#define OV_ADAPTIVE_COLOR(name, light, dark)                  \
    const AdaptiveColor& name()                               \
    {                                                         \
        static const AdaptiveColor color{light, dark};        \
        return color;                                         \
    }

OV_ADAPTIVE_COLOR(accent, 0x087E79, 0x51CCC3)
OV_ADAPTIVE_COLOR(page, 0xF4F7FA, 0x101923)
OV_ADAPTIVE_COLOR(card, 0xFFFFFF, 0x182634)
OV_ADAPTIVE_COLOR(alternate, 0xF1F6F9, 0x1F303F)
OV_ADAPTIVE_COLOR(border, 0xD9E1E8, 0x30485A)
#undef OV_ADAPTIVE_COLOR

Scheme schemeOf(const QPalette& palette)
{
    // Dark means that the text is lighter than the window; a tie counts as light. Alpha plays no
    // part in lightness, so the translucent text colours of palette() count as plain white or
    // black. Its dark page has a lightness of about 25 against 255 for the text, its light page
    // 247 against 0.
    const int window = palette.color(QPalette::Window).lightness();
    const int text = palette.color(QPalette::WindowText).lightness();
    return window < text ? Scheme::dark : Scheme::light;
}

Scheme schemeOf(const QWidget* widget)
{
    // Without a widget the application's palette decides.
    return schemeOf(widget ? widget->palette() : QGuiApplication::palette());
}

Scheme schemeForAppearance(const QString& appearance)
{
    // The comparison is exact and case-sensitive; an empty or other text, "dark" included, follows
    // the application's palette.
    if (appearance == u"Dark")
        return Scheme::dark;
    if (appearance == u"Light")
        return Scheme::light;
    return schemeOf(QGuiApplication::palette());
}

QColor primaryText(Scheme scheme)
{
    // An alpha of 217 is about 85 % opacity, so the text takes on a little of the surface behind
    // it.
    return scheme == Scheme::dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

QColor secondaryText(Scheme scheme)
{
    return scheme == Scheme::dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

QColor secondaryText(const QWidget* widget)
{
    return secondaryText(schemeOf(widget));
}

QPalette palette(Scheme scheme)
{
    const QColor text = primaryText(scheme);
    const QColor secondary = secondaryText(scheme);
    const QColor pageColor = page().resolve(scheme);
    const QColor cardColor = card().resolve(scheme);
    const QColor alternateColor = alternate().resolve(scheme);
    const QColor borderColor = border().resolve(scheme);
    const QColor accentColor = accent().resolve(scheme);

    QPalette p;
    // Each group is filled in explicitly. Disabled differs from the other two only in WindowText,
    // Text and ButtonText, which take the secondary colour.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor shownText = disabled ? secondary : text;
        // Window and WindowText must stay clearly apart in lightness, as schemeOf() tells the
        // scheme from these two roles.
        p.setColor(group, QPalette::Window, pageColor);
        p.setColor(group, QPalette::WindowText, shownText);
        p.setColor(group, QPalette::Base, cardColor);
        p.setColor(group, QPalette::AlternateBase, alternateColor);
        p.setColor(group, QPalette::Text, shownText);
        p.setColor(group, QPalette::Button, scheme == Scheme::dark ? alternateColor : cardColor);
        p.setColor(group, QPalette::ButtonText, shownText);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, secondary);
        p.setColor(group, QPalette::Highlight, accentColor);
        // The dark scheme's accent is a light teal, so the text on it is the dark page colour
        // instead of white.
        p.setColor(group, QPalette::HighlightedText, scheme == Scheme::dark ? QColor(0x101923) : QColor(Qt::white));
        p.setColor(group, QPalette::Link, accentColor);
        p.setColor(group, QPalette::LinkVisited, accentColor);
        p.setColor(group, QPalette::ToolTipBase, cardColor);
        p.setColor(group, QPalette::ToolTipText, text);
        // The bevel roles from here to Dark come from the border colour, apart from the white
        // Light of the light scheme.
        p.setColor(group, QPalette::Light, scheme == Scheme::dark ? borderColor.lighter(130) : QColor(Qt::white));
        p.setColor(group, QPalette::Midlight, borderColor.lighter(110));
        p.setColor(group, QPalette::Mid, borderColor);
        p.setColor(group, QPalette::Dark, borderColor.darker(130));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    return p;
}

void applyScheme(QWidget* root, Scheme scheme)
{
    // Child widgets inherit the palette except for roles they have set themselves, so one call on
    // the root switches the tree below it. A null root is ignored.
    if (root)
        root->setPalette(palette(scheme));
}

void applyAppearance(QWidget* root, const QString& appearance)
{
    // The scheme is settled at the time of the call: for a text that follows the application, a
    // later change of its palette needs another call.
    applyScheme(root, schemeForAppearance(appearance));
}

qreal pointSize(TextStyle style)
{
    switch (style) {
    case TextStyle::caption2:
    case TextStyle::caption:
    case TextStyle::footnote:
        return 10;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::callout:
        return 12;
    case TextStyle::body:
    case TextStyle::headline:
        return 13;
    case TextStyle::title3:
        return 15;
    case TextStyle::title2:
        return 17;
    case TextStyle::title:
        return 22;
    }
    // Reached only by a value that matches no enumerator; it then gets the body size.
    return 13;
}

QFont systemFont(qreal points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // The points are used as pixels, so the size does not depend on the screen's DPI setting: 14.4
    // becomes 14. QFont does not accept a pixel size of zero or less, hence the lower bound.
    // Family and other traits stay those of the application font.
    font.setPixelSize(qMax(1, qRound(points)));
    font.setWeight(weight);
    return font;
}

QFont systemFont(TextStyle style, QFont::Weight weight)
{
    return systemFont(pointSize(style), weight);
}

} // namespace ov::WorkspaceTheme
