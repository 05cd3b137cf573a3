/*
 * Draws group boxes as titled cards and passes other controls on to the base style. The painting,
 * the sub-control rectangles and the size all start from titleBandHeight(), where 0 means no
 * title, so the painted band, the label and the contents area stay in step. A rule 1 pixel high
 * lies below the band, which is why the geometry counts band + 1. Group boxes are recognised by
 * their style option, but for layout margins by the widget's type.
 */
#include "diagnostics/views/WorkspaceCardStyle.h"

#include "diagnostics/views/WorkspaceTheme.h"

#include <QGroupBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGroupBox>

namespace ov {

namespace {

bool isGroupBox(const QWidget* widget)
{
    return qobject_cast<const QGroupBox*>(widget) != nullptr;
}

} // namespace

WorkspaceCardStyle::WorkspaceCardStyle(QStyle* base) : QProxyStyle(base)
{
}

QFont WorkspaceCardStyle::titleFont()
{
    return WorkspaceTheme::systemFont(13, QFont::DemiBold);
}

// The band is one line of the title font with padding above and below. The callers test the result
// for 0 to leave out the band, its rule and the label.
int WorkspaceCardStyle::titleBandHeight(const QString& title)
{
    if (title.isEmpty())
        return 0;
    return QFontMetrics(titleFont()).height() + 2 * titleVerticalPadding;
}

void WorkspaceCardStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The scheme comes from the palette in the option, so drawing does not depend on the widget
    // pointer.
    const WorkspaceTheme::Scheme scheme = WorkspaceTheme::schemeOf(box->palette);
    const QColor cardColor = WorkspaceTheme::card().resolve(scheme);
    const QColor alternateColor = WorkspaceTheme::alternate().resolve(scheme);
    const QColor borderColor = WorkspaceTheme::border().resolve(scheme);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(box->rect);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    // The clip rounds the upper corners of the title band as well, which is filled below as a
    // plain rectangle.
    painter->setClipPath(shape);
    painter->fillRect(bounds, cardColor);

    const int band = titleBandHeight(box->text);
    if (band > 0) {
        painter->fillRect(QRectF(bounds.left(), bounds.top(), bounds.width(), band), alternateColor);
        painter->fillRect(QRectF(bounds.left(), bounds.top() + band, bounds.width(), 1), borderColor);
        painter->setFont(titleFont());
        painter->setPen(box->palette.color(QPalette::WindowText));
        // Asking subControlRect() keeps the drawn text in the same rectangle that the style
        // reports for the label; a title too long for it ends in an ellipsis.
        const QRect label = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
        const QString shown = QFontMetrics(titleFont()).elidedText(box->text, Qt::ElideRight, label.width());
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    // The outline comes after the fills, which would otherwise cover it, and without the clip,
    // which could cut into its smoothed edge.
    painter->setClipping(false);

    // The stroke lies inside the shape: inset by half its width.
    painter->setPen(QPen(borderColor, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter->restore();
}

QRect WorkspaceCardStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                         SubControl subControl, const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect bounds = box->rect;
    const int band = titleBandHeight(box->text);
    switch (subControl) {
    case SC_GroupBoxFrame:
        return bounds;
    case SC_GroupBoxLabel:
        if (band == 0)
            return {};
        return QRect(bounds.left() + titleHorizontalPadding, bounds.top() + titleVerticalPadding,
                     qMax(0, bounds.width() - 2 * titleHorizontalPadding), band - 2 * titleVerticalPadding);
    case SC_GroupBoxContents: {
        // Below the title band and its rule; the padding is the layout's margin.
        const int top = band > 0 ? band + 1 : 0;
        // With a band of 30 the contents start 31 below the top, so a box 200 high leaves 169 for
        // them. Without a title they fill the whole box.
        return bounds.adjusted(0, top, 0, 0);
    }
    // An empty rectangle: these cards reserve no room for a check box.
    case SC_GroupBoxCheckBox:
        return {};
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

QSize WorkspaceCardStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                           const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (type != CT_GroupBox || !box)
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const int band = titleBandHeight(box->text);
    const int titleWidth = band > 0 ? QFontMetrics(titleFont()).horizontalAdvance(box->text) : 0;
    // The contents size passed in is not used: this is only the room the title needs. An untitled
    // box asks for the two side paddings and no height.
    return {titleWidth + 2 * titleHorizontalPadding, band > 0 ? band + 1 : 0};
}

int WorkspaceCardStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_LayoutLeftMargin:
    case PM_LayoutTopMargin:
    case PM_LayoutRightMargin:
    case PM_LayoutBottomMargin:
        // Layouts without margins of their own ask the style for them, so this pads the inside of
        // a card. A null widget fails the test and gets the base style's margin.
        if (isGroupBox(widget))
            return contentPadding;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace ov
