/*
 * Lays out the window header from four widgets that the constructor makes once and arrange() moves
 * between two arrangements, one row or two. A resize and refresh() both compare the present width
 * with oneRowWidth() and pass the answer to arrange(), which refills the two row layouts when the
 * answer has changed. The sums in oneRowWidth() and minimumSizeHint() repeat the spacings that
 * arrange() sets up, so a change to one needs the same change in the other. The brand block is put
 * together here from plain widgets.
 */
#include "app/WorkspaceHeader.h"

#include "app/DetectionPanel.h"
#include "app/OperatorPanel.h"
#include "app/TargetBar.h"
#include "diagnostics/views/WorkspaceIcon.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace ov {

namespace {

constexpr int oneRowSpacing = 17;
constexpr int firstRowSpacing = 15;
constexpr int rowSpacing = 10;
constexpr int smallestGap = 4;

// The brand icon on its well, clipped and outlined in one rounded shape.
class BrandWell final : public QWidget {
public:
    explicit BrandWell(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new WorkspaceIcon(QStringLiteral("doctor-logo"), QStringLiteral("display"), 46, this));
        setFixedSize(46, 46);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, WorkspaceTheme::iconWell());
    }
};

// Outlines the well over its icon, so the border is never painted over.
class BrandOutline final : public QWidget {
public:
    explicit BrandOutline(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The outline is in no layout and takes its size once, so the parent must already have its
        // final size; BrandWell fixes its 46 by 46 in its constructor.
        setGeometry(parent->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(WorkspaceTheme::chromeBorder(), 1));
        // The half-pixel inset centres the one-pixel pen on pixel centres: across 46 pixels the
        // line runs from 0.5 to 45.5 and stays sharp.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

QWidget* brandBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("brand"));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(11);
    auto* well = new BrandWell(block);
    // Clip the image to the rounded shape.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 46, 46), 10, 10);
    well->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    // Created after the icon, so it is stacked above it as the later sibling. The well owns it.
    new BrandOutline(well);
    row->addWidget(well, 0, Qt::AlignVCenter);

    auto* texts = new QWidget(block);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    const QString title = QStringLiteral("Orvane");
    const QString subtitle = QStringLiteral("Device diagnostics and remediation");
    auto* titleLabel = plainLabel(title, WorkspaceTheme::systemFont(21, QFont::Bold), WorkspaceTheme::chromeText(), texts);
    titleLabel->setObjectName(QStringLiteral("brandTitle"));
    auto* subtitleLabel = plainLabel(subtitle, WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption),
                                     WorkspaceTheme::chromeMuted(), texts);
    subtitleLabel->setObjectName(QStringLiteral("brandSubtitle"));
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    // One accessibility element for both texts.
    texts->setAccessibleName(title + QStringLiteral(", ") + subtitle);
    titleLabel->setAccessibleName(texts->accessibleName());
    row->addWidget(texts, 0, Qt::AlignVCenter);
    return block;
}

QSpacerItem* flexibleGap()
{
    // The width is a minimum that may grow: 17 + 4 = 21. With the layout's own 17 between the
    // widgets on either side, they stand at least 38 apart. The layout that receives the spacer
    // owns it.
    return new QSpacerItem(oneRowSpacing + smallestGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
}

void clear(QBoxLayout* layout)
{
    // Deleting a layout item leaves its widget alone, so the panels survive as children of the
    // header and can be placed again; spacers are gone for good.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
}

} // namespace

WorkspaceHeader::WorkspaceHeader(WorkspaceChromeHost& host, TargetOperations& operations, const LocalUser& user,
                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("headerContent"));
    brand_ = brandBlock(this);
    targetBar_ = new TargetBar(host, operations, this);
    detection_ = new DetectionPanel(host.model(), this);
    operator_ = new OperatorPanel(host, operations, user, this);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(rowSpacing);
    first_ = new QHBoxLayout;
    second_ = new QHBoxLayout;
    rows_->addLayout(first_);
    rows_->addLayout(second_);
    // This first call goes through although oneRow_ already starts as true, because arranged_ is
    // still false. The panels and both rows must exist by now.
    arrange(true);
}

int WorkspaceHeader::oneRowWidth() const
{
    const QMargins margins = contentsMargins();
    // Besides the four widgets, the row needs 2 * 4 + 5 * 17 = 93 pixels: 38 around each of the
    // two flexible gaps and 17 between target bar and detection panel. Brand and operator panel
    // count with their size hints, so the threshold moves with their texts.
    return margins.left() + margins.right() + brand_->sizeHint().width() + smallestGap + TargetBar::barWidth +
           DetectionPanel::oneRowWidth + smallestGap + operator_->sizeHint().width() + 5 * oneRowSpacing;
}

QSize WorkspaceHeader::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // Reporting the one-row minimum here would keep the window from shrinking to the point where
    // the second row takes over. The detection panel is left out, since it then has its own row; 2
    // * 15 are the spacings across the two stretches.
    const int width = margins.left() + margins.right() + brand_->sizeHint().width() + TargetBar::barWidth +
                      operator_->sizeHint().width() + 2 * firstRowSpacing;
    return {width, QWidget::minimumSizeHint().height()};
}

void WorkspaceHeader::refresh()
{
    targetBar_->refresh();
    detection_->refresh();
    operator_->refresh();
    // The operator panel's width follows its texts.
    arrange(width() >= oneRowWidth());
}

void WorkspaceHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= oneRowWidth());
}

void WorkspaceHeader::arrange(bool oneRow)
{
    // Resizing calls this at each step, so the rows are rebuilt just when the answer flips.
    if (arranged_ && oneRow == oneRow_)
        return;
    arranged_ = true;
    oneRow_ = oneRow;
    clear(first_);
    clear(second_);
    if (oneRow) {
        first_->setSpacing(oneRowSpacing);
        first_->addWidget(brand_, 0, Qt::AlignVCenter);
        // Box layouts put no spacing beside a spacer: it carries both gaps.
        first_->addSpacerItem(flexibleGap());
        first_->addWidget(targetBar_, 0, Qt::AlignVCenter);
        // Equal minimum and maximum fix the panel at the width that oneRowWidth() reckons with.
        detection_->setMinimumWidth(DetectionPanel::oneRowWidth);
        detection_->setMaximumWidth(DetectionPanel::oneRowWidth);
        first_->addWidget(detection_, 0, Qt::AlignVCenter);
        first_->addSpacerItem(flexibleGap());
        first_->addWidget(operator_, 0, Qt::AlignVCenter);
    } else {
        first_->setSpacing(firstRowSpacing);
        first_->addWidget(brand_, 0, Qt::AlignVCenter);
        first_->addStretch(1);
        first_->addWidget(targetBar_, 0, Qt::AlignVCenter);
        first_->addStretch(1);
        first_->addWidget(operator_, 0, Qt::AlignVCenter);
        // The fixed width of the one-row arrangement stays on the widget, so both limits must be
        // set anew here.
        detection_->setMinimumWidth(0);
        detection_->setMaximumWidth(DetectionPanel::twoRowMaximumWidth);
        second_->addStretch(1);
        // With 1000 against 1 + 1 the panel takes nearly the whole row until it reaches its
        // maximum; the equal stretches then share the rest and keep it centred.
        second_->addWidget(detection_, 1000);
        second_->addStretch(1);
    }
    // Tells the enclosing layout that the height and the minimum size may have changed.
    updateGeometry();
}

} // namespace ov
