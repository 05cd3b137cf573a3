/*
 * Shows one table row at a time in a modal dialog, as a column of name and value labels. The
 * Previous and Next buttons and the row picker lead to setIndex(), which rejects unusable rows,
 * stores the new one in index_ and lets showRow() rebuild the labels. index_ decides what is on
 * show, and the picker and the button states are brought in line with it on each rebuild. Name
 * labels get their colour after a rebuild and again when the palette changes.
 */
#include "diagnostics/views/DiagnosticTableDetails.h"

#include "diagnostics/views/WorkspaceDivider.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ov {

namespace {

QWidget* divider(QWidget* parent)
{
    return new WorkspaceDivider(parent);
}

// A scroll area that asks for its ideal height, never less than its minimum.
class ValuesScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The height is fixed at 430, so the dialog's first size does not depend on how long the
    // values of the row are.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), 430}; }
};

} // namespace

DiagnosticTableDetails::DiagnosticTableDetails(DiagnosticTable table, QWidget* parent)
    : QDialog(parent), table_(std::move(table))
{
    setWindowTitle(tr("Full Values"));
    setMinimumWidth(590);
    setModal(true);
    // A sheet takes the colour scheme of the page it belongs to.
    setAttribute(Qt::WA_WindowPropagation);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(tr("Full Values"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::DemiBold));
    previous_ = new QPushButton(tr("Previous"), this);
    next_ = new QPushButton(tr("Next"), this);
    auto* pickerLabel = new QLabel(tr("Row"), this);
    pickerLabel->setTextFormat(Qt::PlainText);
    picker_ = new QComboBox(this);
    picker_->setMaximumWidth(260);
    // The picker's width follows a content length of 12 characters, not its longest label, because
    // a label contains a whole first cell.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(12);
    picker_->setAccessibleName(tr("Row"));
    pickerLabel->setBuddy(picker_);
    // Item n of the picker is row n of the table. Both the picker's signal and showRow() use the
    // index as the row without converting it.
    for (int row = 0; row < table_.rows.size(); ++row)
        picker_->addItem(rowLabel(table_, row));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(previous_);
    header->addWidget(pickerLabel);
    header->addWidget(picker_);
    header->addWidget(next_);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    auto* scroll = new ValuesScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(300);
    valuesHost_ = new QWidget(scroll);
    valuesLayout_ = new QVBoxLayout(valuesHost_);
    valuesLayout_->setContentsMargins(0, 0, 8, 0);
    valuesLayout_->setSpacing(12);
    scroll->setWidget(valuesHost_);
    layout->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    done_ = new QPushButton(tr("Done"), this);
    // Push buttons in a dialog are auto-default unless told otherwise. Opting out keeps the dialog
    // from choosing Done as the button that Enter presses.
    done_->setAutoDefault(false);
    footer->addStretch(1);
    footer->addWidget(done_);
    layout->addLayout(footer);

    // Neither step checks its bounds here; setIndex() ignores -1 and anything past the last row.
    connect(previous_, &QPushButton::clicked, this, [this] { setIndex(index_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { setIndex(index_ + 1); });
    // A combo box reports -1 when it has no current item, which is not a row.
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0)
            setIndex(row);
    });
    // Escape rejects the dialog, which closes it as Done does.
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);

    // Taken once the header, scroll area and footer are in the layout, since the height comes from
    // their hints.
    resize(680, sizeHint().height());
    // Called directly because index_ already is 0, so setIndex(0) would return without building
    // anything.
    showRow();
}

QString DiagnosticTableDetails::rowLabel(const DiagnosticTable& table, int row)
{
    // value() gives an empty list for a row out of range, so this never reads past the end. Row 0
    // with first cell "eth0" becomes "1 · eth0"; row 4 without cells becomes "5 · " and the word
    // for row.
    const QStringList& cells = table.rows.value(row);
    return QString::number(row + 1) + QStringLiteral(" · ") + (cells.isEmpty() ? tr("Row") : cells.first());
}

void DiagnosticTableDetails::setIndex(int index)
{
    if (index < 0 || index >= table_.rows.size() || index == index_)
        return;
    index_ = index;
    showRow();
}

void DiagnosticTableDetails::showRow()
{
    previous_->setEnabled(index_ > 0);
    // The size is signed: an empty table gives 0 < -1, which is false, so both buttons are off.
    next_->setEnabled(index_ < table_.rows.size() - 1);
    if (picker_->currentIndex() != index_) {
        // index_ already holds the new row, so the signal would only return to setIndex() and be
        // dropped there.
        const QSignalBlocker blocker(picker_);
        picker_->setCurrentIndex(index_);
    }

    // takeAt() hands over the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing. Label pointers obtained earlier
    // through nameLabels() or valueLabels() are invalid from here on.
    while (QLayoutItem* item = valuesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    names_.clear();
    values_.clear();
    // An empty table keeps index_ at 0 without having a row 0; then only the stretch is added.
    if (index_ >= 0 && index_ < table_.rows.size()) {
        const QStringList& cells = table_.rows[index_];
        for (int column = 0; column < table_.columns.size(); ++column) {
            auto* entry = new QWidget(valuesHost_);
            auto* entryLayout = new QVBoxLayout(entry);
            entryLayout->setContentsMargins(0, 0, 0, 0);
            entryLayout->setSpacing(4);
            auto* name = new QLabel(table_.columns[column], entry);
            name->setTextFormat(Qt::PlainText);
            name->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout, QFont::DemiBold));
            // The columns decide the number of entries. With 4 columns and 2 cells, columns 2 and
            // 3 show the dash; cells beyond the last column are not shown.
            auto* value = new QLabel(column < cells.size() ? cells[column] : QStringLiteral("—"), entry);
            value->setTextFormat(Qt::PlainText);
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            value->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::body));
            value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            entryLayout->addWidget(name);
            entryLayout->addWidget(value);
            valuesLayout_->addWidget(entry);
            valuesLayout_->addWidget(divider(valuesHost_));
            names_.append(name);
            values_.append(value);
        }
    }
    valuesLayout_->addStretch(1);
    // The name labels are new after each rebuild and do not have the secondary colour yet.
    applySchemeColors();
}

void DiagnosticTableDetails::applySchemeColors()
{
    const QColor secondary = WorkspaceTheme::secondaryText(this);
    for (QLabel* name : std::as_const(names_)) {
        QPalette p = name->palette();
        p.setColor(QPalette::WindowText, secondary);
        name->setPalette(p);
    }
}

void DiagnosticTableDetails::changeEvent(QEvent* event)
{
    // Recolouring sets the palettes of the child labels, not of the dialog, so it does not start
    // this handler again.
    if (event->type() == QEvent::PaletteChange)
        applySchemeColors();
    QDialog::changeEvent(event);
}

} // namespace ov
