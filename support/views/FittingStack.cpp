/*
 * Places items side by side when their ideal widths fit, and stacks them otherwise. fitsRow is the
 * single test behind both heightForWidth and setGeometry, so the height asked for and the layout
 * applied agree at a given width. Items that report themselves empty are skipped when measuring
 * and placing, but keep their index.
 */
#include "support/views/FittingStack.h"

#include <QWidget>

#include <algorithm>

namespace ov {

FittingStack::FittingStack(int rowSpacing, int columnSpacing, QWidget* parent)
    : QLayout(parent), rowSpacing_(rowSpacing), columnSpacing_(columnSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FittingStack::~FittingStack()
{
    // QLayout leaves its items to the subclass, so those still held are deleted here; one removed
    // through takeAt belongs to the caller.
    qDeleteAll(items_);
}

void FittingStack::addStretch()
{
    // The gap is stored as the index the next item will get. A second call moves it rather than
    // adding another.
    stretchAt_ = int(items_.size());
}

void FittingStack::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* FittingStack::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FittingStack::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    // Keeps the gap before the same item: with the gap at 3, taking item 1 moves it to 2, while
    // taking item 3 leaves it at 3.
    if (stretchAt_ > index)
        --stretchAt_;
    return items_.takeAt(index);
}

QList<QLayoutItem*> FittingStack::visibleItems() const
{
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            shown.append(item);
    return shown;
}

int FittingStack::rowWidth() const
{
    const QList<QLayoutItem*> shown = visibleItems();
    int width = 0;
    for (QLayoutItem* item : shown)
        width += item->sizeHint().width();
    return width + rowSpacing_ * std::max<int>(0, int(shown.size()) - 1);
}

int FittingStack::rowHeight() const
{
    int height = 0;
    for (QLayoutItem* item : visibleItems())
        height = std::max(height, item->sizeHint().height());
    return height;
}

int FittingStack::columnHeight() const
{
    const QList<QLayoutItem*> shown = visibleItems();
    int height = 0;
    for (QLayoutItem* item : shown)
        height += item->sizeHint().height();
    return height + columnSpacing_ * std::max<int>(0, int(shown.size()) - 1);
}

bool FittingStack::fitsRow(int width) const
{
    return rowWidth() <= width;
}

int FittingStack::heightForWidth(int width) const
{
    return fitsRow(width) ? rowHeight() : columnHeight();
}

QSize FittingStack::sizeHint() const
{
    return {rowWidth(), rowHeight()};
}

QSize FittingStack::minimumSize() const
{
    int width = 0;
    for (QLayoutItem* item : visibleItems())
        width = std::max(width, item->minimumSize().width());
    // The widest item sets the width. The height there is the column's, unless the row happens to
    // fit, as with a single item whose minimum is its ideal width.
    return {width, heightForWidth(width)};
}

void FittingStack::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Remembered for isRow, which reports the last layout applied.
    row_ = fitsRow(rect.width());
    if (row_) {
        const int height = rowHeight();
        int x = rect.left();
        int trailing = 0; // width of what follows the flexible space
        int trailingCount = 0;
        for (int i = std::max(stretchAt_, 0); stretchAt_ >= 0 && i < items_.size(); ++i)
            if (!items_[i]->isEmpty()) {
                trailing += items_[i]->sizeHint().width();
                ++trailingCount;
            }
        trailing += rowSpacing_ * std::max(0, trailingCount - 1);
        for (int i = 0; i < items_.size(); ++i) {
            QLayoutItem* item = items_[i];
            // Done before the empty check, so the gap still opens when the item at that index is
            // hidden. In a 300-wide rect starting at 0 with 80 of trailing width, x jumps from 100
            // to 220.
            if (i == stretchAt_)
                x = std::max(x, rect.left() + rect.width() - trailing);
            if (item->isEmpty())
                continue;
            const QSize size = item->sizeHint();
            // Centers each item on the row's height: one 20 high in a row of 30 starts 5 below the
            // top.
            item->setGeometry(QRect(x, rect.top() + (height - size.height()) / 2, size.width(), size.height()));
            x += size.width() + rowSpacing_;
        }
        return;
    }
    int y = rect.top();
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // An item is cut below its ideal width only when the rect itself is narrower.
        item->setGeometry(QRect(rect.left(), y, std::min(size.width(), rect.width()), size.height()));
        y += size.height() + columnSpacing_;
    }
}

} // namespace ov
