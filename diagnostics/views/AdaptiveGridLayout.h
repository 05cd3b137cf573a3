#pragma once

#include <QLayout>
#include <QList>

namespace ov {

// A grid of as many equal columns as fit the width, each at least
// `minimumColumnWidth` wide and grown to fill it; items fill their column and
// rows are as tall as their tallest item, each item top-aligned in its row.
// Margins are the widget's default, as with any layout installed on it.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // The number of columns for a width; at least one.
    static int columns(int width, int minimumColumnWidth, int spacing);

    int minimumColumnWidth() const { return minimum_; }
    // The column count of the last layout pass.
    int columnCount() const { return lastColumns_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minimum_;
    int gap_;
    mutable int lastColumns_ = 1;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

} // namespace ov
