/*
 * Arranges items in equal columns and wraps them into rows through one routine, arrange(), that
 * either measures or places. heightForWidth() runs it as a measurement and remembers the result
 * for one width; setGeometry() runs it again to place the items. Adding or taking an item goes
 * through invalidate(), which drops the remembered height so that it is worked out afresh.
 */
#include "diagnostics/views/AdaptiveGridLayout.h"

#include <QWidget>

namespace ov {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), minimum_(minimumColumnWidth), gap_(spacing)
{
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    // The layout owns its items. takeAt() returns null once the list is empty, which ends the
    // loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int AdaptiveGridLayout::columns(int width, int minimumColumnWidth, int spacing)
{
    if (minimumColumnWidth <= 0)
        return 1;
    // n columns need n * minimum + (n - 1) * spacing, so one extra spacing on the width lets a
    // plain division count them. With minimum 184 and spacing 9, width 377 gives 386 / 193 = 2,
    // while 376 gives 1.
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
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

void AdaptiveGridLayout::invalidate()
{
    cachedWidth_ = -1;
    QLayout::invalidate();
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    if (width != cachedWidth_) {
        cachedHeight_ = arrange(QRect(0, 0, width, 0), false);
        cachedWidth_ = width;
    }
    return cachedHeight_;
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    int height = 0;
    for (QLayoutItem* item : items_)
        height = std::max(height, item->minimumSize().height());
    return QSize(minimum_ + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = minimum_ * 2 + gap_ + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int cols = columns(area.width(), minimum_, gap_);
    lastColumns_ = cols;
    // Rounds down: 400 wide with two columns and a gap of 9 gives 195 each and leaves one pixel
    // unused at the right.
    const int column = std::max(0, (area.width() - (cols - 1) * gap_) / cols);
    int y = area.top();
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items_) {
        // A hidden widget's item reports itself empty; leaving it out closes the grid up instead
        // of leaving a hole.
        if (!item->isEmpty())
            visible.append(item);
    }
    for (qsizetype start = 0; start < visible.size(); start += cols) {
        const qsizetype end = std::min(visible.size(), start + cols);
        int rowHeight = 0;
        QList<int> heights;
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem* item = visible[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(column) : item->sizeHint().height();
            heights.append(std::max(h, item->minimumSize().height()));
            rowHeight = std::max(rowHeight, heights.last());
        }
        // Each item keeps its own height at the top of its row.
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                const int x = area.left() + int(i - start) * (column + gap_);
                visible[i]->setGeometry(QRect(x, y, column, heights[i - start]));
            }
        }
        // The gap goes between rows and not after the last, so rows of 45 and 60 with a gap of 9
        // come to 114.
        y += rowHeight + (end < visible.size() ? gap_ : 0);
    }
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}

} // namespace ov
