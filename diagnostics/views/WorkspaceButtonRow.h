#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

namespace ov {

// A row of buttons, centred vertically, when it fits the width; otherwise a
// column aligned to the leading edge, 8 points apart.
class WorkspaceButtonRow : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceButtonRow(QWidget* parent = nullptr);

    void addButton(QPushButton* button);
    // Whether the buttons stand in one row at the current width.
    bool isRow() const { return fitsRow(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int rowSpacing = 8;
    static constexpr int columnSpacing = 8;
    bool fitsRow(int width) const;
    int rowWidth() const;
    void place();

    QList<QPushButton*> buttons_;
};

} // namespace ov
