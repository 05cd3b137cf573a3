#pragma once

#include <QStyledItemDelegate>

namespace ov {

// Draws the agent version followed, 5 points apart, by its caption badge.
class AgentVersionDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int badgeSpacing = 5;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace ov
