#include "app/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace ov {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent)
    : QLayout(parent), minimumColumnWidth_(minimumColumnWidth), columnSpacing_(columnSpacing), rowSpacing_(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int AdaptiveGridLayout::columnsFor(int width) const
{
    return std::max(1, (width + columnSpacing_) / (minimumColumnWidth_ + columnSpacing_));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::minimumSize() const
{
    int width = 0;
    for (QLayoutItem* item : items_)
        width = std::max(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    return {std::max(width, minimumColumnWidth_) + m.left() + m.right(), 0};
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const int width = 2 * minimumColumnWidth_ + columnSpacing_;
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), heightForWidth(width + m.left() + m.right())};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            shown.append(item);
    const int columns = columnsFor(area.width());
    const int columnWidth = std::max(0, (area.width() - (columns - 1) * columnSpacing_) / columns);
    int y = area.top();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        if (start > 0)
            y += rowSpacing_;
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min(shown.size(), start + columns); ++i) {
            QLayoutItem* item = shown[i];
            const int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
            if (apply) {
                const int x = area.left() + int(i - start) * (columnWidth + columnSpacing_);
                item->setGeometry(QRect(x, y, columnWidth, height));
            }
        }
        y += rowHeight;
    }
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}

} // namespace ov
