#include "operations/views/RemediationWorkspace.h"

#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "operations/views/RemediationLabels.h"
#include "platform/Formatters.h"
#include "diagnostics/views/SecondaryLabel.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ov {

namespace {

void setOrange(QLabel* label, bool orange)
{
    if (orange) {
        setRemediationOrange(label);
    } else {
        label->setPalette(QPalette());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, WorkspaceTheme::secondaryText(label));
        label->setPalette(palette);
    }
}

QTreeWidget* table(const QStringList& columns, const QList<int>& widths, int height, QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setColumnCount(int(columns.size()));
    tree->setHeaderLabels(columns);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setAlternatingRowColors(true);
    tree->setFixedHeight(height);
    tree->header()->setStretchLastSection(true);
    tree->header()->setSectionsMovable(false);
    for (int column = 0; column < widths.size(); ++column)
        tree->setColumnWidth(column, widths[column]);
    return tree;
}

// One row of a table, as tall as the result grids' rows.
QTreeWidgetItem* addRow(QTreeWidget* tree, const QStringList& cells)
{
    auto* item = new QTreeWidgetItem(tree, cells);
    item->setSizeHint(0, QSize(0, 26));
    return item;
}

QString auditTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    return format::abbreviatedDate(local.date(), locale) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace

RemediationWorkspace::RemediationWorkspace(LocalWorkspaceModel* model, ConsoleModel* console,
                                           RemediationAuditTrail* audit, QWidget* parent, CleanupFileChooser* chooser,
                                           const Bundle& bundle)
    : QWidget(parent), model_(model, console, audit, bundle), chooser_(chooser)
{
    setObjectName(QStringLiteral("remediationWorkspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body());
    layout->addWidget(workspaceScrollEdges(scroll));

    connect(&model_, &RemediationWorkspaceModel::changed, this, &RemediationWorkspace::refresh);
    if (audit)
        connect(audit, &RemediationAuditTrail::changed, this, &RemediationWorkspace::refreshAudit);
    refresh();
    refreshAudit();
}

QWidget* RemediationWorkspace::body()
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(16);
    stack->addWidget(header());
    stack->addWidget(available());
    stack->addWidget(results());
    stack->addWidget(auditBox());
    stack->addStretch(1);
    return content;
}

QWidget* RemediationWorkspace::header()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* title = new QLabel(QStringLiteral("Remediation Centre"), row);
    title->setFont(WorkspaceTheme::systemFont(26, QFont::Bold));
    titles->addWidget(title);
    targetLine_ = new SecondaryLabel(QString(), row);
    targetLine_->setObjectName(QStringLiteral("targetLine"));
    titles->addWidget(targetLine_);
    layout->addLayout(titles);
    layout->addStretch(1);

    progress_ = new QProgressBar(row);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 8);
    layout->addWidget(progress_, 0, Qt::AlignVCenter);

    previewButton_ = new QPushButton(QStringLiteral("Preview Selected"), row);
    previewButton_->setObjectName(QStringLiteral("previewButton"));
    previewButton_->setAutoDefault(false);
    connect(previewButton_, &QPushButton::clicked, this, &RemediationWorkspace::previewSelected);
    layout->addWidget(previewButton_, 0, Qt::AlignVCenter);

    // Destructive and prominent: the one red button of the page.
    executeButton_ = new QPushButton(QStringLiteral("Execute Selected…"), row);
    executeButton_->setObjectName(QStringLiteral("executeButton"));
    executeButton_->setAutoDefault(false);
    executeButton_->setStyleSheet(QStringLiteral(
        "QPushButton#executeButton { background-color: #D93A30; color: white; border: none; border-radius: 6px;"
        " padding: 6px 13px; font-weight: 600; }"
        "QPushButton#executeButton:pressed { background-color: #B02E25; }"
        "QPushButton#executeButton:disabled { background-color: rgba(217, 58, 48, 0.45);"
        " color: rgba(255, 255, 255, 0.8); }"));
    connect(executeButton_, &QPushButton::clicked, this, [this] {
        if (model_.canExecute() && !model_.working())
            model_.setConfirm(true);
    });
    layout->addWidget(executeButton_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* RemediationWorkspace::available()
{
    availableBox_ = new QGroupBox(QStringLiteral("Available Remediations"));
    auto* column = new QVBoxLayout(availableBox_);
    column->setSpacing(8);

    auto* picker = new QWidget(availableBox_);
    picker->setAccessibleName(QStringLiteral("Action Platform"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    const auto segment = [&](const QString& text) {
        auto* button = new QPushButton(text, picker);
        button->setObjectName(QStringLiteral("segment"));
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setMinimumWidth(84);
        group->addButton(button);
        segments->addWidget(button);
        return button;
    };
    macSegment_ = segment(QStringLiteral("macOS"));
    windowsSegment_ = segment(QStringLiteral("Windows"));
    segments->addStretch(1);
    segmentPicker_ = picker;
    styleSegments();
    connect(macSegment_, &QAbstractButton::clicked, this, [this] { model_.setShowingMacActions(true); });
    connect(windowsSegment_, &QAbstractButton::clicked, this, [this] { model_.setShowingMacActions(false); });
    column->addWidget(picker);

    thisMacHint_ = new SecondaryLabel(QStringLiteral("Select This Mac to run these actions."), availableBox_);
    column->addWidget(thisMacHint_);
    macTable_ = table({QStringLiteral("Action"), QStringLiteral("Category"), QStringLiteral("Risk"),
                       QStringLiteral("Reboot"), QStringLiteral("Description")},
                      {240, 76, 62, 70}, 98, availableBox_);
    macTable_->setObjectName(QStringLiteral("macTable"));
    for (const MacAction action : MacAction::allCases()) {
        QTreeWidgetItem* item = addRow(macTable_, {action.title(), QStringLiteral("Storage"), QStringLiteral("Low"),
                                                   QStringLiteral("No"), QStringLiteral("Move selected files to Trash.")});
        item->setData(0, Qt::UserRole, int(MacAction::Value(action)));
    }
    connect(macTable_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = macTable_->selectedItems();
        if (selected.isEmpty())
            model_.setMacSelection(std::nullopt);
        else
            model_.setMacSelection(MacAction(MacAction::Value(selected.first()->data(0, Qt::UserRole).toInt())));
    });
    column->addWidget(macTable_);
    column->addWidget(windowsBlock());
    return availableBox_;
}

QWidget* RemediationWorkspace::windowsBlock()
{
    windowsBlock_ = new QWidget(availableBox_);
    auto* column = new QVBoxLayout(windowsBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    agentRow_ = new QWidget(windowsBlock_);
    auto* agentLayout = new QHBoxLayout(agentRow_);
    agentLayout->setContentsMargins(0, 0, 0, 0);
    agentButton_ = new QPushButton(QStringLiteral("Run via Windows Agent…"), agentRow_);
    agentButton_->setObjectName(QStringLiteral("agentButton"));
    agentButton_->setAutoDefault(false);
    connect(agentButton_, &QPushButton::clicked, this, [this] { model_.openAgentRemediation(); });
    agentLayout->addWidget(agentButton_);
    auto* agentNote = new SecondaryLabel(
        QStringLiteral("Agent actions require approval on the Windows PC. WinRM HTTPS provides the full catalog."), agentRow_);
    agentNote->setWordWrap(true);
    agentLayout->addWidget(agentNote, 1);
    column->addWidget(agentRow_);
    connectHint_ = new SecondaryLabel(
        QStringLiteral("Connect using WinRM HTTPS or select an online Windows agent that supports remediation."),
        windowsBlock_);
    connectHint_->setObjectName(QStringLiteral("connectHint"));
    connectHint_->setWordWrap(true);
    column->addWidget(connectHint_);

    windowsTable_ = table({QStringLiteral("Action"), QStringLiteral("Category"), QStringLiteral("Risk"),
                           QStringLiteral("Reboot"), QStringLiteral("Description")},
                          {240, 110, 64, 100}, 300, windowsBlock_);
    windowsTable_->setObjectName(QStringLiteral("windowsTable"));
    connect(windowsTable_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = windowsTable_->selectedItems();
        model_.setWindowsSelection(selected.isEmpty() ? std::nullopt
                                                      : std::optional(selected.first()->data(0, Qt::UserRole).toString()));
    });
    column->addWidget(windowsTable_);
    selectedDescription_ = new SecondaryLabel(QString(), windowsBlock_);
    selectedDescription_->setWordWrap(true);
    column->addWidget(selectedDescription_);
    return windowsBlock_;
}

QWidget* RemediationWorkspace::results()
{
    auto* box = new QGroupBox(QStringLiteral("Action Preview and Result"));
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    previewLabel_ = remediationSelectableLabel(box);
    previewLabel_->setObjectName(QStringLiteral("previewText"));
    column->addWidget(previewLabel_);
    notice_ = new QLabel(box);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setObjectName(QStringLiteral("notice"));
    column->addWidget(notice_);
    issue_ = remediationSelectableLabel(box);
    issue_->setObjectName(QStringLiteral("issue"));
    setOrange(issue_, true);
    column->addWidget(issue_);
    filesGrid_ = new DiagnosticResultGrid(DiagnosticTable{{QStringLiteral("File"), QStringLiteral("Size")}, {}},
                                          DiagnosticResultGrid::defaultEmptyMessage(), false, box);
    filesGrid_->setObjectName(QStringLiteral("filesGrid"));
    column->addWidget(filesGrid_);
    return box;
}

QWidget* RemediationWorkspace::auditBox()
{
    auto* box = new QGroupBox(QStringLiteral("Session Audit Trail"));
    auto* column = new QVBoxLayout(box);
    auditEmpty_ = new SecondaryLabel(QStringLiteral("Completed actions appear here."), box);
    auditEmpty_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(auditEmpty_);
    auditGrid_ = new DiagnosticResultGrid(
        DiagnosticTable{{QStringLiteral("Time"), QStringLiteral("Target"), QStringLiteral("Action"),
                         QStringLiteral("Result"), QStringLiteral("Running / Credential"), QStringLiteral("Detail")},
                        {}},
        DiagnosticResultGrid::defaultEmptyMessage(), false, box);
    auditGrid_->setObjectName(QStringLiteral("auditGrid"));
    column->addWidget(auditGrid_);
    return box;
}

void RemediationWorkspace::styleSegments()
{
    // The chosen segment in the accent colour, the other on the card; both
    // follow the scheme the page is drawn in.
    const QColor accent = WorkspaceTheme::accent().resolve(this);
    const QColor card = WorkspaceTheme::card().resolve(this);
    const QColor border = WorkspaceTheme::border().resolve(this);
    const QColor text = WorkspaceTheme::primaryText(WorkspaceTheme::schemeOf(this));
    segmentPicker_->setStyleSheet(
        QStringLiteral("QPushButton#segment { background-color: %1; color: %2; border: 1px solid %3; padding: 4px 14px; }"
                       "QPushButton#segment:checked { background-color: %4; color: %1; border-color: %4; }")
            .arg(card.name(), text.name(), border.name(), accent.name()));
}

void RemediationWorkspace::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && auditGrid_) {
        styleSegments();
        // The notice's secondary colour is set on the label itself.
        refresh();
    }
}

void RemediationWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        model_.shown();
}

void RemediationWorkspace::previewSelected()
{
    if (!model_.canPreview() || model_.working())
        return;
    const std::optional<RemediationWorkspaceModel::MacPanel> panel = model_.previewSelected();
    if (!panel)
        return;
    QPointer<RemediationWorkspace> self(this);
    chooser_->chooseFiles(this, panel->directory, [self, panel = *panel](std::optional<QList<QUrl>> files) {
        if (self)
            self->model_.chosen(panel, files);
    });
}

void RemediationWorkspace::fillCatalog()
{
    const QSignalBlocker blocker(windowsTable_);
    windowsTable_->clear();
    for (const WindowsRemediationAction& action : model_.catalog()) {
        QTreeWidgetItem* item =
            addRow(windowsTable_, {action.name, action.category, action.risk, action.reboot, action.description});
        item->setData(0, Qt::UserRole, action.id);
        item->setToolTip(4, plainToolTip(action.description));
    }
    shownCatalog_ = model_.catalog().size();
}

void RemediationWorkspace::refresh()
{
    const bool working = model_.working();
    const bool showingMac = model_.showingMacActions();
    LocalWorkspaceModel* workspace = model_.workspace();

    targetLine_->setText(QStringLiteral("Target: ") + model_.targetLabel());
    progress_->setVisible(working);
    previewButton_->setEnabled(model_.canPreview() && !working);
    executeButton_->setEnabled(model_.canExecute() && !working);
    availableBox_->setEnabled(!working);

    macSegment_->setChecked(showingMac);
    windowsSegment_->setChecked(!showingMac);
    thisMacHint_->setVisible(showingMac && !(workspace && workspace->canRemediateThisMac()));
    macTable_->setVisible(showingMac);
    windowsBlock_->setVisible(!showingMac);

    {
        const QSignalBlocker blocker(macTable_);
        for (int row = 0; row < macTable_->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = macTable_->topLevelItem(row);
            const bool selected = model_.macSelection()
                && int(MacAction::Value(*model_.macSelection())) == item->data(0, Qt::UserRole).toInt();
            item->setSelected(selected);
        }
    }

    if (shownCatalog_ != model_.catalog().size())
        fillCatalog();
    {
        const QSignalBlocker blocker(windowsTable_);
        for (int row = 0; row < windowsTable_->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = windowsTable_->topLevelItem(row);
            item->setSelected(model_.windowsSelection() == item->data(0, Qt::UserRole).toString());
        }
    }
    const bool connected = model_.hasConnection();
    const bool agent = model_.agentDevice().has_value();
    agentRow_->setVisible(!connected && agent);
    connectHint_->setVisible(!connected && !agent);
    const std::optional<WindowsRemediationAction> action = model_.selectedAction();
    selectedDescription_->setVisible(action.has_value());
    selectedDescription_->setText(action ? action->description : QString());

    previewLabel_->setText(model_.previewText().value_or(QStringLiteral("Select an action and choose Preview Selected.")));
    bool orange = false;
    const QString notice = model_.notice(&orange);
    notice_->setText(notice);
    notice_->setVisible(!notice.isEmpty());
    setOrange(notice_, orange);
    issue_->setText(model_.issue().value_or(QString()));
    issue_->setVisible(model_.issue().has_value());

    const QList<Candidate>& candidates = model_.candidates();
    filesGrid_->setVisible(!candidates.isEmpty());
    if (!candidates.isEmpty() || !filesGrid_->table().rows.isEmpty()) {
        DiagnosticTable files{{QStringLiteral("File"), QStringLiteral("Size")}, {}};
        for (const Candidate& candidate : candidates)
            files.rows.append({candidate.name(), format::byteCount(candidate.size, format::ByteCountStyle::file)});
        filesGrid_->setTable(files);
    }

    if (model_.confirm() && !confirmation_)
        showConfirmation();
    else if (!model_.confirm() && confirmation_)
        confirmation_->close();
    if (model_.agentRemediation() && !agentSheet_)
        showAgentSheet();
}

void RemediationWorkspace::refreshAudit()
{
    const RemediationAuditTrail* trail = model_.audit();
    const bool empty = !trail || trail->isEmpty();
    auditEmpty_->setVisible(empty);
    auditGrid_->setVisible(!empty);
    DiagnosticTable rows = auditGrid_->table();
    rows.rows.clear();
    if (trail)
        for (const RemediationAudit& entry : trail->entries())
            rows.rows.append({auditTime(entry.time), entry.target, entry.action, entry.result, entry.identity, entry.detail});
    auditGrid_->setTable(rows);
}

void RemediationWorkspace::showConfirmation()
{
    auto* dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("confirmRemediation"));
    dialog->setIcon(QMessageBox::Warning);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setWindowTitle(model_.confirmationTitle());
    dialog->setText(model_.confirmationTitle());
    dialog->setInformativeText(model_.confirmationMessage());
    QPushButton* run = dialog->addButton(model_.confirmationButton(), QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return never runs a destructive action.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, run](QAbstractButton* button) {
        if (button == run)
            model_.execute();
        model_.setConfirm(false);
    });
    connect(dialog, &QDialog::finished, this, [this] { model_.setConfirm(false); });
    confirmation_ = dialog;
    dialog->open();
}

void RemediationWorkspace::showAgentSheet()
{
    const FleetDevice device = *model_.agentRemediation();
    auto* sheet = new AgentRemediationRequest(model_.console(), device, model_.agentActions(),
                                              model_.agentRecord(device), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] { model_.setAgentRemediation(std::nullopt); });
    agentSheet_ = sheet;
    sheet->open();
}

} // namespace ov
