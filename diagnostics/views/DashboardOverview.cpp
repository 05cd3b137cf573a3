/*
 * Shows a health table above a grid of clickable tiles and keeps both in step with the workspace
 * model. The table and tile values come from DashboardSummary, worked out from the model's state
 * and the clock's current time. The constructor builds one button per tile; after that, each
 * change signal of the model runs refresh(), which writes new values into the existing widgets
 * instead of rebuilding them. The model and the clock are held by reference and must outlive the
 * widget.
 */
#include "diagnostics/views/DashboardOverview.h"

#include "diagnostics/views/AdaptiveGridLayout.h"
#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/RoundedPanel.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace ov {

namespace {

constexpr int tilePadding = 11;
constexpr int tileMinimumHeight = 45;

} // namespace

DashboardTileButton::DashboardTileButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(tilePadding, tilePadding, tilePadding, tilePadding);
    stack->setSpacing(6);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WorkspaceTheme::systemFont(10, QFont::DemiBold));
    value_ = new QLabel(this);
    value_->setTextFormat(Qt::PlainText);
    value_->setWordWrap(true);
    value_->setFont(WorkspaceTheme::systemFont(13, QFont::DemiBold));
    // Caps the value at two lines of its own font, so the font has to be set first. A longer value
    // is cut off instead of stretching its row.
    value_->setMaximumHeight(QFontMetrics(value_->font()).lineSpacing() * 2);
    // Without this the labels could take the mouse events themselves, and a press on the text
    // might not reach the button.
    for (QLabel* label : {title_, value_})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(title_);
    stack->addWidget(value_);
    stack->addStretch(1);
    applyColors();
}

void DashboardTileButton::setTile(const DashboardSummary::Tile& tile)
{
    // An unchanged tile costs no relayout, which matters because refresh() calls this for the
    // whole list on each model change.
    if (tile == tile_)
        return;
    tile_ = tile;
    title_->setText(tile.title.toUpper());
    value_->setText(tile.value);
    // paintEvent() draws just the panel, so this text is not painted; it gives the button a name
    // for accessibility tools, in normal case.
    setText(tile.title);
    updateGeometry();
}

QSize DashboardTileButton::sizeHint() const
{
    return QSize(DashboardOverview::minimumTileWidth, heightForWidth(DashboardOverview::minimumTileWidth));
}

QSize DashboardTileButton::minimumSizeHint() const
{
    // Zero width leaves the column width to the grid; the height keeps a tile with little text
    // from collapsing.
    return QSize(0, tileMinimumHeight);
}

int DashboardTileButton::heightForWidth(int width) const
{
    return std::max(tileMinimumHeight, layout()->heightForWidth(width));
}

void DashboardTileButton::paintEvent(QPaintEvent*)
{
    RoundedPanel::paint(this, WorkspaceTheme::card(), 6);
}

void DashboardTileButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The accent was resolved to a fixed colour, so it must be resolved again when the palette
    // changes. applyColors() sets the palette of the title label and not of the button, so it does
    // not trigger this handler again.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void DashboardTileButton::applyColors()
{
    QPalette own = title_->palette();
    own.setColor(QPalette::WindowText, WorkspaceTheme::accent().resolve(this));
    title_->setPalette(own);
}

DashboardOverview::DashboardOverview(LocalWorkspaceModel& model, bool windows, QString targetLabel,
                                     std::optional<QList<DiagnosticPage>> pages,
                                     std::function<void(DiagnosticPage)> open, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), windows_(windows), targetLabel_(std::move(targetLabel)),
      pages_(std::move(pages)), open_(std::move(open)), clock_(clock)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(17);

    box_ = new QGroupBox(QStringLiteral("Device Health Overview"), this);
    auto* boxLayout = new QVBoxLayout(box_);
    grid_ = new DiagnosticResultGrid(overview(), DiagnosticResultGrid::defaultEmptyMessage(), false, box_);
    boxLayout->addWidget(grid_);
    column->addWidget(box_);

    auto* tileHost = new QWidget(this);
    tileGrid_ = new AdaptiveGridLayout(minimumTileWidth, 9, tileHost);
    tileGrid_->setContentsMargins(0, 0, 0, 0);
    const QList<DashboardSummary::Tile> current = tiles();
    for (const DashboardSummary::Tile& tile : current) {
        auto* button = new DashboardTileButton(tileHost);
        button->setTile(tile);
        // The page is read from the button at click time, so it is the one from the latest
        // setTile(). An empty callback makes the click do nothing.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (open_)
                open_(button->tile().page);
        });
        tileGrid_->addWidget(button);
        buttons_.append(button);
    }
    column->addWidget(tileHost);

    // Connected last, because refresh() uses the grid and the buttons built above.
    connect(&model_, &LocalWorkspaceModel::changed, this, &DashboardOverview::refresh);
}

QList<DashboardSummary::Tile> DashboardOverview::tiles() const
{
    return DashboardSummary::tiles(model_.state(), windows_, targetLabel_, pages_, clock_.currentDateTime());
}

DiagnosticTable DashboardOverview::overview() const
{
    return DashboardSummary::overviewTable(model_.state(), windows_, pages_, clock_.currentDateTime());
}

void DashboardOverview::refresh()
{
    const DiagnosticTable table = overview();
    // Setting an equal table again is skipped, so a model change that does not touch the overview
    // leaves the grid alone.
    if (!(table == grid_->table()))
        grid_->setTable(table);
    // The tile list depends only on the profile, so its length never changes.
    const QList<DashboardSummary::Tile> current = tiles();
    for (qsizetype i = 0; i < current.size() && i < buttons_.size(); ++i)
        buttons_[i]->setTile(current[i]);
}

} // namespace ov
