#include "app/WorkspaceSidebar.h"

#include "diagnostics/views/WorkspaceIcon.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ov {

namespace {

constexpr int rowIconSize = 24;

// The rounded well behind a row's icon.
class IconWell final : public QWidget {
public:
    explicit IconWell(QWidget* parent) : QWidget(parent) { setFixedSize(rowIconSize, rowIconSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, WorkspaceTheme::iconWell());
    }
};

} // namespace

WorkspaceSidebarRow::WorkspaceSidebarRow(WorkspacePage page, QWidget* parent)
    : QAbstractButton(parent), page_(std::move(page))
{
    setObjectName(QStringLiteral("sidebarRow"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(9);
    auto* well = new IconWell(this);
    icon_ = new WorkspaceIcon(page_.iconAsset(), page_.iconSymbol(), rowIconSize, well);
    icon_->move(0, 0);
    layout->addWidget(well, 0, Qt::AlignVCenter);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(WorkspaceTheme::systemFont(12));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, WorkspaceTheme::chromeText());
    label_->setPalette(palette);
    layout->addWidget(label_, 1, Qt::AlignVCenter);
    for (QWidget* child : {static_cast<QWidget*>(well), static_cast<QWidget*>(icon_), static_cast<QWidget*>(label_)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTitle(page_.title());
}

void WorkspaceSidebarRow::setTitle(const QString& title)
{
    label_->setText(title);
    setAccessibleName(title);
}

QString WorkspaceSidebarRow::title() const
{
    return label_->text();
}

void WorkspaceSidebarRow::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    label_->setFont(WorkspaceTheme::systemFont(12, selected ? QFont::DemiBold : QFont::Normal));
    update();
}

QSize WorkspaceSidebarRow::sizeHint() const
{
    return layout()->sizeHint();
}

void WorkspaceSidebarRow::paintEvent(QPaintEvent*)
{
    if (!selected_ && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (selected_)
        painter.fillPath(path, WorkspaceTheme::selected());
    if (hasFocus()) {
        painter.setPen(QPen(WorkspaceTheme::mint(), 1));
        painter.drawPath(path);
    }
}

WorkspaceSidebar::WorkspaceSidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, WorkspaceTheme::sidebar());
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // A slim bar that suits the dark chrome, for windows too short for every row.
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 12, 10, 12);
    layout->setSpacing(2);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    addHeading(QStringLiteral("Diagnostics"));
    for (DiagnosticPage page : DiagnosticPage::allCases())
        addRow(WorkspacePage::diagnostic(page));
    addHeading(QStringLiteral("Operations"));
    for (const WorkspacePage& page : WorkspacePage::operations())
        addRow(page);
    addHeading(QStringLiteral("Settings"));
    addRow(WorkspacePage::settings());
    layout->addStretch(1);
}

void WorkspaceSidebar::addHeading(const QString& title)
{
    auto* layout = static_cast<QVBoxLayout*>(findChild<QScrollArea*>()->widget()->layout());
    auto* label = new QLabel(title.toUpper(), this);
    label->setTextFormat(Qt::PlainText);
    QFont font = WorkspaceTheme::systemFont(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, WorkspaceTheme::chromeMuted());
    label->setPalette(palette);
    label->setContentsMargins(8, headings_.isEmpty() ? 0 : 14, 0, 4);
    layout->addWidget(label);
    headings_.append(label);
}

void WorkspaceSidebar::addRow(const WorkspacePage& page)
{
    auto* layout = static_cast<QVBoxLayout*>(findChild<QScrollArea*>()->widget()->layout());
    auto* row = new WorkspaceSidebarRow(page, this);
    connect(row, &QAbstractButton::clicked, this, [this, page] { Q_EMIT pageChosen(page); });
    layout->addWidget(row);
    rows_.append(row);
}

void WorkspaceSidebar::setSelection(const std::optional<WorkspacePage>& selection)
{
    for (WorkspaceSidebarRow* row : rows_)
        row->setSelected(selection && row->page() == *selection);
}

void WorkspaceSidebar::setWindowsWording(bool windows)
{
    windows_ = windows;
    for (WorkspaceSidebarRow* row : rows_)
        row->setTitle(row->page().title(windows));
}

} // namespace ov
