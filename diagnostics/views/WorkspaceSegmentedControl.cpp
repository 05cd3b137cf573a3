/*
 * Builds a row of checkable buttons that touch each other and lets an exclusive button group keep
 * at most one of them checked. The check state of the buttons is the only record of the choice:
 * current() reads it and setCurrent() writes it. A click reaches the outside as chosen(), a choice
 * made by code does not. The item list and the button list run in parallel, and lookups in either
 * direction depend on that.
 */
#include "diagnostics/views/WorkspaceSegmentedControl.h"

#include "diagnostics/views/WorkspaceTheme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace ov {

namespace {

// One segment: the chosen one on the accent fill, the others on the card
// colour; the outer corners of the row are rounded.
class Segment final : public QPushButton {
public:
    // The position in the row is fixed at construction; a lone segment is both first and last and
    // keeps all four corners round.
    Segment(const QString& text, bool first, bool last, QWidget* parent)
        : QPushButton(text, parent), first_(first), last_(last)
    {
        setCheckable(true);
        // Inside a QDialog an auto-default button could be triggered by the Enter key.
        setAutoDefault(false);
        // Reached with the Tab key only; a mouse click does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Text 40 wide gives 40 + 2 × 12 = 64; the height is the text height plus 8, but at least
        // 24.
        return {metrics.horizontalAdvance(text()) + 2 * 12, std::max(24, metrics.height() + 8)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The border is 1 wide and centred on its path, so an inset of 0.5 makes it cover exactly
        // the outermost pixel row instead of being cut in half.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr qreal radius = 6;
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        // Square the inner edges.
        QPainterPath square;
        // A strip as wide as the radius covers both rounded corners of that side. United with the
        // rounded box it leaves one outline, so the border shows no inner seams.
        if (!first_)
            square.addRect(QRectF(box.left(), box.top(), radius, box.height()));
        if (!last_)
            square.addRect(QRectF(box.right() - radius, box.top(), radius, box.height()));
        shape = shape.united(square);
        const QColor fill = isChecked() ? WorkspaceTheme::accent().resolve(this)
                                        : WorkspaceTheme::card().resolve(this);
        // The pressed tint is for unchosen segments; the chosen one keeps its accent fill, which
        // its white text needs.
        painter.fillPath(shape, isDown() && !isChecked() ? WorkspaceTheme::alternate().resolve(this) : fill);
        painter.setPen(QPen(WorkspaceTheme::border().resolve(this), 1));
        painter.drawPath(shape);
        painter.setPen(isChecked() ? QColor(Qt::white) : palette().color(QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (hasFocus()) {
            painter.setPen(QPen(WorkspaceTheme::accent().resolve(this), 1.5));
            painter.drawPath(shape);
        }
    }

private:
    bool first_;
    bool last_;
};

} // namespace

WorkspaceSegmentedControl::WorkspaceSegmentedControl(const QString& title, const QStringList& items, QWidget* parent)
    : QWidget(parent), items_(items), group_(new QButtonGroup(this))
{
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString item = items[i];
        auto* segment = new Segment(item, i == 0, i == items.size() - 1, this);
        // Each segment is appended in item order, so segments_[i] belongs to items_[i]; current()
        // and segment() index one list with a position from the other.
        group_->addButton(segment);
        segments_.append(segment);
        row->addWidget(segment);
        // clicked comes from activating the button, not from setChecked(), so setCurrent() does
        // not emit chosen(). The text is captured by value because the loop variable is gone by
        // the time of a click.
        connect(segment, &QPushButton::clicked, this, [this, item] { Q_EMIT chosen(item); });
    }
}

QString WorkspaceSegmentedControl::current() const
{
    for (qsizetype i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked())
            return items_[i];
    // Nothing is checked after construction, nor after setCurrent() with an unknown text; the
    // result is then a null string.
    return {};
}

void WorkspaceSegmentedControl::setCurrent(const QString& item)
{
    QPushButton* target = segment(item);
    if (target) {
        target->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // row is cleared and put back afterwards.
    group_->setExclusive(false);
    for (QPushButton* segment : segments_)
        segment->setChecked(false);
    group_->setExclusive(true);
}

QPushButton* WorkspaceSegmentedControl::segment(const QString& item) const
{
    // With duplicate texts the first one is found, so setCurrent() cannot reach the later ones.
    const qsizetype index = items_.indexOf(item);
    return index < 0 ? nullptr : segments_[index];
}

} // namespace ov
