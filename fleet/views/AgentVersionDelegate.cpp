#include "fleet/views/AgentVersionDelegate.h"

#include "diagnostics/views/WorkspaceTheme.h"
#include "fleet/views/DeviceTableModel.h"
#include "fleet/views/FleetColors.h"

#include <QApplication>
#include <QPainter>

namespace ov {

namespace {

std::optional<AgentVersionBadge> badgeOf(const QModelIndex& index)
{
    const QVariant value = index.data(DeviceTableModel::badgeRole);
    if (!value.canConvert<AgentVersionBadge>() || value.isNull())
        return std::nullopt;
    return value.value<AgentVersionBadge>();
}

} // namespace

void AgentVersionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::optional<AgentVersionBadge> badge = badgeOf(index);
    if (!badge) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString version = item.text;
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    painter->save();
    const QFontMetrics versionMetrics(item.font);
    // One pixel more than the advance, or fractional metrics elide a text that fits.
    const int versionWidth = std::min(versionMetrics.horizontalAdvance(version) + 1, text.width());
    const bool selected = item.state & QStyle::State_Selected;
    painter->setPen(item.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(item.font);
    painter->drawText(QRect(text.left(), text.top(), versionWidth, text.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      versionMetrics.elidedText(version, Qt::ElideRight, versionWidth));

    const QFont caption = WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption);
    const QFontMetrics captionMetrics(caption);
    const int left = text.left() + versionWidth + badgeSpacing;
    const QRect badgeRect(left, text.top(), std::max(0, text.right() - left + 1), text.height());
    QColor color = badge->tone == AgentVersionBadge::Tone::orange
        ? FleetColors::orange()
        : WorkspaceTheme::secondaryText(WorkspaceTheme::schemeOf(item.palette));
    if (selected)
        color = item.palette.color(QPalette::HighlightedText);
    painter->setPen(color);
    painter->setFont(caption);
    painter->drawText(badgeRect, Qt::AlignVCenter | Qt::AlignLeft,
                      captionMetrics.elidedText(badge->text, Qt::ElideRight, badgeRect.width()));
    painter->restore();
}

QSize AgentVersionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const std::optional<AgentVersionBadge> badge = badgeOf(index)) {
        const QFontMetrics captionMetrics(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
        size.rwidth() += badgeSpacing + captionMetrics.horizontalAdvance(badge->text);
    }
    return size;
}

} // namespace ov
