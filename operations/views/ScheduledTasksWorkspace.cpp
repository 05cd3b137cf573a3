#include "operations/views/ScheduledTasksWorkspace.h"

#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ov {

namespace {

using Change = ScheduledTaskChange;

// The system orange of failure lines; one value reads on both schemes.
const QColor errorOrange = WorkspaceTheme::systemOrange();

QPushButton* naturalButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QLabel* selectableText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(plainToolTip(text));
    return item;
}

// Column widths: the ideal one first, the task column takes the rest.
constexpr int idealWidths[] = {300, 100, 145, 145, 100, 87};
constexpr int taskMinimumWidth = 210;

} // namespace

ScheduledTasksWorkspace::ScheduledTasksWorkspace(std::optional<ScheduledTaskTarget> target, QString targetLabel,
                                                 QWidget* parent, ScheduledTasksWorkspaceModel::Apply apply)
    : QWidget(parent), model_(std::move(target), std::move(targetLabel), std::move(apply))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(body());
    layout->addWidget(workspaceScrollEdges(scroll));

    connect(&model_, &ScheduledTasksWorkspaceModel::changed, this, &ScheduledTasksWorkspace::refresh);
    refresh();
}

ScheduledTasksWorkspace::~ScheduledTasksWorkspace()
{
    model_.hidden();
}

const QStringList& ScheduledTasksWorkspace::columns()
{
    static const QStringList titles{QStringLiteral("Task"),     QStringLiteral("State"),
                                    QStringLiteral("Last Run"), QStringLiteral("Next Run"),
                                    QStringLiteral("Last Result"), QStringLiteral("Controls")};
    return titles;
}

QWidget* ScheduledTasksWorkspace::body()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scheduledTasksBody"));
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(16);
    stack->addWidget(header());

    if (!model_.target()) {
        auto* hint = new SecondaryLabel(
            QStringLiteral("Probe a Windows PC over WinRM HTTPS, connect to a Mac over SSH, or select This Mac."),
            content);
        hint->setObjectName(QStringLiteral("connectionHint"));
        hint->setWordWrap(true);
        stack->addWidget(hint);
    }

    const auto card = [&](const QString& title, QWidget* inside) {
        auto* box = new QGroupBox(title, content);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(inside);
        stack->addWidget(box);
    };
    card(QStringLiteral("Task Inventory"), inventory());
    card(QStringLiteral("Approved Task Controls"), controls());

    message_ = selectableText(QString(), content);
    message_->setObjectName(QStringLiteral("messageLine"));
    stack->addWidget(message_);

    errorRow_ = new QWidget(content);
    errorRow_->setObjectName(QStringLiteral("errorLine"));
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorIcon_ = new QLabel(errorRow_);
    errorIcon_->setPixmap(WorkspaceSymbol::pixmap(QStringLiteral("exclamationmark.circle"), 14, errorOrange,
                                                  devicePixelRatioF()));
    errorLayout->addWidget(errorIcon_, 0, Qt::AlignTop);
    errorText_ = selectableText(QString(), errorRow_);
    QPalette palette = errorText_->palette();
    palette.setColor(QPalette::WindowText, errorOrange);
    errorText_->setPalette(palette);
    errorLayout->addWidget(errorText_, 1);
    stack->addWidget(errorRow_);

    stack->addStretch(1);
    return content;
}

QWidget* ScheduledTasksWorkspace::header()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* title = new QLabel(QStringLiteral("Scheduled Tasks"), row);
    title->setFont(WorkspaceTheme::systemFont(26, QFont::Bold));
    titles->addWidget(title);
    subtitle_ = new SecondaryLabel(model_.subtitle(), row);
    subtitle_->setObjectName(QStringLiteral("targetLine"));
    titles->addWidget(subtitle_);
    layout->addLayout(titles);
    layout->addStretch(1);

    spinner_ = new QProgressBar(row);
    spinner_->setObjectName(QStringLiteral("progress"));
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 8);
    layout->addWidget(spinner_, 0, Qt::AlignVCenter);

    refreshButton_ = naturalButton(QStringLiteral("Refresh"), row);
    connect(refreshButton_, &QPushButton::clicked, this, [this] { model_.load(Change::list); });
    layout->addWidget(refreshButton_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* ScheduledTasksWorkspace::inventory()
{
    auto* panel = new QWidget;
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);

    search_ = new QLineEdit(panel);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("Search tasks"));
    search_->setClearButtonEnabled(true);
    search_->setMaximumWidth(300);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setQuery(text); });
    stack->addWidget(search_);

    table_ = new QTableWidget(0, int(columns().size()), panel);
    table_->setObjectName(QStringLiteral("tasks"));
    table_->setHorizontalHeaderLabels(columns());
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->verticalHeader()->hide();
    table_->setFixedHeight(315);
    QHeaderView* columnsHeader = table_->horizontalHeader();
    columnsHeader->setMinimumSectionSize(80);
    columnsHeader->setHighlightSections(false);
    for (int column = 0; column < int(std::size(idealWidths)); ++column)
        columnsHeader->resizeSection(column, idealWidths[column]);
    columnsHeader->setSectionResizeMode(0, QHeaderView::Stretch);
    columnsHeader->setSectionResizeMode(5, QHeaderView::Fixed);
    table_->setMinimumWidth(taskMinimumWidth + 100 + 145 + 145 + 100 + 87 + 2 * table_->frameWidth());
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScheduledTasksWorkspace::selectionChangedInTable);
    stack->addWidget(table_);

    selectedRow_ = new QWidget(panel);
    selectedRow_->setObjectName(QStringLiteral("selectedTask"));
    auto* selectedLayout = new QHBoxLayout(selectedRow_);
    selectedLayout->setContentsMargins(0, 0, 0, 0);
    selectedLayout->setSpacing(8);
    auto* selectedLabel = new SecondaryLabel(QStringLiteral("Task path or label"), selectedRow_);
    selectedLayout->addWidget(selectedLabel, 0, Qt::AlignTop);
    selectedId_ = selectableText(QString(), selectedRow_);
    selectedLayout->addWidget(selectedId_, 1);
    stack->addWidget(selectedRow_);

    if (model_.isMac()) {
        auto* caption = new SecondaryLabel(QStringLiteral("Shows jobs loaded for the macOS account. LaunchAgents "
                                                          "report the last exit status when available."),
                                           panel);
        caption->setObjectName(QStringLiteral("macCaption"));
        caption->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
        caption->setWordWrap(true);
        stack->addWidget(caption);
    }
    return panel;
}

QWidget* ScheduledTasksWorkspace::controls()
{
    auto* panel = new QWidget;
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    auto* about = new SecondaryLabel(
        QStringLiteral("Check Startup Disk Space runs daily at the target’s local time under the task account."), panel);
    about->setWordWrap(true);
    stack->addWidget(about);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    installButton_ = naturalButton(QStringLiteral("Add Disk Space Task…"), panel);
    connect(installButton_, &QPushButton::clicked, this, [this] {
        if (model_.canInstall())
            model_.edit(Change::install);
    });
    row->addWidget(installButton_);
    const auto confirmed = [&](const QString& text, Change change, bool (ScheduledTasksWorkspaceModel::*allowed)() const) {
        QPushButton* button = naturalButton(text, panel);
        connect(button, &QPushButton::clicked, this, [this, change, allowed] {
            if ((model_.*allowed)())
                model_.requestConfirmation(change);
        });
        row->addWidget(button);
        return button;
    };
    runButton_ = confirmed(QStringLiteral("Run Now…"), Change::run, &ScheduledTasksWorkspaceModel::canRun);
    enableButton_ = confirmed(QStringLiteral("Enable…"), Change::enable, &ScheduledTasksWorkspaceModel::canEnable);
    disableButton_ = confirmed(QStringLiteral("Disable…"), Change::disable, &ScheduledTasksWorkspaceModel::canDisable);
    scheduleButton_ = naturalButton(QStringLiteral("Edit Schedule…"), panel);
    connect(scheduleButton_, &QPushButton::clicked, this, [this] {
        if (model_.canEditSchedule())
            model_.edit(Change::schedule);
    });
    row->addWidget(scheduleButton_);
    row->addStretch(1);
    stack->addLayout(row);
    return panel;
}

void ScheduledTasksWorkspace::refresh()
{
    const bool working = model_.isWorking();
    spinner_->setVisible(working);
    refreshButton_->setEnabled(model_.canRefresh());

    refreshTable();
    const std::optional<ScheduledTaskEntry> selected = model_.selectedTask();
    selectedRow_->setVisible(selected.has_value());
    selectedId_->setText(selected ? selected->id : QString());

    installButton_->setVisible(model_.showsInstall());
    installButton_->setEnabled(model_.canInstall());
    runButton_->setEnabled(model_.canRun());
    enableButton_->setEnabled(model_.canEnable());
    disableButton_->setEnabled(model_.canDisable());
    scheduleButton_->setEnabled(model_.canEditSchedule());

    message_->setVisible(model_.message().has_value());
    message_->setText(model_.message().value_or(QString()));
    errorRow_->setVisible(model_.error().has_value());
    errorText_->setText(model_.error().value_or(QString()));

    syncConfirmation();
    syncSheet();
}

void ScheduledTasksWorkspace::refreshTable()
{
    const QList<ScheduledTaskEntry> visible = model_.visibleTasks();
    syncingTable_ = true;
    if (drawn_ != visible) {
        table_->setRowCount(0);
        table_->setRowCount(int(visible.size()));
        for (int row = 0; row < int(visible.size()); ++row) {
            const ScheduledTaskEntry& task = visible.at(row);
            QTableWidgetItem* name = cell(task.name);
            name->setData(Qt::UserRole, task.id);
            table_->setItem(row, 0, name);
            table_->setItem(row, 1, cell(task.state));
            table_->setItem(row, 2, cell(task.lastRun.value_or(QStringLiteral("—"))));
            table_->setItem(row, 3, cell(ScheduledTasksWorkspaceModel::nextRunText(task)));
            table_->setItem(row, 4, cell(task.result.value_or(QStringLiteral("—"))));
            table_->setItem(row, 5, cell(task.approved ? QStringLiteral("Approved") : QStringLiteral("View only")));
        }
        drawn_ = visible;
    }
    // The table shows the model's selection; a hidden selected task stays selected.
    int selectedRow = -1;
    if (const std::optional<QString>& selection = model_.selection()) {
        for (int row = 0; row < table_->rowCount(); ++row) {
            if (table_->item(row, 0)->data(Qt::UserRole).toString() == *selection) {
                selectedRow = row;
                break;
            }
        }
    }
    const QModelIndexList current = table_->selectionModel()->selectedRows();
    const int currentRow = current.isEmpty() ? -1 : current.first().row();
    if (currentRow != selectedRow) {
        if (selectedRow < 0)
            table_->clearSelection();
        else
            table_->selectRow(selectedRow);
    }
    syncingTable_ = false;
}

void ScheduledTasksWorkspace::selectionChangedInTable()
{
    if (syncingTable_)
        return;
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        model_.setSelection(std::nullopt);
    else
        model_.setSelection(table_->item(rows.first().row(), 0)->data(Qt::UserRole).toString());
}

void ScheduledTasksWorkspace::syncConfirmation()
{
    if (!model_.isConfirming()) {
        if (confirmation_)
            confirmation_->close();
        return;
    }
    if (confirmation_)
        return;
    auto* dialog = new QMessageBox(this);
    confirmation_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog follows the page's colour scheme.
    dialog->setAttribute(Qt::WA_WindowPropagation);
    dialog->setObjectName(QStringLiteral("confirmTask"));
    dialog->setWindowTitle(model_.confirmationTitle());
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(model_.confirmationTitle());
    dialog->setInformativeText(model_.confirmationMessage());
    QPushButton* apply = dialog->addButton(model_.confirmationButton(), QMessageBox::AcceptRole);
    dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    dialog->setDefaultButton(apply);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, apply](QAbstractButton* button) {
        if (button == apply)
            model_.acceptConfirmation();
        else
            model_.dismissConfirmation();
    });
    connect(dialog, &QDialog::finished, this, [this] { model_.dismissConfirmation(); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void ScheduledTasksWorkspace::syncSheet()
{
    if (!model_.isEditingTime()) {
        if (sheet_)
            sheet_->close();
        return;
    }
    if (sheet_) {
        saveButton_->setEnabled(model_.scheduleTime().has_value());
        return;
    }
    auto* sheet = new QDialog(this);
    sheet_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAttribute(Qt::WA_WindowPropagation);
    sheet->setObjectName(QStringLiteral("scheduleSheet"));
    const bool install = model_.operation() == Change::install;
    const QString title = install ? QStringLiteral("Add Disk Space Task") : QStringLiteral("Edit Daily Schedule");
    sheet->setWindowTitle(title);
    sheet->setFixedWidth(360);
    auto* stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);
    auto* heading = new QLabel(title, sheet);
    heading->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::Bold));
    stack->addWidget(heading);
    auto* target = new SecondaryLabel(model_.targetLabel(), sheet);
    target->setWordWrap(true);
    stack->addWidget(target);
    timeField_ = new QLineEdit(model_.timeText(), sheet);
    timeField_->setObjectName(QStringLiteral("timeField"));
    timeField_->setPlaceholderText(QStringLiteral("24-hour time (HH:mm)"));
    connect(timeField_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setTimeText(text); });
    stack->addWidget(timeField_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = naturalButton(QStringLiteral("Cancel"), sheet);
    connect(cancel, &QPushButton::clicked, this, [this] { model_.cancelSchedule(); });
    row->addWidget(cancel);
    saveButton_ = new WorkspacePrimaryButton(QStringLiteral("Save Schedule"), sheet);
    saveButton_->setDefault(true);
    saveButton_->setEnabled(model_.scheduleTime().has_value());
    connect(saveButton_, &QPushButton::clicked, this, [this] { model_.saveSchedule(); });
    row->addWidget(saveButton_);
    stack->addLayout(row);

    // Escape rejects the dialog, which closes the sheet like Cancel.
    connect(sheet, &QDialog::finished, this, [this] { model_.cancelSchedule(); });
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    timeField_->setFocus();
}

void ScheduledTasksWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        model_.shown();
}

void ScheduledTasksWorkspace::hideEvent(QHideEvent* event)
{
    // Leaving the page stops its operation; the window being minimised does not.
    if (!event->spontaneous())
        model_.hidden();
    QWidget::hideEvent(event);
}

} // namespace ov
