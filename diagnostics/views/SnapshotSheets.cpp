/*
 * Builds two fixed-size modal dialogs: one shows the readings of a single snapshot, the other the
 * differences of a comparison. Each constructor moves its data into a member and builds its
 * widgets once, from top to bottom: the column, a title, the body, then the Close button. Helpers
 * in the unnamed namespace supply the labels, label-and-value grids and blocks that the sheets
 * share. The sheets have no way to change their data afterwards, so other data needs a new dialog.
 */
#include "diagnostics/views/SnapshotSheets.h"

#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ov {

using WorkspaceTheme::TextStyle;

namespace {

// Returns the label it was given, so it can wrap a construction in one expression. Plain text
// makes markup inside a snapshot's values appear literally instead of being rendered.
QLabel* selectable(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QLabel* plain(const QString& text, QWidget* parent)
{
    return selectable(new QLabel(text, parent));
}

QLabel* sheetTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setTextFormat(Qt::PlainText);
    title->setFont(WorkspaceTheme::systemFont(TextStyle::title2, QFont::Bold));
    return title;
}

QVBoxLayout* sheetColumn(QDialog* sheet, QSize size)
{
    sheet->setModal(true);
    sheet->setFixedSize(size);
    // A sheet takes the colour scheme of the page it belongs to.
    sheet->setAttribute(Qt::WA_WindowPropagation);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(10);
    return column;
}

// "Close" on the cancel action: Escape rejects the dialog, whose owner then
// clears its state, as it does for any other way of closing.
QPushButton* addCloseButton(QDialog* sheet, QVBoxLayout* column)
{
    auto* close = new QPushButton(QObject::tr("Close"), sheet);
    // Push buttons in a dialog are auto-default; without this, pressing Enter in the sheet could
    // trigger Close.
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignLeft);
    return close;
}

// Labelled rows: the label, then its value, both selectable.
void labelledRow(QGridLayout* grid, const QString& label, const QString& value, QWidget* parent)
{
    // An empty QGridLayout already reports one row, so the first pair lands in row 1, the next in
    // row 2, and row 0 stays empty.
    const int row = grid->rowCount();
    auto* name = plain(label, parent);
    // The name stays on one line at its natural width; the value wraps in what is left, because
    // the callers give column 1 the stretch.
    name->setWordWrap(false);
    grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(plain(value, parent), row, 1, Qt::AlignTop);
}

// Stacks the parts of a block in a fixed order: title, issue, fields, table, detail. An unset
// optional or an empty field list adds nothing, so a block with only a title yields a single
// label.
QWidget* blockBox(const DiagnosticBlock& block, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* title = plain(block.title, box);
    title->setFont(WorkspaceTheme::systemFont(TextStyle::subheadline, QFont::Bold));
    column->addWidget(title);
    if (block.issue) {
        auto* issue = selectable(new SecondaryLabel(*block.issue, box));
        column->addWidget(issue);
    }
    if (!block.fields.isEmpty()) {
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(3);
        grid->setColumnStretch(1, 1);
        for (const DiagnosticField& field : block.fields)
            labelledRow(grid, field.label, field.value, box);
        column->addLayout(grid);
    }
    if (block.table)
        column->addWidget(new DiagnosticResultGrid(*block.table, DiagnosticResultGrid::defaultEmptyMessage(), false, box));
    if (block.detail) {
        auto* detail = plain(*block.detail, box);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(WorkspaceTheme::pointSize(TextStyle::caption));
        detail->setFont(mono);
        column->addWidget(detail);
    }
    return box;
}

} // namespace

SnapshotHistorySheet::SnapshotHistorySheet(LocalSnapshot snapshot, QWidget* parent)
    : QDialog(parent), snapshot_(std::move(snapshot))
{
    setWindowTitle(tr("Historical Snapshot"));
    QVBoxLayout* column = sheetColumn(this, sheetSize);
    column->addWidget(sheetTitle(tr("Historical Snapshot"), this));
    // The parameter has been moved from by now, so this text and the loop below read snapshot_.
    column->addWidget(selectable(new SecondaryLabel(subtitle(snapshot_, QLocale()), this)));

    auto* scroll = new QScrollArea(this);
    // Resizing the content with the viewport lets long labels wrap to its width, which matters
    // because the horizontal scroll bar is off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* readings = new QVBoxLayout(content);
    readings->setContentsMargins(0, 0, 0, 0);
    readings->setSpacing(14);
    for (const LocalReading& reading : snapshot_.readings) {
        auto* page = plain(reading.page.title(), content);
        page->setFont(WorkspaceTheme::systemFont(TextStyle::headline, QFont::DemiBold));
        readings->addWidget(page);
        for (const DiagnosticBlock& block : reading.blocks)
            readings->addWidget(blockBox(block, content));
    }
    // The stretch takes the spare height, so a short snapshot stays at the top.
    readings->addStretch(1);
    // The scroll area takes ownership of the content and switches its background fill on, so the
    // fill can be switched off only after this call.
    scroll->setWidget(content);
    // The sheet's colour shows through.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    close_ = addCloseButton(this, column);
}

QString SnapshotHistorySheet::subtitle(const LocalSnapshot& snapshot, const QLocale& locale)
{
    return snapshot.host + QStringLiteral(" · ") + locale.toString(snapshot.collectedAt.toLocalTime(), QLocale::ShortFormat);
}

SnapshotComparisonSheet::SnapshotComparisonSheet(QList<SnapshotChange> changes, QWidget* parent)
    : QDialog(parent), changes_(std::move(changes))
{
    setWindowTitle(tr("Snapshot Comparison"));
    QVBoxLayout* column = sheetColumn(this, sheetSize);
    column->addWidget(sheetTitle(tr("Snapshot Comparison"), this));
    if (changes_.isEmpty()) {
        column->addWidget(new SecondaryLabel(noChangesText(), this));
        column->addStretch(1);
    } else {
        list_ = new QTreeWidget(this);
        list_->setHeaderHidden(true);
        list_->setColumnCount(1);
        list_->setSelectionMode(QAbstractItemView::NoSelection);
        // Rows holding an older and a newer value are taller than label rows, so one shared height
        // would not fit both.
        list_->setUniformRowHeights(false);
        for (const SnapshotChange& change : changes_) {
            auto* row = new QTreeWidgetItem(list_, {rowLabel(change)});
            row->setToolTip(0, rowLabel(change).toHtmlEscaped());
            // This child has no text of its own; it is the row that unfolds and carries the value
            // grid.
            auto* values = new QTreeWidgetItem(row);
            auto* holder = new QWidget;
            auto* grid = new QGridLayout(holder);
            grid->setContentsMargins(0, 4, 0, 4);
            grid->setHorizontalSpacing(12);
            grid->setVerticalSpacing(3);
            grid->setColumnStretch(1, 1);
            labelledRow(grid, tr("Older"), change.before, holder);
            labelledRow(grid, tr("Newer"), change.after, holder);
            // The holder was created without a parent; the tree takes ownership of it here. The
            // item must already belong to the tree, which it does through its parent row.
            list_->setItemWidget(values, 0, holder);
        }
        column->addWidget(list_, 1);
    }
    close_ = addCloseButton(this, column);
}

QString SnapshotComparisonSheet::rowLabel(const SnapshotChange& change)
{
    return change.page.title() + QStringLiteral(" · ") + change.block + QStringLiteral(" · ") + change.field;
}

} // namespace ov
