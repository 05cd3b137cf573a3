#include "app/DetectionPanel.h"

#include "app/WorkspaceChrome.h"
#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ov {

namespace {

constexpr int chipHeight = 20;
constexpr int chipMargin = 6;
constexpr int chipSpacing = 4;
constexpr int dotSize = 6;
constexpr qreal smallestTextScale = 0.84;

QFont titleFont()
{
    return WorkspaceTheme::systemFont(9, QFont::DemiBold);
}

QFont textFont(qreal scale = 1.0)
{
    return WorkspaceTheme::systemFont(9 * scale, QFont::Medium);
}

} // namespace

DetectionChip::DetectionChip(DetectionMethod method, QWidget* parent) : QWidget(parent), method_(method)
{
    setObjectName(QStringLiteral("detection-") + method.rawValue());
    setFixedHeight(chipHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(10);
}

void DetectionChip::display(const QString& title, const DetectionResult& result)
{
    if (title_ == title && text_ == result.text && detail_ == result.detail && state_ == result.state)
        return;
    title_ = title;
    text_ = result.text;
    detail_ = result.detail;
    state_ = result.state;
    setToolTip(plainToolTip(detail_));
    setAccessibleName(title_ + QStringLiteral(": ") + text_);
    setAccessibleDescription(detail_);
    update();
}

QColor DetectionChip::dotColor(DetectionState state)
{
    switch (state.value()) {
    case DetectionState::testing:
        return chromeOrange();
    case DetectionState::pass:
        return WorkspaceTheme::mint();
    case DetectionState::fail:
        return QColor::fromRgbF(1.0f, 0.42f, 0.41f, 1.0f);
    case DetectionState::notTested:
    case DetectionState::notApplicable:
        break;
    }
    QColor muted = WorkspaceTheme::chromeMuted();
    muted.setAlphaF(0.55f);
    return muted;
}

QColor DetectionChip::dotColor() const
{
    return dotColor(state_);
}

QSize DetectionChip::sizeHint() const
{
    const int width = QFontMetrics(titleFont()).horizontalAdvance(title_) +
                      QFontMetrics(textFont()).horizontalAdvance(text_) + dotSize + 2 * chipSpacing + 1 +
                      2 * chipMargin;
    return {width, chipHeight};
}

QSize DetectionChip::minimumSizeHint() const
{
    return {10, chipHeight};
}

void DetectionChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 4, 4);
    painter.fillPath(shape, WorkspaceTheme::sidebar());
    painter.setPen(QPen(WorkspaceTheme::chromeBorder(), 1));
    painter.drawPath(shape);

    const QRect inner = rect().adjusted(chipMargin, 0, -chipMargin, 0);
    // The title keeps its full width; the text shrinks to 84 % before it is cut.
    painter.setFont(titleFont());
    painter.setPen(WorkspaceTheme::chromeText());
    const int titleWidth = painter.fontMetrics().horizontalAdvance(title_);
    painter.drawText(QRect(inner.left(), 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);

    const int available = std::max(0, inner.width() - titleWidth - 1 - 2 * chipSpacing - dotSize);
    qreal scale = 1.0;
    QFont font = textFont();
    while (scale > smallestTextScale && QFontMetrics(font).horizontalAdvance(text_) > available) {
        scale = std::max(smallestTextScale, scale - 0.04);
        font = textFont(scale);
    }
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text_, Qt::ElideRight, available);
    const int textWidth = metrics.horizontalAdvance(shown);
    const int textLeft = inner.right() + 1 - textWidth;
    const int dotLeft = textLeft - chipSpacing - dotSize;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(dotLeft, (height() - dotSize) / 2.0, dotSize, dotSize));
    painter.setFont(font);
    painter.setPen(WorkspaceTheme::chromeMuted());
    painter.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

DetectionPanel::DetectionPanel(const LocalWorkspaceModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("detectionPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(chipSpacing);
    column->addWidget(chromeLabel(QStringLiteral("Detection methods"), this));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(chipSpacing);
    grid->setVerticalSpacing(chipSpacing);
    int index = 0;
    for (DetectionMethod method : DetectionMethod::allCases()) {
        auto* chip = new DetectionChip(method, this);
        chips_.insert(method, chip);
        if (method == DetectionMethod::agent)
            continue;
        grid->addWidget(chip, index / 3, index % 3);
        ++index;
    }
    for (int each = 0; each < 3; ++each)
        grid->setColumnStretch(each, 1);
    column->addLayout(grid);
    column->addWidget(chips_.value(DetectionMethod::agent));
    refresh();
}

QString DetectionPanel::title(DetectionMethod method, const LocalWorkspaceModel& model)
{
    if (method == DetectionMethod::ssh) {
        const std::optional<MacSSHTarget> ssh = model.target().ssh();
        return QStringLiteral("SSH ") + QString::number(ssh ? ssh->port() : 22);
    }
    if (method == DetectionMethod::winRMHTTPS)
        return QStringLiteral("WINRM ") + QString::number(model.winRMPort());
    return method.title();
}

void DetectionPanel::refresh()
{
    for (DetectionMethod method : DetectionMethod::allCases()) {
        const auto found = model_.detections().constFind(method);
        const DetectionResult result = found != model_.detections().cend()
                                           ? *found
                                           : DetectionResult(DetectionState::notTested, untestedDetail);
        chips_.value(method)->display(title(method, model_), result);
    }
}

} // namespace ov
