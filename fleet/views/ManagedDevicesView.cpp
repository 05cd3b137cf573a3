#include "fleet/views/ManagedDevicesView.h"

#include "console/ConsoleModel.h"
#include "diagnostics/views/RoundedPanel.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceSegmentedControl.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "fleet/views/AgentDeployment.h"
#include "fleet/views/AgentUpdateRequest.h"
#include "fleet/views/AgentVersionDelegate.h"
#include "fleet/views/DevicePanelView.h"
#include "fleet/views/DeviceTableModel.h"
#include "fleet/views/FleetLabels.h"
#include "fleet/views/SupportWindowSeam.h"
#include "fleet/views/WorkView.h"
#include "diagnostics/views/SecondaryLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace ov {

namespace {

// The error bar: its own material behind the error line.
class ErrorBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), WorkspaceTheme::alternate().resolve(this));
        painter.setPen(WorkspaceTheme::border().resolve(this));
        painter.drawLine(rect().topLeft(), rect().topRight());
    }
};

} // namespace

ManagedDevicesView::ManagedDevicesView(ConsoleModel& model, std::optional<Identifier> preferredDevice,
                                       bool openDeployment, ManagedDevicesModel::SelectProbeTarget selectProbeTarget,
                                       QWidget* parent, const Clock& clock, Sheets sheets)
    : QWidget(parent),
      model_(model),
      state_(model, preferredDevice, openDeployment, std::move(selectProbeTarget), clock),
      sheets_(std::move(sheets))
{
    setObjectName(QStringLiteral("ManagedDevicesView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(signedOutView());
    pages_->addWidget(signedInView());
    root->addWidget(pages_, 1);
    root->addWidget(errorBar());

    connect(&model_, &ConsoleModel::accountChanged, this, &ManagedDevicesView::updateAccount);
    connect(&model_, &ConsoleModel::devicesChanged, this, &ManagedDevicesView::updateDevices);
    connect(&model_, &ConsoleModel::authCodeChanged, this, &ManagedDevicesView::updateSignIn);
    connect(&model_, &ConsoleModel::signingInChanged, this, &ManagedDevicesView::updateSignIn);
    connect(&model_, &ConsoleModel::refreshingChanged, this, [this] { refresh_->setEnabled(!model_.refreshing()); });
    connect(&model_, &ConsoleModel::errorChanged, this, &ManagedDevicesView::updateError);
    connect(&state_, &ManagedDevicesModel::stateChanged, this, &ManagedDevicesView::updateState);
    connect(&state_, &ManagedDevicesModel::filtersChanged, this, &ManagedDevicesView::updateTable);
    connect(&state_, &ManagedDevicesModel::sheetsChanged, this, &ManagedDevicesView::updateSheets);

    updateAccount();
    updateSignIn();
    updateDevices();
    updateError();
}

ManagedDevicesView::~ManagedDevicesView()
{
    if (sheet_) {
        sheet_->disconnect(this);
        delete sheet_;
    }
}

QWidget* ManagedDevicesView::signedOutView()
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->addStretch();
    auto* symbol = symbolLabel(QStringLiteral("display"), 40, WorkspaceTheme::accent().resolve(this), view);
    symbol->setAccessibleName(QString());
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* product = plainLabel(QStringLiteral("Orvane"), view);
    product->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title, QFont::DemiBold));
    column->addWidget(product, 0, Qt::AlignHCenter);
    codeCaption_ = plainLabel(QStringLiteral("Approve this code in Tessary."), view);
    column->addWidget(codeCaption_, 0, Qt::AlignHCenter);
    code_ = plainLabel(QString(), view);
    code_->setObjectName(QStringLiteral("authCode"));
    code_->setFont(monospacedFont(WorkspaceTheme::pointSize(WorkspaceTheme::TextStyle::title2)));
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(code_, 0, Qt::AlignHCenter);
    signInProgress_ = new QProgressBar(view);
    signInProgress_->setRange(0, 0);
    signInProgress_->setTextVisible(false);
    signInProgress_->setFixedSize(120, 6);
    column->addWidget(signInProgress_, 0, Qt::AlignHCenter);
    cancelSignIn_ = new QPushButton(QStringLiteral("Cancel Sign-In"), view);
    connect(cancelSignIn_, &QPushButton::clicked, this, [this] { state_.cancelSignIn(); });
    column->addWidget(cancelSignIn_, 0, Qt::AlignHCenter);
    signIn_ = new WorkspacePrimaryButton(QStringLiteral("Sign In with Tessary"), view);
    connect(signIn_, &QPushButton::clicked, this, [this] { state_.signIn(); });
    column->addWidget(signIn_, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

QWidget* ManagedDevicesView::signedInView()
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = plainLabel(QStringLiteral("Managed Devices"), view);
    title->setFont(WorkspaceTheme::systemFont(26, QFont::Bold));
    titles->addWidget(title);
    accountLine_ = new SecondaryLabel(QString(), view);
    accountLine_->setWordWrap(false);
    accountLine_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    titles->addWidget(accountLine_);
    header->addLayout(titles);
    header->addStretch();
    refresh_ = new QPushButton(QStringLiteral("Refresh"), view);
    connect(refresh_, &QPushButton::clicked, this, [this] { state_.refresh(); });
    header->addWidget(refresh_);
    signOut_ = new QPushButton(QStringLiteral("Sign Out"), view);
    connect(signOut_, &QPushButton::clicked, this, [this] { state_.signOut(); });
    header->addWidget(signOut_);
    column->addLayout(header);

    QStringList tabLabels;
    for (const FleetTab tab : allFleetTabs)
        tabLabels.append(label(tab));
    tabs_ = new WorkspaceSegmentedControl(QStringLiteral("Workspace"), tabLabels, view);
    connect(tabs_, &WorkspaceSegmentedControl::chosen, this, [this](const QString& item) {
        for (const FleetTab tab : allFleetTabs)
            if (label(tab) == item)
                state_.setTab(tab);
    });
    column->addWidget(tabs_, 0, Qt::AlignLeft);

    tabPages_ = new QStackedWidget(view);
    tabPages_->addWidget(deviceList());
    deploymentHost_ = new QWidget(view);
    auto* deploymentLayout = new QVBoxLayout(deploymentHost_);
    deploymentLayout->setContentsMargins(0, 0, 0, 0);
    tabPages_->addWidget(deploymentHost_);
    column->addWidget(tabPages_, 1);
    return view;
}

QWidget* ManagedDevicesView::deviceList()
{
    auto* list = new QWidget(this);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    headline_ = plainLabel(QString(), list);
    headline_->setObjectName(QStringLiteral("headline"));
    headline_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::headline, QFont::DemiBold));
    column->addWidget(headline_);

    auto* filters = new QHBoxLayout;
    search_ = new QLineEdit(list);
    search_->setPlaceholderText(QStringLiteral("Search device, client or user"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setSearch(text); });
    filters->addWidget(search_, 1);
    filter_ = new QComboBox(list);
    filter_->setAccessibleName(QStringLiteral("View"));
    for (const FleetFilter f : allFleetFilters)
        filter_->addItem(label(f));
    filter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(filter_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(allFleetFilters.size()))
            state_.setFilter(allFleetFilters[index]);
    });
    filters->addWidget(filter_);
    stateFilter_ = new QComboBox(list);
    stateFilter_->setAccessibleName(QStringLiteral("Status"));
    stateFilter_->addItems(DeviceFilters::stateTexts());
    stateFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(stateFilter_, &QComboBox::activated, this,
            [this](int index) { state_.setConnectionState(stateFilter_->itemText(index)); });
    filters->addWidget(stateFilter_);
    clientFilter_ = new QComboBox(list);
    clientFilter_->setAccessibleName(QStringLiteral("Client"));
    clientFilter_->setMaximumWidth(135);
    connect(clientFilter_, &QComboBox::activated, this,
            [this](int index) { state_.setClientFilter(clientFilter_->itemData(index).toString()); });
    filters->addWidget(clientFilter_);
    column->addLayout(filters);

    auto* toggles = new QHBoxLayout;
    autoRefresh_ = new QCheckBox(QStringLiteral("Refresh every 30 seconds"), list);
    autoRefresh_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    connect(autoRefresh_, &QCheckBox::toggled, this, [this](bool on) { state_.setAutoRefresh(on); });
    toggles->addWidget(autoRefresh_);
    toggles->addStretch();
    batchUpdate_ = new QPushButton(QStringLiteral("Batch Agent Update…"), list);
    batchUpdate_->setToolTip(QStringLiteral("Review eligible agents in the current filtered list."));
    connect(batchUpdate_, &QPushButton::clicked, this, [this] { state_.requestBatchUpdate(); });
    toggles->addWidget(batchUpdate_);
    column->addLayout(toggles);

    auto* split = new QSplitter(Qt::Horizontal, list);
    split->setChildrenCollapsible(false);
    auto* tableHost = new QWidget(split);
    auto* grid = new QGridLayout(tableHost);
    grid->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableView(tableHost);
    rows_ = new DeviceTableModel(table_);
    table_->setModel(rows_);
    table_->setItemDelegateForColumn(int(DeviceColumn::agentVersion), new AgentVersionDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSortingEnabled(false);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Fixed row heights and column widths: only the rows in view are ever measured.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(24);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    int smallest = 1000;
    for (const DeviceColumnInfo& info : deviceColumns())
        smallest = std::min(smallest, info.minimumWidth);
    header->setMinimumSectionSize(smallest);
    for (int c = 0; c < deviceColumnCount; ++c)
        header->resizeSection(c, deviceColumns()[c].idealWidth);
    header->setStretchLastSection(false);
    table_->setMinimumSize(325, 180);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ManagedDevicesView::tableSelectionChanged);
    grid->addWidget(table_, 0, 0);
    overlay_ = new SecondaryLabel(QString(), tableHost);
    overlay_->setObjectName(QStringLiteral("tableOverlay"));
    overlay_->setAlignment(Qt::AlignCenter);
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(overlay_, 0, 0, Qt::AlignCenter);
    split->addWidget(tableHost);
    split->addWidget(detailPane());
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({540, 330});
    column->addWidget(split, 1);
    return list;
}

QWidget* ManagedDevicesView::detailPane()
{
    auto* pane = new RoundedPanel(WorkspaceTheme::card(), 7, this);
    pane->setMinimumWidth(245);
    pane->setMaximumWidth(520);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    detail_ = new QStackedWidget(pane);

    emptyDetail_ = new QWidget(detail_);
    emptyDetail_->setObjectName(QStringLiteral("emptyDetail"));
    auto* empty = new QVBoxLayout(emptyDetail_);
    empty->setSpacing(8);
    empty->addStretch();
    empty->addWidget(symbolLabel(QStringLiteral("desktopcomputer"), 40, WorkspaceTheme::secondaryText(this),
                                 emptyDetail_),
                     0, Qt::AlignHCenter);
    auto* emptyTitle = plainLabel(QStringLiteral("Select a device"), emptyDetail_);
    emptyTitle->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title3, QFont::DemiBold));
    empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto* description = new SecondaryLabel(QStringLiteral("Its details and support actions appear here."),
                                           emptyDetail_);
    description->setAlignment(Qt::AlignCenter);
    empty->addWidget(description);
    empty->addStretch();
    detail_->addWidget(emptyDetail_);

    panelScroll_ = new QScrollArea(detail_);
    panelScroll_->setWidgetResizable(true);
    panelScroll_->setFrameShape(QFrame::NoFrame);
    panelScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    panelScroll_->viewport()->setAutoFillBackground(false);
    detail_->addWidget(panelScroll_);
    layout->addWidget(detail_);
    return pane;
}

QWidget* ManagedDevicesView::errorBar()
{
    errorBar_ = new ErrorBar(this);
    errorBar_->setObjectName(QStringLiteral("errorBar"));
    auto* row = new QHBoxLayout(errorBar_);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(6);
    row->addWidget(
        symbolLabel(QStringLiteral("exclamationmark.circle"), 14, WorkspaceTheme::primaryText(WorkspaceTheme::schemeOf(this)), errorBar_));
    errorText_ = plainLabel(QString(), errorBar_);
    errorText_->setWordWrap(true);
    row->addWidget(errorText_, 1);
    return errorBar_;
}

DevicePanelView* ManagedDevicesView::deviceDetail(const FleetDevice& device, const Operator& account)
{
    DevicePanelView::Actions actions;
    actions.useAsProbeTarget = [this](const FleetDevice& d) { state_.selectProbeTarget(d); };
    actions.runDiagnostics = [this](const FleetDevice& d) { state_.requestWork(d, false); };
    actions.requestSupport = [this](const FleetDevice& d) { state_.requestWork(d, true); };
    actions.requestAgentUpdate = [this](const FleetDevice& d) { state_.requestAgentUpdate(d); };
    return new DevicePanelView(device, account, std::move(actions));
}

void ManagedDevicesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        state_.setShown(true);
}

void ManagedDevicesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        state_.setShown(false);
}

void ManagedDevicesView::updateAccount()
{
    const std::optional<Operator>& account = model_.account();
    pages_->setCurrentIndex(account ? 1 : 0);
    if (account) {
        accountLine_->setText(account->displayName + QStringLiteral(" · ") + account->companyName
                              + QStringLiteral(" · ") + account->role);
    }
    updateState();
}

void ManagedDevicesView::updateSignIn()
{
    const bool hasCode = model_.authCode().has_value();
    codeCaption_->setVisible(hasCode);
    code_->setVisible(hasCode);
    code_->setText(model_.authCode().value_or(QString()));
    const bool signingIn = model_.signingIn();
    signInProgress_->setVisible(signingIn);
    cancelSignIn_->setVisible(signingIn);
    signIn_->setVisible(!signingIn);
}

void ManagedDevicesView::updateDevices()
{
    const QList<FleetDevice>& devices = model_.devices();
    headline_->setText(fleetHeadline(devices));
    clientFilter_->clear();
    clientFilter_->addItem(QStringLiteral("All clients"), QString());
    for (const QString& name : clientNames(devices))
        clientFilter_->addItem(name, name);
    updateState();
    updateTable();
}

void ManagedDevicesView::updateState()
{
    refresh_->setEnabled(!model_.refreshing());
    const int tabIndex = state_.tab() == FleetTab::devices ? 0 : 1;
    tabs_->setCurrent(label(state_.tab()));
    tabPages_->setCurrentIndex(tabIndex);
    if (search_->text() != state_.search())
        search_->setText(state_.search());
    filter_->setCurrentIndex(int(std::find(allFleetFilters.begin(), allFleetFilters.end(), state_.filter())
                                 - allFleetFilters.begin()));
    stateFilter_->setCurrentIndex(stateFilter_->findText(state_.connectionState()));
    // A client that is gone stays chosen; the picker then shows none.
    clientFilter_->setCurrentIndex(clientFilter_->findData(state_.clientFilter()));
    if (autoRefresh_->isChecked() != state_.autoRefresh()) {
        const QSignalBlocker block(autoRefresh_);
        autoRefresh_->setChecked(state_.autoRefresh());
    }
    batchUpdate_->setVisible(state_.canManage());

    updateDeployment(tabIndex == 1);
    updateDetail();
}

void ManagedDevicesView::updateDeployment(bool shown)
{
    // Made when the tab is first shown in a session, and made again when the
    // operator's right to manage changes; a sign-out drops it.
    const bool signedIn = model_.account().has_value();
    const bool canManage = state_.canManage();
    if (deployment_ && (!signedIn || deploymentCanManage_ != canManage)) {
        delete deployment_;
        deployment_ = nullptr;
    }
    if (!signedIn)
        return;
    if (deployment_) {
        deployment_->setSelected(state_.selectedDevice());
        return;
    }
    if (!shown)
        return;
    deployment_ = sheets_.deploymentServices
        ? new AgentDeployment(model_, state_.selectedDevice(), canManage, *sheets_.deploymentServices, deploymentHost_)
        : new AgentDeployment(model_, state_.selectedDevice(), canManage, deploymentHost_);
    deploymentCanManage_ = canManage;
    deploymentHost_->layout()->addWidget(deployment_);
}

void ManagedDevicesView::updateTable()
{
    const QList<FleetDevice>& devices = model_.devices();
    QList<qsizetype> visible = state_.visibleIndices();
    const bool empty = visible.isEmpty();
    rows_->setRows(devices, std::move(visible));
    overlay_->setText(devices.isEmpty() ? QStringLiteral("No managed devices")
                                        : QStringLiteral("No devices match the filters"));
    overlay_->setVisible(empty);
    batchUpdate_->setEnabled(!batchUpdateCandidates(state_.visibleDevices()).isEmpty());
    updateDetail();
}

void ManagedDevicesView::updateDetail()
{
    // The table shows the selection where the device is visible; a hidden
    // device keeps its selection without a row.
    const int row = state_.selection() ? rows_->rowOf(*state_.selection()) : -1;
    {
        syncingSelection_ = true;
        if (row < 0)
            table_->clearSelection();
        else if (!table_->selectionModel()->isRowSelected(row, {}))
            table_->selectRow(row);
        syncingSelection_ = false;
    }
    const std::optional<FleetDevice> device = row >= 0 ? std::optional(rows_->device(row)) : std::nullopt;
    if (!device || !model_.account()) {
        detail_->setCurrentWidget(emptyDetail_);
        delete panelScroll_->takeWidget();
        return;
    }
    delete panelScroll_->takeWidget();
    DevicePanelView* panel = deviceDetail(*device, *model_.account());
    panel->setObjectName(QStringLiteral("devicePanel"));
    panelScroll_->setWidget(panel);
    detail_->setCurrentWidget(panelScroll_);
}

void ManagedDevicesView::tableSelectionChanged()
{
    if (syncingSelection_)
        return;
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        state_.setSelection(std::nullopt);
    else
        state_.setSelection(rows_->device(selected.first().row()).id);
}

void ManagedDevicesView::updateSheets()
{
    std::optional<QUuid> item;
    if (state_.work())
        item = state_.work()->id;
    else if (state_.updateTarget())
        item = state_.updateTarget()->id;
    if (sheet_ && sheetItem_ != item) {
        QDialog* old = sheet_;
        sheet_ = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    sheetItem_ = item;
    if (!item || sheet_)
        return;
    QDialog* sheet = nullptr;
    if (state_.work()) {
        if (sheets_.work) {
            sheet = sheets_.work(*state_.work(), model_, this);
        } else {
            WorkModel::MakeSupportWindow support =
                sheets_.supportWindow ? sheets_.supportWindow : WorkModel::MakeSupportWindow(makeSupportSessionWindow);
            sheet = new WorkView(*state_.work(), model_, std::move(support), this,
                                 sheets_.diagnosticsClock ? *sheets_.diagnosticsClock : Clock::continuous());
        }
    } else {
        sheet = sheets_.update ? sheets_.update(*state_.updateTarget(), model_, this)
                               : new AgentUpdateRequest(model_, state_.updateTarget()->devices, this);
    }
    sheet_ = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, id = *item] {
        if (sheetItem_ != id)
            return;
        if (sheet_)
            sheet_->deleteLater();
        sheet_ = nullptr;
        sheetItem_.reset();
        if (state_.work() && state_.work()->id == id)
            state_.setWork(std::nullopt);
        if (state_.updateTarget() && state_.updateTarget()->id == id)
            state_.setUpdateTarget(std::nullopt);
    });
    sheet->open();
}

void ManagedDevicesView::updateError()
{
    const std::optional<QString>& error = model_.error();
    errorText_->setText(error.value_or(QString()));
    errorBar_->setVisible(error.has_value());
}

} // namespace ov
