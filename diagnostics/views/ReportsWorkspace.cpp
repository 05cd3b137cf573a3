/*
 * Provides a scrolling page to choose which sections to scan or save, browse saved scans, compare
 * two of them and export one. User actions change shared state such as scope_, selection_,
 * opened_, changes_ and exportError_ and then call refresh(), which derives the checks, button
 * states and visibility from it and opens any requested sheet. The model's historyChanged signal
 * refills the table, and its changed signal only refreshes. While the code itself alters the
 * table, filling_ keeps the selection handler from taking that for a user's choice.
 */
#include "diagnostics/views/ReportsWorkspace.h"

#include "desktop/TransferPanels.h"
#include "diagnostics/views/AdaptiveGridLayout.h"
#include "diagnostics/views/OrangeLabel.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/SnapshotSheets.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/Error.h"
#include "platform/Formatters.h"
#include "platform/PrivateFile.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ov {

using P = DiagnosticPage;

namespace {

// One title per text of rowTexts(), in the same order. The column numbers in buildHistory() and
// fillTable() depend on this order too.
const QStringList columnTitles{QStringLiteral("Collected"), QStringLiteral("Device"), QStringLiteral("Sections"),
                               QStringLiteral("Findings"), QStringLiteral("Notices")};

struct Preset {
    QString title;
    QList<DiagnosticPage> pages;
};

// Built on the first call and kept. Full is taken from allCases(), so it follows that list; the
// other presets name their pages.
const QList<Preset>& presets()
{
    static const QList<Preset> list{
        {QStringLiteral("Full"), {P::allCases().begin(), P::allCases().end()}},
        {QStringLiteral("Network"), {P::dashboard, P::network, P::resources}},
        {QStringLiteral("Storage"), {P::dashboard, P::storage}},
        {QStringLiteral("Clear"), {}},
    };
    return list;
}

QSet<DiagnosticPage> allPages()
{
    return {P::allCases().begin(), P::allCases().end()};
}

// The locale's standard time: its short form with the seconds.
QString standardTime(const QTime& time, const QLocale& locale)
{
    // "HH:mm" becomes "HH:mm:ss" and "h:mm AP" becomes "h:mm:ss AP". A format that already
    // contains an s is left alone.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s')))
        format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(time, format);
}

// Asks for its ideal height, never less than its minimum.
class HistoryTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    QSize sizeHint() const override { return {QTableWidget::sizeHint().width(), 230}; }
};

// The layout starts without a parent; the caller has to add it to a widget or another layout,
// which then owns it.
QHBoxLayout* row(int spacing)
{
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

} // namespace

ReportsWorkspace::ReportsWorkspace(LocalWorkspaceModel& model, Run run, QWidget* parent)
    : ReportsWorkspace(model, std::move(run), FileSaver::desktop(), parent)
{
}

// The model is a QObject held by reference, so it must outlive this page. The scope starts with
// every page chosen.
ReportsWorkspace::ReportsWorkspace(LocalWorkspaceModel& model, Run run, FileSaver& saver, QWidget* parent)
    : QScrollArea(parent), model_(model), runPages_(std::move(run)), saver_(saver), scope_(allPages())
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    build();
    // Connected after build(), because both slots use widgets made there. fillTable() ends in a
    // refresh itself, so a history change needs no second call.
    connect(&model_, &LocalWorkspaceModel::historyChanged, this, &ReportsWorkspace::fillTable);
    connect(&model_, &LocalWorkspaceModel::changed, this, &ReportsWorkspace::refresh);
}

ReportsWorkspace::~ReportsWorkspace() = default;

void ReportsWorkspace::build()
{
    auto* holder = new QWidget;
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(margin, margin, margin, margin);
    holderRow->setSpacing(0);
    auto* content = new QWidget(holder);
    content->setMaximumWidth(maximumWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(buildHeader(content));
    column->addWidget(buildScope(content));
    column->addWidget(buildHistory(content));
    exportErrorLabel_ = new OrangeLabel(content);
    column->addWidget(exportErrorLabel_);
    column->addStretch(1);
    // The content takes the width up to its maximum; the empty stretch after it takes what is left
    // over.
    holderRow->addWidget(content, 1);
    holderRow->addStretch(0);
    setWidget(holder);
    // The page colour of the window shows through.
    holder->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Has to stay last: it ends in refresh(), which uses the check boxes, buttons, history widgets
    // and export label created above.
    fillTable();
}

QWidget* ReportsWorkspace::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    QHBoxLayout* line = row(8);
    header->setLayout(line);
    auto* title = new QLabel(tr("Reports & History"), header);
    title->setTextFormat(Qt::PlainText);
    title->setFont(WorkspaceTheme::systemFont(26, QFont::Bold));
    line->addWidget(title);
    line->addStretch(1);
    refresh_ = new QPushButton(tr("Refresh History"), header);
    // The button only asks the model; the table is refilled when the model emits historyChanged.
    connect(refresh_, &QPushButton::clicked, &model_, &LocalWorkspaceModel::refreshHistory);
    line->addWidget(refresh_);
    return header;
}

QWidget* ReportsWorkspace::buildScope(QWidget* parent)
{
    auto* box = new QGroupBox(tr("Report / Scan Scope"), parent);
    auto* rows = new QVBoxLayout(box);
    rows->setSpacing(8);

    QHBoxLayout* presetRow = row(8);
    for (const Preset& preset : presets()) {
        auto* button = new QPushButton(preset.title, box);
        // A preset replaces the scope instead of adding to it. Clear passes an empty set, which
        // makes refresh() disable Run, Save, Compare and Export.
        connect(button, &QPushButton::clicked, this,
                [this, pages = preset.pages] { setScope({pages.begin(), pages.end()}); });
        presets_.append(button);
        presetRow->addWidget(button);
    }
    presetRow->addStretch(1);
    rows->addLayout(presetRow);

    auto* grid = new QWidget(box);
    auto* gridLayout = new AdaptiveGridLayout(scopeColumnWidth, 6, grid);
    gridLayout->setContentsMargins(0, 5, 0, 5);
    for (DiagnosticPage page : P::allCases()) {
        // Has no text yet, since the title depends on the kind of target; refresh() sets it.
        auto* check = new QCheckBox(grid);
        connect(check, &QCheckBox::toggled, this, [this, page](bool on) {
            // Edits a copy and passes it through setScope(), so a click on a box takes the same
            // path as a preset.
            QSet<DiagnosticPage> scope = scope_;
            if (on)
                scope.insert(page);
            else
                scope.remove(page);
            setScope(std::move(scope));
        });
        boxes_.insert(page, check);
        gridLayout->addWidget(check);
    }
    rows->addWidget(grid);

    QHBoxLayout* actions = row(8);
    run_ = new WorkspacePrimaryButton(tr("Run Selected & Save"), box);
    connect(run_, &QPushButton::clicked, this, [this] {
        // The enabled state is where refresh() records that there is a scope, that the model is
        // idle and that it can collect sections.
        if (run_->isEnabled())
            runPages_(scope_);
    });
    save_ = new QPushButton(tr("Save Current Snapshot"), box);
    connect(save_, &QPushButton::clicked, this, [this] { model_.saveCurrent(scope_); });
    actions->addWidget(run_);
    actions->addWidget(save_);
    actions->addStretch(1);
    rows->addLayout(actions);
    return box;
}

QWidget* ReportsWorkspace::buildHistory(QWidget* parent)
{
    auto* box = new QGroupBox(tr("Scan History"), parent);
    auto* rows = new QVBoxLayout(box);
    rows->setSpacing(8);
    // This label and historyContent_ take turns: refresh() shows one and hides the other.
    emptyHistory_ = new SecondaryLabel(tr("Saved scans appear here."), box);
    emptyHistory_->setContentsMargins(8, 8, 8, 8);
    rows->addWidget(emptyHistory_);

    historyContent_ = new QWidget(box);
    auto* content = new QVBoxLayout(historyContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    table_ = new HistoryTable(0, int(columnTitles.size()), historyContent_);
    table_->setHorizontalHeaderLabels(columnTitles);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows must be selectable, as comparing needs exactly two.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setMinimumHeight(180);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Comes after the call for all sections, which would otherwise set the device column back to
    // Interactive.
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->setColumnWidth(0, 190);
    for (int c = 2; c < columnTitles.size(); ++c)
        table_->setColumnWidth(c, 90);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReportsWorkspace::tableSelectionChanged);
    content->addWidget(table_);

    QHBoxLayout* actions = row(8);
    view_ = new QPushButton(tr("View Snapshot"), historyContent_);
    compare_ = new QPushButton(tr("Compare Two"), historyContent_);
    export_ = new QPushButton(tr("Export Selected Sections…"), historyContent_);
    connect(view_, &QPushButton::clicked, this, &ReportsWorkspace::viewSnapshot);
    connect(compare_, &QPushButton::clicked, this, &ReportsWorkspace::compareTwo);
    connect(export_, &QPushButton::clicked, this, &ReportsWorkspace::exportSelected);
    actions->addWidget(view_);
    actions->addWidget(compare_);
    actions->addWidget(export_);
    actions->addStretch(1);
    content->addLayout(actions);
    rows->addWidget(historyContent_);
    return box;
}

int ReportsWorkspace::findingsCount(const LocalSnapshot& snapshot)
{
    int count = 0;
    // Only blocks titled exactly "Findings" count. A block with a table adds its rows, and its
    // fields are then ignored; one without adds its fields. A table of 3 rows and another block of
    // 2 fields give 5.
    for (const LocalReading& reading : snapshot.readings)
        for (const DiagnosticBlock& block : reading.blocks)
            if (block.title == QStringLiteral("Findings"))
                count += int(block.table ? block.table->rows.size() : block.fields.size());
    return count;
}

int ReportsWorkspace::noticesCount(const LocalSnapshot& snapshot)
{
    int count = 0;
    // Counts blocks, not readings: a reading with two blocks that carry an issue adds 2. A
    // "Findings" block with an issue counts here as well as in findingsCount().
    for (const LocalReading& reading : snapshot.readings)
        for (const DiagnosticBlock& block : reading.blocks)
            if (block.issue)
                ++count;
    return count;
}

QStringList ReportsWorkspace::rowTexts(const LocalSnapshot& snapshot, const QLocale& locale)
{
    // The texts follow the order of columnTitles. Only the findings number is formatted by the
    // locale, so 1234 may read "1,234" there; the section and notice counts are plain digits.
    const QDateTime local = snapshot.collectedAt.toLocalTime();
    return {format::abbreviatedDate(local.date(), locale) + QLatin1Char(' ') + standardTime(local.time(), locale),
            snapshot.host, QString::number(snapshot.readings.size()), locale.toString(findingsCount(snapshot)),
            QString::number(noticesCount(snapshot))};
}

void ReportsWorkspace::setScope(QSet<DiagnosticPage> scope)
{
    scope_ = std::move(scope);
    refresh();
}

void ReportsWorkspace::setSelection(const QSet<QUuid>& selection)
{
    // The whole set is kept, including ids without a row. fillTable() passes selection_ itself, so
    // this may be a self-assignment.
    selection_ = selection;
    // Without the flag, clearSelection() would reach tableSelectionChanged(), which would drop the
    // listed ids from selection_ before the loop could select them again.
    filling_ = true;
    table_->clearSelection();
    // Relies on fillTable() having put an item with the snapshot id in column 0 of each row.
    for (int r = 0; r < table_->rowCount(); ++r)
        if (selection_.contains(table_->item(r, 0)->data(Qt::UserRole).toUuid()))
            table_->selectionModel()->select(table_->model()->index(r, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    filling_ = false;
    refresh();
}

QList<LocalSnapshot> ReportsWorkspace::selected() const
{
    // The result has the order of the history, not of the clicks, and compareTwo() depends on
    // that. Ids that are no longer listed add nothing: three chosen ids with one missing give two
    // snapshots.
    QList<LocalSnapshot> out;
    for (const LocalSnapshot& snapshot : model_.history())
        if (selection_.contains(snapshot.id))
            out.append(snapshot);
    return out;
}

void ReportsWorkspace::fillTable()
{
    const QList<LocalSnapshot>& history = model_.history();
    const QLocale locale;
    // Clearing the selection and changing the row count can both emit selectionChanged while rows
    // and ids do not match yet.
    filling_ = true;
    table_->clearSelection();
    table_->setRowCount(int(history.size()));
    for (int r = 0; r < history.size(); ++r) {
        const QStringList texts = rowTexts(history[r], locale);
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setToolTip(texts[c].toHtmlEscaped());
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only the first column carries the id; setSelection() and tableSelectionChanged()
            // read it from there.
            if (c == 0)
                item->setData(Qt::UserRole, history[r].id);
            // The table owns the item and deletes the one it replaces.
            table_->setItem(r, c, item);
        }
    }
    filling_ = false;
    // The selection outlives a refresh; ids no longer listed are ignored.
    setSelection(selection_);
}

void ReportsWorkspace::tableSelectionChanged()
{
    if (filling_)
        return;
    QSet<QUuid> listed;
    QSet<QUuid> chosen;
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QUuid id = table_->item(r, 0)->data(Qt::UserRole).toUuid();
        listed.insert(id);
        if (table_->selectionModel()->isRowSelected(r, {}))
            chosen.insert(id);
    }
    // Ids without a row cannot be deselected in the table, so they are carried over. If selection_
    // is {A, X}, only A and B are listed and the user picks B, the result is {B, X}.
    for (const QUuid& id : std::as_const(selection_))
        if (!listed.contains(id))
            chosen.insert(id);
    selection_ = std::move(chosen);
    refresh();
}

void ReportsWorkspace::refresh()
{
    const bool windows = model_.isWindowsTarget();
    for (auto it = boxes_.cbegin(); it != boxes_.cend(); ++it) {
        // setChecked() would otherwise emit toggled, which leads through setScope() back into
        // refresh().
        const QSignalBlocker quiet(it.value());
        // Titles hold "&", which a button would take for a shortcut.
        QString title = it.key().title(windows);
        it.value()->setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Takes the title anew, because the text above has its "&" doubled.
        it.value()->setAccessibleName(it.key().title(windows));
        it.value()->setChecked(scope_.contains(it.key()));
    }
    const bool idle = !model_.active();
    // Saving needs a reading for at least one page in the scope, not for all of them.
    bool hasReading = false;
    for (DiagnosticPage page : std::as_const(scope_))
        hasReading = hasReading || model_.readings().contains(page);
    run_->setEnabled(!scope_.isEmpty() && idle && model_.canCollectSections());
    save_->setEnabled(!scope_.isEmpty() && idle && hasReading);

    const bool empty = model_.history().isEmpty();
    emptyHistory_->setVisible(empty);
    historyContent_->setVisible(!empty);
    // Counts only chosen snapshots that are still listed, so the buttons agree with the checks in
    // their handlers. Viewing does not depend on the scope, while comparing and exporting do.
    const qsizetype count = selected().size();
    view_->setEnabled(count == 1);
    compare_->setEnabled(count == 2 && !scope_.isEmpty());
    export_->setEnabled(count == 1 && !scope_.isEmpty());

    exportErrorLabel_->setText(exportError_.value_or(QString()));
    exportErrorLabel_->setVisible(exportError_.has_value());
    openSheets();
}

void ReportsWorkspace::viewSnapshot()
{
    const QList<LocalSnapshot> chosen = selected();
    if (chosen.size() != 1)
        return;
    // Only records the request; refresh() ends in openSheets(), which creates the sheet.
    opened_ = chosen.first();
    refresh();
}

void ReportsWorkspace::compareTwo()
{
    const QList<LocalSnapshot> chosen = selected();
    // The scope limits the comparison, so an empty one leaves nothing to compare.
    if (chosen.size() != 2 || scope_.isEmpty())
        return;
    // History order is newest first: the second is the older side.
    changes_ = compareSnapshots(chosen[1], chosen[0], scope_);
    refresh();
}

void ReportsWorkspace::exportSelected()
{
    const QList<LocalSnapshot> chosen = selected();
    if (chosen.size() != 1 || scope_.isEmpty())
        return;
    // Drops the message of an earlier attempt; the refresh before the save panel then hides it.
    exportError_.reset();
    QString report;
    try {
        // Built before the panel appears: a failure is shown without asking for a path, and later
        // changes to the scope or selection do not alter what gets written.
        report = chosen.first().report(scope_);
    } catch (const std::exception& error) {
        exportError_ = describe(error);
        refresh();
        return;
    }
    refresh();
    const SavePanelRequest request{reportFileName(), {QStringLiteral("html")}};
    // The answer may come after this page is gone, so self is tested before any member is used. A
    // missing or empty path ends the export without writing or reporting an error.
    saver_.save(this, request, [this, self = QPointer(this), report](std::optional<QString> path) {
        if (!self || !path || path->isEmpty())
            return;
        writeReport(*path, report);
    });
}

void ReportsWorkspace::writeReport(const QString& path, const QString& report)
{
    // A new file beside the target, renamed over it: an interrupted write
    // leaves the old file, or none, never a part.
    const QFileInfo target(path);
    // Success sets nothing, as exportSelected() has already cleared the error; a failure is stored
    // and shown by the refresh below.
    try {
        files::replaceWithPrivateFile(target.absolutePath(), target.fileName(), report.toUtf8());
    } catch (const std::exception& error) {
        exportError_ = describe(error);
    }
    refresh();
}

void ReportsWorkspace::openSheets()
{
    // refresh() comes here often, so a sheet is created only for a recorded request and when none
    // is open.
    if (opened_ && !historySheet_) {
        historySheet_ = new SnapshotHistorySheet(*opened_, this);
        historySheet_->setAttribute(Qt::WA_DeleteOnClose);
        // opened_ is cleared before the refresh, because openSheets() would take a leftover value
        // as a request for another sheet.
        connect(historySheet_, &QDialog::finished, this, [this] {
            opened_.reset();
            refresh();
        });
        historySheet_->open();
    }
    // Works like the block above with its own request and sheet, so closing one kind does not
    // clear the other.
    if (changes_ && !comparisonSheet_) {
        comparisonSheet_ = new SnapshotComparisonSheet(*changes_, this);
        comparisonSheet_->setAttribute(Qt::WA_DeleteOnClose);
        connect(comparisonSheet_, &QDialog::finished, this, [this] {
            changes_.reset();
            refresh();
        });
        comparisonSheet_->open();
    }
}

QPushButton* ReportsWorkspace::presetButton(const QString& title) const
{
    // Compares the exact button text and gives null when no preset has that title.
    for (QPushButton* button : presets_)
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace ov
