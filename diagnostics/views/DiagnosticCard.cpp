/*
 * Builds one result block as a group box, stacking from top to bottom the parts the block has:
 * notice, table and raw output. A block with none of them gets a "No entries found." line. The
 * content is built once in the constructor and has no update path, so a changed block needs a new
 * card. The accessors for parts that were not built return null.
 */
#include "diagnostics/views/DiagnosticCard.h"

#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/RoundedPanel.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ov {

namespace {

using WorkspaceTheme::TextStyle;

// The notice line: a symbol and the text, in the secondary colour.
class NoticeRow : public QWidget {
public:
    NoticeRow(const QString& text, QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        icon_ = new QLabel(this);
        label = new SecondaryLabel(text, this);
        label->setFont(WorkspaceTheme::systemFont(TextStyle::callout));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(icon_, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        applyIcon();
    }
    QLabel* label;

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // The pixmap is drawn in a fixed colour and does not follow the palette by itself.
        if (event->type() == QEvent::PaletteChange)
            applyIcon();
    }

private:
    void applyIcon()
    {
        icon_->setPixmap(WorkspaceSymbol::pixmap(QStringLiteral("info.circle"), 13,
                                                 WorkspaceTheme::secondaryText(this), devicePixelRatioF()));
    }
    QLabel* icon_;
};

} // namespace

std::optional<DiagnosticTable> DiagnosticCard::shownTable(const DiagnosticBlock& block)
{
    // A block with a table shows that table even when it has fields too; the fields are turned
    // into rows only in its absence.
    if (block.table)
        return block.table;
    if (block.fields.isEmpty())
        return std::nullopt;
    DiagnosticTable table{{QStringLiteral("Property"), QStringLiteral("Value")}, {}};
    table.rows.reserve(block.fields.size());
    for (const DiagnosticField& field : block.fields)
        table.rows.append({field.label, field.value});
    return table;
}

// The base class is initialised before the members, so the title is read before the block is moved
// from.
DiagnosticCard::DiagnosticCard(DiagnosticBlock block, QString emptyMessage, bool previewOnly, QWidget* parent)
    : QGroupBox(block.title, parent), block_(std::move(block))
{
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(7);

    if (block_.issue) {
        auto* notice = new NoticeRow(*block_.issue, this);
        issue_ = notice->label;
        stack->addWidget(notice);
    }
    if (auto table = shownTable(block_)) {
        grid_ = new DiagnosticResultGrid(std::move(*table), std::move(emptyMessage), previewOnly, this);
        stack->addWidget(grid_);
    }
    if (block_.detail) {
        detail_ = new QScrollArea(this);
        detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        detail_->setFrameShape(QFrame::NoFrame);
        // The label keeps its full size and is scrolled; resizing it to the viewport would defeat
        // the horizontal scrolling of long lines.
        detail_->setWidgetResizable(false);
        detailText_ = new QLabel(*block_.detail);
        detailText_->setTextFormat(Qt::PlainText);
        detailText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detailText_->setFont(monospacedFont(WorkspaceTheme::pointSize(TextStyle::caption)));
        detailText_->setContentsMargins(6, 6, 6, 6);
        // Gives the label its final size now, because the height is read below before any layout
        // has run.
        detailText_->adjustSize();
        detail_->setWidget(detailText_);
        const int limit = block_.detail->contains(u'\n') ? detailHeight : singleLineDetailHeight;
        const int scrollBar = detail_->horizontalScrollBar()->sizeHint().height();
        // Short output gets just the height it needs plus the scroll bar, up to the limit. Text 60
        // high with a bar of 14 takes 74 if it has several lines, while text 400 high stops at
        // 180.
        detail_->setFixedHeight(std::min(limit, detailText_->height() + scrollBar));
        stack->addWidget(detail_);
    }
    // A table without rows does not count as empty here; its grid was given the empty message
    // instead.
    if (!block_.table && block_.fields.isEmpty() && !block_.detail && !block_.issue) {
        empty_ = new SecondaryLabel(QStringLiteral("No entries found."), this);
        stack->addWidget(empty_);
    }
}

} // namespace ov
