#include "app/WorkspaceSidebar.h"

#include "diagnostics/views/WorkspaceIcon.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace ov {

namespace {

constexpr int horizontalPadding = 7;
constexpr int verticalPadding = 3;
constexpr int iconTextSpacing = 9;
constexpr int rowGap = 2;
// The list's own margins, inside its background.
constexpr int sideInset = 8;
constexpr int topInset = 12;

// Item data: which page row an item is (-1 for a heading).
constexpr int rowRole = Qt::UserRole + 1;

const QFont& titleFont(bool selected)
{
    static const QFont regular = WorkspaceTheme::systemFont(12, QFont::Normal);
    static const QFont semibold = WorkspaceTheme::systemFont(12, QFont::DemiBold);
    return selected ? semibold : regular;
}

const QFont& headingFont()
{
    static const QFont font = [] {
        QFont f = WorkspaceTheme::systemFont(10, QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
        return f;
    }();
    return font;
}

} // namespace

class WorkspaceSidebar::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(WorkspaceSidebar* sidebar) : QStyledItemDelegate(sidebar), sidebar_(sidebar) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int row = index.data(rowRole).toInt();
        if (row < 0) {
            const bool first = index.row() == 0;
            return {0, QFontMetrics(headingFont()).height() + (first ? topInset : 14) + 4};
        }
        return {0, verticalPadding * 2 + qMax(iconSize, QFontMetrics(titleFont(true)).height()) + rowGap};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.data(rowRole).toInt();
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect rect = option.rect.adjusted(sideInset, 0, -sideInset, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row < 0) {
            painter->setFont(headingFont());
            painter->setPen(WorkspaceTheme::chromeMuted());
            const QRect box = rect.adjusted(horizontalPadding, 0, -horizontalPadding, -4);
            painter->drawText(box, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, text);
            painter->restore();
            return;
        }
        const bool selected = sidebar_->isSelected(row);
        const QRectF bounds = QRectF(rect.adjusted(0, 0, 0, -rowGap)).adjusted(0.5, 0.5, -0.5, -0.5);
        // The keyboard's place, where it is not the selection itself.
        const bool focused = (option.state & QStyle::State_HasFocus) && sidebar_->hasFocus() && !selected;
        if (selected || focused) {
            QPainterPath background;
            background.addRoundedRect(bounds, 6, 6);
            if (selected)
                painter->fillPath(background, WorkspaceTheme::selected());
            if (focused) {
                painter->setPen(QPen(WorkspaceTheme::mint(), 1));
                painter->drawPath(background);
            }
        }
        const QPointF iconOrigin(bounds.left() + horizontalPadding, bounds.center().y() - iconSize / 2.0);
        QPainterPath well;
        well.addRoundedRect(QRectF(iconOrigin, QSizeF(iconSize, iconSize)), 5, 5);
        painter->fillPath(well, WorkspaceTheme::iconWell());
        const WorkspacePage& page = sidebar_->page(row);
        WorkspaceIcon::paint(*painter, iconOrigin, page.iconAsset(), page.iconSymbol(), iconSize,
                             sidebar_->devicePixelRatioF());

        const int textLeft = rect.left() + horizontalPadding + iconSize + iconTextSpacing;
        const QRect textRect(textLeft, rect.top(), rect.right() - textLeft - horizontalPadding,
                             rect.height() - rowGap);
        painter->setFont(titleFont(selected));
        painter->setPen(WorkspaceTheme::chromeText());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

private:
    WorkspaceSidebar* sidebar_;
};

WorkspaceSidebar::WorkspaceSidebar(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setMouseTracking(false);
    setItemDelegate(new Delegate(this));
    viewport()->setAutoFillBackground(true);
    useSidebarColours();

    // A slim bar that suits the dark chrome, for windows too short for every
    // row. Styled only once it is needed: a style sheet costs a noticeable
    // part of the window's start.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [bar](int, int maximum) {
        if (maximum > 0 && bar->styleSheet().isEmpty()) {
            bar->setStyleSheet(QStringLiteral(
                "QScrollBar:vertical { background: %1; width: 8px; margin: 0; padding: 2px 1px; }"
                "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px; "
                "min-height: 24px; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                                   .arg(WorkspaceTheme::sidebar().name()));
        }
    });

    addHeading(QStringLiteral("Diagnostics"));
    for (DiagnosticPage page : DiagnosticPage::allCases())
        addRow(WorkspacePage::diagnostic(page));
    addHeading(QStringLiteral("Operations"));
    for (const WorkspacePage& page : WorkspacePage::operations())
        addRow(page);
    addHeading(QStringLiteral("Settings"));
    addRow(WorkspacePage::settings());

    connect(this, &QListWidget::clicked, this, &WorkspaceSidebar::choose);
    connect(this, &QListWidget::activated, this, &WorkspaceSidebar::choose);
}

void WorkspaceSidebar::useSidebarColours()
{
    QPalette palette = this->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
        palette.setColor(role, WorkspaceTheme::sidebar());
    setPalette(palette);
}

void WorkspaceSidebar::addHeading(const QString& title)
{
    auto* item = new QListWidgetItem(title.toUpper(), this);
    item->setData(rowRole, -1);
    item->setFlags(Qt::NoItemFlags);
    headingItems_.append(item);
}

void WorkspaceSidebar::addRow(const WorkspacePage& page)
{
    auto* item = new QListWidgetItem(page.title(), this);
    item->setData(rowRole, int(pages_.size()));
    item->setData(Qt::AccessibleTextRole, page.title());
    item->setFlags(Qt::ItemIsEnabled);
    pages_.append(page);
    rowItems_.append(item);
}

void WorkspaceSidebar::choose(const QModelIndex& index)
{
    const int row = index.data(rowRole).toInt();
    if (index.isValid() && row >= 0)
        Q_EMIT pageChosen(pages_[row]);
}

QString WorkspaceSidebar::title(qsizetype row) const
{
    return rowItems_[row]->text();
}

QRect WorkspaceSidebar::rowRect(qsizetype row) const
{
    return visualItemRect(rowItems_[row]);
}

QStringList WorkspaceSidebar::headings() const
{
    QStringList titles;
    for (const QListWidgetItem* item : headingItems_)
        titles.append(item->text());
    return titles;
}

void WorkspaceSidebar::setSelection(const std::optional<WorkspacePage>& selection)
{
    if (selection_ == selection)
        return;
    selection_ = selection;
    viewport()->update();
}

void WorkspaceSidebar::setWindowsWording(bool windows)
{
    for (qsizetype row = 0; row < pages_.size(); ++row) {
        const QString title = pages_[row].title(windows);
        if (rowItems_[row]->text() != title) {
            rowItems_[row]->setText(title);
            rowItems_[row]->setData(Qt::AccessibleTextRole, title);
        }
    }
}

} // namespace ov
