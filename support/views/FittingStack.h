#pragma once

#include <QLayout>
#include <QList>

namespace ov {

// A row of items that falls back to a column when the row does not fit the
// width it is given: in the row, items sit side by side at their ideal
// widths, and those added after the stretch are pushed to the trailing edge;
// in the column they are stacked at their ideal widths, leading-aligned.
// Hidden widgets take no room. The minimum width is the column's, so a narrow
// window wraps the row instead of growing.
class FittingStack final : public QLayout {
public:
    FittingStack(int rowSpacing, int columnSpacing, QWidget* parent = nullptr);
    ~FittingStack() override;

    // Everything added after this call sits after the row's flexible space.
    void addStretch();

    // True when the items are laid out as a row at `width`.
    bool fitsRow(int width) const;
    bool isRow() const { return row_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> visibleItems() const;
    int rowWidth() const;
    int rowHeight() const;
    int columnHeight() const;

    int rowSpacing_;
    int columnSpacing_;
    QList<QLayoutItem*> items_;
    int stretchAt_ = -1; // index of the first item after the flexible space
    bool row_ = true;
};

} // namespace ov
