/*
 * Lays out buttons by hand, without a QLayout, as one row or one column. fitsRow() makes that
 * choice both for the height reported to the parent layout and for the placement in place(), so
 * the two agree at a given width. Geometry is set again on each resize and layout request.
 */
#include "diagnostics/views/WorkspaceButtonRow.h"

#include <QEvent>
#include <QPushButton>

#include <algorithm>

namespace ov {

WorkspaceButtonRow::WorkspaceButtonRow(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WorkspaceButtonRow::addButton(QPushButton* button)
{
    button->setParent(this);
    buttons_ << button;
    updateGeometry();
}

int WorkspaceButtonRow::rowWidth() const
{
    int width = 0;
    for (const QPushButton* button : buttons_)
        width += button->sizeHint().width();
    // There is one gap fewer than buttons: widths of 100 and 80 need 100 + 80 + 8 = 188. The max()
    // keeps an empty row at 0 instead of -8.
    return width + rowSpacing * int(std::max<qsizetype>(0, buttons_.size() - 1));
}

bool WorkspaceButtonRow::fitsRow(int width) const
{
    return rowWidth() <= width;
}

QSize WorkspaceButtonRow::sizeHint() const
{
    int height = 0;
    for (const QPushButton* button : buttons_)
        height = std::max(height, button->sizeHint().height());
    return {rowWidth(), height};
}

QSize WorkspaceButtonRow::minimumSizeHint() const
{
    int width = 0;
    for (const QPushButton* button : buttons_)
        width = std::max(width, button->sizeHint().width());
    // For buttons of 100 × 24 and 80 × 24 the width is 100, which is less than 188, so the height
    // is that of the column: 24 + 24 + 8 = 56.
    return {width, heightForWidth(width)};
}

int WorkspaceButtonRow::heightForWidth(int width) const
{
    if (fitsRow(width))
        return sizeHint().height();
    int height = 0;
    for (const QPushButton* button : buttons_)
        height += button->sizeHint().height();
    return height + columnSpacing * int(std::max<qsizetype>(0, buttons_.size() - 1));
}

void WorkspaceButtonRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool WorkspaceButtonRow::event(QEvent* event)
{
    // A button's text or font changed its size.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void WorkspaceButtonRow::place()
{
    const bool row = fitsRow(width());
    const int rowHeight = sizeHint().height();
    int x = 0;
    int y = 0;
    for (QPushButton* button : buttons_) {
        const QSize size = button->sizeHint();
        if (row) {
            button->setGeometry(x, (rowHeight - size.height()) / 2, size.width(), size.height());
            x += size.width() + rowSpacing;
        } else {
            // A column narrower than a button cuts the button to the available width.
            button->setGeometry(0, y, std::min(size.width(), width()), size.height());
            y += size.height() + columnSpacing;
        }
    }
}

} // namespace ov
