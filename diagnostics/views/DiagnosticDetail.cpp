/*
 * Shows one diagnostic page: a header card with status and actions, a failure line, the overview
 * on the dashboard, and the result cards. build() makes the fixed widgets for the current page and
 * setPage() runs it again; refresh() then brings texts and results up to date on each change
 * signal of the model. refreshResults() is the one place that replaces the results, and it does so
 * only when a snapshot of their inputs differs from the last one shown. The filter, the service
 * picker and the model all lead there.
 */
#include "diagnostics/views/DiagnosticDetail.h"

#include "diagnostics/views/AdaptiveGridLayout.h"
#include "diagnostics/views/DashboardOverview.h"
#include "diagnostics/views/DiagnosticCard.h"
#include "diagnostics/views/DiagnosticPageRules.h"
#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/DiagnosticTiles.h"
#include "diagnostics/views/OrangeLabel.h"
#include "diagnostics/views/ProgressRow.h"
#include "diagnostics/views/RoundedPanel.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceDivider.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

using namespace Qt::StringLiterals;
namespace Rules = DiagnosticPageRules;
using WorkspaceTheme::TextStyle;

namespace {

// A label whose colour and symbol follow the scheme.
class SymbolLabel : public QLabel {
public:
    SymbolLabel(QString symbol, int size, std::function<QColor(const QWidget*)> color, QWidget* parent)
        : QLabel(parent), symbol_(std::move(symbol)), size_(size), color_(std::move(color))
    {
        apply();
    }
    void setSymbol(const QString& symbol)
    {
        symbol_ = symbol;
        apply();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            apply();
    }

private:
    // The colour is asked from the parent, so a parent has to be given. It is asked anew on each
    // call, which is why a function is stored and not a colour.
    void apply() { setPixmap(WorkspaceSymbol::pixmap(symbol_, size_, color_(parentWidget()), devicePixelRatioF())); }
    QString symbol_;
    int size_;
    std::function<QColor(const QWidget*)> color_;
};

QColor orange(const QWidget* widget)
{
    return OrangeLabel::color(widget);
}

QColor secondary(const QWidget* widget)
{
    return WorkspaceTheme::secondaryText(widget);
}

// The header card: card colour, radius 7, border inside.
class HeaderCard : public QWidget {
public:
    explicit HeaderCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { RoundedPanel::paint(this, WorkspaceTheme::card(), 7); }
};

// Zero margins keep nested stacks aligned with the page's own margin.
QVBoxLayout* stackOf(QWidget* widget, int spacing)
{
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

} // namespace

// The members are set before build(), whose refresh reads the search, the service state and the
// target revision. Taking the model's revision here keeps that first refresh from seeing a change
// of target. The model and the clock are held by reference and must outlive this widget.
DiagnosticDetail::DiagnosticDetail(DiagnosticPage page, LocalWorkspaceModel& model, DiagnosticPreview layout,
                                   QString targetLabel, ScanOptions options,
                                   std::optional<QList<DiagnosticPage>> dashboardPages, Run run, Open open,
                                   OpenManaged openManaged, const Clock& clock, QWidget* parent)
    : QScrollArea(parent), page_(page), model_(model), layout_(layout), targetLabel_(std::move(targetLabel)),
      options_(std::move(options)), dashboardPages_(std::move(dashboardPages)), run_(std::move(run)),
      open_(std::move(open)), openManaged_(std::move(openManaged)), clock_(clock),
      serviceState_(Rules::serviceStates().first()), revision_(model.targetRevision())
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    build();
    connect(&model_, &LocalWorkspaceModel::changed, this, &DiagnosticDetail::refresh);
}

DiagnosticDetail::~DiagnosticDetail() = default;

void DiagnosticDetail::build()
{
    // Forgets the last snapshot so that the refresh at the end builds results for the new page.
    // The snapshot does not hold the page, so two pages with equal inputs would otherwise look
    // unchanged.
    shown_.reset();
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(margin, margin, margin, margin);
    column_->setSpacing(spacing);
    column_->addWidget(buildHeader());

    failureRow_ = new QWidget(content_);
    auto* failureLine = new QHBoxLayout(failureRow_);
    failureLine->setContentsMargins(0, 0, 0, 0);
    failureLine->setSpacing(6);
    failureIcon_ = new SymbolLabel(u"exclamationmark.circle"_s, 13, orange, failureRow_);
    failure_ = new OrangeLabel(failureRow_);
    failureLine->addWidget(failureIcon_, 0, Qt::AlignTop);
    failureLine->addWidget(failure_, 1);
    column_->addWidget(failureRow_);

    // Stays null on other pages. The overview listens to the model itself, so refresh() has no
    // need to update it.
    overview_ = nullptr;
    if (page_ == DiagnosticPage::dashboard) {
        overview_ = new DashboardOverview(model_, windows(), targetLabel_, dashboardPages_, open_, clock_, content_);
        column_->addWidget(overview_);
    }
    column_->addStretch(1);
    setWidget(content_);
    content_->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    // The header was built with empty status, subtitle and failure texts; this fills them and adds
    // the results.
    refresh();
}

QWidget* DiagnosticDetail::buildHeader()
{
    auto* header = new HeaderCard(content_);
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(7);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    targetIcon_ = new SymbolLabel(layout_ == DiagnosticPreview::localMac ? u"laptopcomputer"_s : u"desktopcomputer"_s,
                                  13, secondary, header);
    target_ = new SecondaryLabel(targetLabel_, header);
    target_->setWordWrap(false);
    target_->setFont(WorkspaceTheme::systemFont(12, QFont::DemiBold));
    status_ = new SecondaryLabel(QString(), header);
    status_->setWordWrap(false);
    status_->setFont(WorkspaceTheme::systemFont(TextStyle::caption));
    top->addWidget(targetIcon_, 0, Qt::AlignTop);
    top->addWidget(target_, 0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(status_, 0, Qt::AlignTop);
    rows->addLayout(top);
    rows->addWidget(new WorkspaceDivider(header));

    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    title_ = new QLabel(page_.title(windows()), header);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WorkspaceTheme::systemFont(26, QFont::Bold));
    subtitle_ = new SecondaryLabel(QString(), header);
    subtitle_->setFont(WorkspaceTheme::systemFont(TextStyle::callout));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    main->addLayout(titles, 1);
    main->addSpacing(12);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // One of the two is created below and the other stays null: the managed-device button on the
    // dashboard, the filter field elsewhere. refreshHeader() relies on the same split by page.
    filter_ = nullptr;
    managed_ = nullptr;
    if (page_ == DiagnosticPage::dashboard) {
        managed_ = new QPushButton(header);
        connect(managed_, &QPushButton::clicked, this, [this] {
            if (openManaged_)
                openManaged_();
        });
        actions->addWidget(managed_);
        action_ = new WorkspacePrimaryButton(u"Run All Diagnostics"_s, header);
        connect(action_, &QPushButton::clicked, this, [this] {
            // The pages are worked out at click time, so they match the model's state then and not
            // the state when the header was built.
            if (run_)
                run_(Rules::collectablePages(model_.state()));
        });
    } else {
        filter_ = new QLineEdit(header);
        filter_->setPlaceholderText(u"Filter results"_s);
        filter_->setClearButtonEnabled(true);
        filter_->setMaximumWidth(filterWidth);
        filter_->setMinimumWidth(filterWidth);
        // textEdited is not emitted by setText() or clear(), so changes made by code do not come
        // back through setSearch().
        connect(filter_, &QLineEdit::textEdited, this, &DiagnosticDetail::setSearch);
        actions->addWidget(filter_);
        action_ = new WorkspacePrimaryButton(page_.action(windows()), header);
        connect(action_, &QPushButton::clicked, this, [this] {
            if (run_)
                run_({page_});
        });
    }
    actions->addWidget(action_);
    main->addLayout(actions);
    main->setAlignment(actions, Qt::AlignVCenter);
    rows->addLayout(main);
    return header;
}

void DiagnosticDetail::setPage(DiagnosticPage page)
{
    if (page == page_)
        return;
    page_ = page;
    // Filter and service choice belong to one page and start afresh on the next. They are reset
    // before build(), which already uses them.
    search_.clear();
    serviceState_ = Rules::serviceStates().first();
    build();
}

void DiagnosticDetail::setSearch(const QString& search)
{
    if (search == search_)
        return;
    search_ = search;
    // Written only when the caller was not the field itself; setText() would move the cursor to
    // the end while the user types.
    if (filter_ && filter_->text() != search)
        filter_->setText(search);
    refreshResults();
}

void DiagnosticDetail::setServiceState(const QString& state)
{
    if (state == serviceState_)
        return;
    // Stored first, because refreshResults() makes a new picker and selects this value in it.
    serviceState_ = state;
    refreshResults();
}

bool DiagnosticDetail::pending() const
{
    // Pending means that the page has no reading, whether or not a scan is running.
    return !model_.readings().contains(page_);
}

std::optional<DiagnosticBlock> DiagnosticDetail::filtered(const DiagnosticBlock& block) const
{
    return Rules::filtered(block, search_);
}

QList<DiagnosticBlock> DiagnosticDetail::shownBlocks() const
{
    const auto reading = model_.readings().constFind(page_);
    // Without a reading the preview blocks are returned unfiltered.
    if (reading == model_.readings().cend())
        return layout_.blocks(page_, options_);
    return Rules::filteredBlocks(reading->blocks, search_);
}

QString DiagnosticDetail::emptyMessage() const
{
    return pending() ? DiagnosticPreview::pending() : DiagnosticResultGrid::defaultEmptyMessage();
}

DiagnosticCard* DiagnosticDetail::card(const DiagnosticBlock& block) const
{
    // The card has no parent yet; the layout it is added to adopts it.
    return new DiagnosticCard(block, emptyMessage(), pending());
}

QWidget* DiagnosticDetail::pairedCards(const QList<DiagnosticBlock>& blocks, int minimum) const
{
    auto* host = new QWidget;
    // Passing the host installs the layout on it. Two cards share a row once the host is at least
    // 2 * minimum + 9 wide, and stand one above the other below that.
    auto* grid = new AdaptiveGridLayout(minimum, 9, host);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const DiagnosticBlock& block : blocks)
        grid->addWidget(card(block));
    return host;
}

void DiagnosticDetail::addCards(QVBoxLayout* into, const QList<DiagnosticBlock>& blocks)
{
    for (const DiagnosticBlock& block : blocks)
        into->addWidget(card(block));
}

// Puts the blocks with the given titles side by side, in the order of the blocks and not of the
// titles. With no match nothing is added, so no empty row appears.
void DiagnosticDetail::addPairs(QVBoxLayout* into, const QList<DiagnosticBlock>& blocks, const QSet<QString>& titles)
{
    QList<DiagnosticBlock> pair;
    for (const DiagnosticBlock& block : blocks) {
        if (titles.contains(block.title))
            pair.append(block);
    }
    if (!pair.isEmpty())
        into->addWidget(pairedCards(pair));
}

QWidget* DiagnosticDetail::servicesGroup(const DiagnosticBlock& block)
{
    auto* group = new QGroupBox(u"Current Services"_s);
    auto* stack = new QVBoxLayout(group);
    stack->setSpacing(8);
    auto* pickerRow = new QHBoxLayout;
    auto* show = new QLabel(u"Show"_s, group);
    show->setTextFormat(Qt::PlainText);
    servicePicker_ = new QComboBox(group);
    servicePicker_->addItems(Rules::serviceStates());
    servicePicker_->setCurrentText(serviceState_);
    servicePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Connected after the current text is set. Filling the box selects its first entry, and with
    // the signal connected that would overwrite a different stored choice and start another
    // rebuild.
    connect(servicePicker_, &QComboBox::currentTextChanged, this, &DiagnosticDetail::setServiceState);
    pickerRow->addWidget(show);
    pickerRow->addWidget(servicePicker_);
    pickerRow->addStretch(1);
    stack->addLayout(pickerRow);
    if (block.issue)
        stack->addWidget(new SecondaryLabel(*block.issue, group));
    // Adds a grid only if a table comes back for the chosen state; the picker stays either way, so
    // the choice can be changed.
    if (auto table = Rules::serviceTable(block, serviceState_))
        stack->addWidget(new DiagnosticResultGrid(std::move(*table), emptyMessage(), pending(), group));
    return group;
}

// Builds a new widget with the blocks in the arrangement chosen for the page. The caller has
// already applied the filter to a reading's blocks, so the tiles made here are worked out from
// what the filter left. The returned host has no parent until it is added to a layout.
QWidget* DiagnosticDetail::resultLayout(const QList<DiagnosticBlock>& blocks)
{
    auto* host = new QWidget;
    auto* stack = stackOf(host, spacing);
    // The previous picker belongs to the results about to be replaced; servicesGroup() sets a new
    // one if this arrangement has it.
    servicePicker_ = nullptr;
    const bool isPending = pending();
    const auto titled = [&](std::initializer_list<QString> titles) { return QSet<QString>(titles); };
    // Collects the blocks that the named groups did not take, so a block with an unexpected title
    // still gets a card.
    const auto others = [&](const QSet<QString>& excluded) {
        QList<DiagnosticBlock> rest;
        for (const DiagnosticBlock& block : blocks) {
            if (!excluded.contains(block.title))
                rest.append(block);
        }
        return rest;
    };

    switch (Rules::arrangement(page_, layout_, blocks)) {
    case Rules::Arrangement::network:
        // Once there is a reading, the tiles appear only while the filter is blank; spaces alone
        // count as blank. The cards below are shown in either case.
        if (isPending || search_.trimmed().isEmpty())
            stack->addWidget(new DiagnosticTiles(Rules::networkTiles(blocks, isPending)));
        addCards(stack, blocks);
        break;
    case Rules::Arrangement::storage: {
        // Volumes come before the other blocks, and each part keeps its original order.
        QList<DiagnosticBlock> volumes, rest;
        for (const DiagnosticBlock& block : blocks)
            (Rules::isVolumeBlock(block.title) ? volumes : rest).append(block);
        if (auto tiles = Rules::storageTiles(blocks))
            stack->addWidget(new DiagnosticTiles(*tiles));
        addCards(stack, volumes);
        for (const DiagnosticBlock& block : rest) {
            // This block gets no card of its own.
            if (block.title != u"Quick Storage Readouts")
                stack->addWidget(card(block));
        }
        break;
    }
    case Rules::Arrangement::identityPairs: {
        const QSet<QString> objects = titled({u"Logged-on User / Directory Object"_s, u"Device / Directory Object"_s});
        const QSet<QString> groups = titled({u"User Group Membership (Direct)"_s, u"Device / Directory Membership"_s});
        addPairs(stack, blocks, objects);
        addPairs(stack, blocks, groups);
        addCards(stack, others(objects + groups));
        break;
    }
    case Rules::Arrangement::userCertificatePairs: {
        const QSet<QString> certificates =
            titled({u"Machine Certificates"_s, u"Logged-on User Certificates"_s});
        const QSet<QString> environment = titled({u"Machine / PC Environment"_s, u"Logged-on User Environment"_s});
        if (const DiagnosticBlock* services = findBlock(blocks, u"Current Services"_s))
            stack->addWidget(servicesGroup(*services));
        addPairs(stack, blocks, certificates);
        addPairs(stack, blocks, environment);
        // "Current Services" is excluded as well, because it has its own group above and would
        // otherwise appear twice.
        addCards(stack, others(certificates + environment + titled({u"Current Services"_s})));
        break;
    }
    case Rules::Arrangement::performancePairs: {
        const QSet<QString> summary = titled({u"Performance Summary"_s});
        const QSet<QString> power = titled({u"Battery Health"_s, u"Power Plans"_s});
        // The summary stands alone at the top, battery and power plans share a row, and the
        // remaining blocks follow.
        for (const DiagnosticBlock& block : blocks) {
            if (summary.contains(block.title))
                stack->addWidget(card(block));
        }
        addPairs(stack, blocks, power);
        addCards(stack, others(summary + power));
        break;
    }
    case Rules::Arrangement::softwareInventory:
        stack->addWidget(new DiagnosticTiles(Rules::softwareTiles(blocks, isPending)));
        addCards(stack, blocks);
        break;
    case Rules::Arrangement::standard:
        for (const DiagnosticBlock& block : blocks) {
            // The summary is shown as tiles in its place among the cards, so the order of the
            // blocks is kept.
            if (block.title == u"Profile Summary")
                stack->addWidget(new DiagnosticTiles(Rules::profileSummaryTiles(block)));
            else
                stack->addWidget(card(block));
        }
        break;
    }

    noMatch_ = nullptr;
    // Tells a filter that matched nothing from a page with no blocks at all, which gets no message
    // here.
    if (blocks.isEmpty() && !search_.isEmpty()) {
        noMatch_ = new SecondaryLabel(u"No results match the filter."_s, host);
        stack->addWidget(noMatch_);
    }
    return host;
}

void DiagnosticDetail::refresh()
{
    // Comes first because it clears the search and the service state that refreshResults() reads;
    // otherwise the new target's results would be built with the old filter.
    if (model_.targetRevision() != revision_)
        targetRevisionChanged();
    refreshHeader();
    refreshResults();
}

void DiagnosticDetail::targetRevisionChanged()
{
    revision_ = model_.targetRevision();
    search_.clear();
    serviceState_ = Rules::serviceStates().first();
    if (filter_)
        filter_->clear();
}

void DiagnosticDetail::refreshHeader()
{
    const WorkspaceState& state = model_.state();
    // Any running collection disables the action button, even when it is collecting another page.
    const bool idle = !state.active.has_value();
    status_->setText(Rules::statusWord(state, page_, clock_.currentDateTime()));
    const std::optional<QString> subtitle = Rules::subtitle(state, page_);
    subtitle_->setText(subtitle.value_or(QString()));
    // Hidden when absent, so that an empty line takes no room under the title.
    subtitle_->setVisible(subtitle.has_value());

    if (page_ == DiagnosticPage::dashboard) {
        const bool hasDevice = state.managedDevice.has_value();
        managed_->setText(hasDevice ? u"Open Managed Device"_s : u"Managed Devices"_s);
        // Shown when a managed device is set, or when the state cannot collect sections. With no
        // device and a target that can be collected, the button is hidden and the run button is
        // enabled while idle.
        managed_->setVisible(hasDevice || !state.canCollectSections());
        action_->setEnabled(idle && state.canCollectSections());
    } else {
        // The preview is not filtered, so the field appears only once there is a reading.
        filter_->setVisible(!pending());
        action_->setEnabled(idle && state.canCollect(page_));
    }

    // A failure does not hide an earlier reading: this line appears above while the old results
    // stay below.
    const auto failure = state.failures.constFind(page_);
    const bool failed = failure != state.failures.cend();
    failure_->setText(failed ? *failure : QString());
    failureRow_->setVisible(failed);
}

void DiagnosticDetail::refreshResults()
{
    Shown next;
    const auto reading = model_.readings().constFind(page_);
    next.pending = reading == model_.readings().cend();
    // The progress row is for a first collection only. When a page that has a reading is collected
    // again, its results stay in view without the row.
    next.collecting = next.pending && model_.active() == page_;
    // The snapshot holds the unfiltered blocks and the search beside them, so a change in either
    // one is noticed.
    next.source = next.pending ? layout_.blocks(page_, options_) : reading->blocks;
    next.search = search_;
    next.serviceState = serviceState_;
    // The model also signals changes that do not concern this page. Returning here keeps the
    // existing cards, with their scroll positions and selected text.
    if (shown_ && *shown_ == next)
        return;

    const int at = column_->count() - 1; // before the closing stretch
    QWidget* fresh = new QWidget(content_);
    auto* stack = stackOf(fresh, spacing);
    progress_ = nullptr;
    if (next.collecting) {
        progress_ = new ProgressRow(u"Collecting "_s + page_.title(windows()) + u"…"_s, fresh);
        stack->addWidget(progress_);
    }
    stack->addWidget(resultLayout(next.pending ? next.source : Rules::filteredBlocks(next.source, search_)));

    // Painting is held back during the swap, so that no half-replaced state is drawn.
    setUpdatesEnabled(false);
    if (results_) {
        // The old results may hold the control whose signal brought us here.
        results_->hide();
        column_->removeWidget(results_);
        results_->setParent(nullptr);
        results_->deleteLater();
    }
    column_->insertWidget(at, fresh);
    results_ = fresh;
    setUpdatesEnabled(true);
    // Stored after the swap, so the snapshot describes the results now in place.
    shown_ = std::move(next);
}

} // namespace ov
