/*
 * Shows a diagnostic table as a scrolling grid with a fixed heading row, plus a hint row that
 * offers sideways scrolling and a sheet with the full values. The outer widget owns the table and
 * works out natural column widths from headings and a sample of cells; the inner surface reads
 * that table through a back pointer and does the measuring, painting, hit testing and copying. A
 * resize of the surface reports the new width to the outer widget, which stretches the columns,
 * hands them back and then sets the frame height. Widths must be set before heights are read,
 * because wrapping depends on them. Row -1 means the heading and -2 means no cell.
 */
#include "diagnostics/views/DiagnosticResultGrid.h"

#include "diagnostics/views/DiagnosticTableDetails.h"
#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/Text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace ov {

namespace {

// measureRow() and drawRow() both apply these paddings on both sides of a cell. They have to
// agree, or text would wrap differently when drawn than when measured.
constexpr int cellHorizontalPadding = 10;
constexpr int cellVerticalPadding = 8;
// Tables with fewer rows than this are shown at full height without a vertical bar. From 7 rows
// on, the bar is shown and the height is bounded. The surface and the outer widget both branch on
// it and must stay in step.
constexpr int fewRows = 7;
constexpr int emptyPadding = 11;

// Smallest column widths for known headings. The lookup is exact and case-sensitive, which is why
// "Display Name" and "Display name" are both listed.
const QHash<QString, int>& headingMinimums()
{
    static const QHash<QString, int> table = [] {
        struct Group {
            int minimum;
            const char16_t* headings; // separated by '|'
        };
        const Group groups[] = {
            {320, u"Value|Health evidence|Latest Message|Description|Path|Profile Path|Subject|Issuer|"
                  u"Distinguished Name|Remote Path|Install Location|Finding|Evidence"},
            {245, u"Update|Matched Device"},
            {220, u"Local Address|Remote Address|Device / Share|Mount"},
            {190, u"Destination|Next Hop"},
            {177, u"IP Address|DNS|Gateway"},
            {170, u"Device|Application|Service|Display Name|Display name|Processor|Section|Printer"},
            {145, u"Driver Version|Driver Date|Installed Version|Available Version|Installed Date|Available Date"},
            {140, u"Adapter"},
            {100, u"Status|State|Flags|Protocol|Metric|Interface|Expires"},
            {76, u"Port|PID|Days|Count|Cycles|Free %|Health|DHCP"},
        };
        QHash<QString, int> map;
        for (const Group& group : groups) {
            // A heading must not contain '|' itself, and spaces around the separator would become
            // part of the key.
            const QStringList headings = QString::fromUtf16(group.headings).split(u'|');
            // A heading listed in two groups would take the width of the later group, because
            // insert() replaces an existing entry.
            for (const QString& heading : headings)
                map.insert(heading, group.minimum);
        }
        return map;
    }();
    return table;
}

// Line breaks become line separators so that a cell keeps its own lines.
QString layoutText(const QString& text)
{
    // Most text has no line break and is returned without building a changed string.
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString shown = text;
    // The pair has to go first. If the single characters were replaced first, one "\r\n" would
    // turn into two separators and show a blank line.
    shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    shown.replace(u'\r', QChar::LineSeparator);
    shown.replace(u'\n', QChar::LineSeparator);
    return shown;
}

// Expects text that has been through layoutText(), since it looks for the line separator and not
// for '\n' or '\r'.
bool fitsOnOneLine(const QString& text, int width, const QFontMetrics& metrics)
{
    return !text.contains(QChar::LineSeparator) && metrics.horizontalAdvance(text) <= width;
}

// Lays the text out wrapped within `width`; returns its height.
int wrap(QTextLayout& layout, int width)
{
    QTextOption option(Qt::AlignLeft);
    // Breaks between words where possible and inside a word otherwise, so a long path or
    // fingerprint still stays within the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        // createLine() returns an invalid line once the text is used up, which ends the loop.
        if (!line.isValid())
            break;
        // Padding can exceed a very narrow column and make the width zero or negative, so at least
        // 1 is used.
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // Rounded up so the last line is not cut off: a height of 31.2 gives 32.
    return static_cast<int>(std::ceil(y));
}

// The measuring half of drawWrapped(). Both take the same one-line shortcut and the same wrapping,
// so the height found here is the height that the drawing needs.
int wrappedHeight(const QString& text, int width, const QFont& font, const QFontMetrics& metrics)
{
    const QString shown = layoutText(text);
    if (fitsOnOneLine(shown, width, metrics))
        return metrics.height();
    QTextLayout layout(shown, font);
    // Never less than one line, so even a cell whose layout comes out shorter keeps a normal row
    // height.
    return qMax(metrics.height(), wrap(layout, width));
}

// Draws from the top left of the box and does not cut off what runs past it; drawRow() sets a clip
// for that.
void drawWrapped(QPainter& painter, const QRect& box, const QString& text, const QFont& font,
                 const QFontMetrics& metrics)
{
    const QString shown = layoutText(text);
    if (fitsOnOneLine(shown, box.width(), metrics)) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        return;
    }
    QTextLayout layout(shown, font);
    wrap(layout, box.width());
    layout.draw(&painter, box.topLeft());
}

// The rounded card frame around the scroll area.
class GridFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        QPainterPath shape;
        shape.addRoundedRect(bounds, 4, 4);
        painter.fillPath(shape, WorkspaceTheme::card().resolve(this));
        painter.setPen(QPen(WorkspaceTheme::border().resolve(this), 1));
        // Insetting by half a point puts the 1-wide pen fully inside the widget. The radius
        // shrinks by the same half, from 4 to 3.5, to follow the filled shape.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    }
};

} // namespace

namespace detail {

// Draws the heading row and the data rows. Only the rows on screen are ever
// measured or drawn, so tables of any length stay cheap; the vertical bar
// steps through rows, the horizontal one through points.
class GridSurface : public QAbstractScrollArea {
public:
    explicit GridSurface(DiagnosticResultGrid* grid) : QAbstractScrollArea(grid), grid_(grid)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::ClickFocus);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        viewport()->setMouseTracking(false);
        horizontalScrollBar()->setSingleStep(20);
        verticalScrollBar()->setSingleStep(1);
        // Reads the row count from the grid, so the grid must have its table in place before it
        // creates the surface.
        reset();
    }

    void reset()
    {
        // The height cache must fit the new rows before anything below can
        // send a resize event, which reads it.
        selected_ = {-2, -2};
        // One entry per row, with -1 meaning not yet measured. rowHeight() indexes this list
        // directly, so its length must match the row count.
        heights_.fill(-1, rowCount());
        headingHeight_ = -1;
        const bool many = rowCount() >= fewRows;
        // Fixed on or off by row count rather than as needed, so the vertical bar does not come
        // and go with the scroll range and change the viewport width the columns are fitted to.
        setVerticalScrollBarPolicy(many ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    }

    void setWidths(const QList<int>& widths)
    {
        // Equal widths keep the measured heights. This also stops the cycle in which a resize sets
        // widths, changes the frame height and causes another resize.
        if (widths == widths_)
            return;
        widths_ = widths;
        lefts_.clear();
        int x = 0;
        for (int width : widths_) {
            // Each left edge is the sum of the widths before it: widths 100, 140 and 220 give
            // lefts 0, 100 and 240, and a total of 460.
            lefts_.append(x);
            x += width;
        }
        total_ = x;
        // Text wraps differently at other widths, so the old heights are dropped. This must come
        // before updateScrollBars(), which measures rows again.
        heights_.fill(-1, rowCount());
        headingHeight_ = -1;
        updateScrollBars();
        viewport()->update();
    }

    const QList<int>& widths() const { return widths_; }
    int totalWidth() const { return total_; }
    int rowCount() const { return int(grid_->table_.rows.size()); }
    int columnCount() const { return int(grid_->table_.columns.size()); }

    // Measured on first use after a reset or a width change, then kept; the cache is mutable so
    // const callers can fill it.
    int headingHeight() const
    {
        if (headingHeight_ < 0)
            headingHeight_ = measureRow(-1);
        return headingHeight_;
    }

    // The row must lie between 0 and rowCount() - 1; there is no range check here.
    int rowHeight(int row) const
    {
        // Held by reference so that the measured value lands in the cache. measureRow() does not
        // touch the list, so the reference stays valid across the call.
        int& cached = heights_[row];
        if (cached < 0)
            cached = measureRow(row);
        return cached;
    }

    // The message may use the full table width or the viewport, whichever is wider. drawEmpty()
    // repeats this width formula and must keep matching it.
    int emptyHeight() const
    {
        const QFont font = WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout);
        const int width = qMax(total_, viewport()->width()) - 2 * emptyPadding;
        return wrappedHeight(grid_->emptyMessage_, width, font, QFontMetrics(font)) + 2 * emptyPadding;
    }

    // Height of everything a short table shows.
    int contentHeight() const
    {
        // Measures every row, so it suits the short tables for which the outer widget calls it.
        int height = headingHeight();
        if (rowCount() == 0)
            return height + emptyHeight();
        for (int row = 0; row < rowCount(); ++row)
            height += rowHeight(row);
        return height;
    }

    // The vertical bar's value is a row index, not a distance. Short tables do not scroll and
    // start at row 0.
    int topRow() const { return rowCount() >= fewRows ? verticalScrollBar()->value() : 0; }

    // Gives the cell in viewport coordinates. The result is empty for a column or row out of
    // range, a row above the top one, or a row that starts below the visible area.
    QRect cellRect(int row, int column) const
    {
        if (column < 0 || column >= columnCount())
            return {};
        const int x = lefts_.value(column) - horizontalScrollBar()->value();
        if (row == -1)
            return {x, 0, widths_.value(column), headingHeight()};
        if (row < topRow() || row >= rowCount())
            return {};
        int y = headingHeight();
        for (int r = topRow(); r < row; ++r) {
            y += rowHeight(r);
            // Stops as soon as the position leaves the viewport, so asking for a far row does not
            // measure the rows in between.
            if (y > viewport()->height())
                return {};
        }
        return {x, y, widths_.value(column), rowHeight(row)};
    }

    // Returns row and column, with row -1 for the heading and {-2, -2} when the point hits no
    // cell. It walks the same rows in the same order as the painting does.
    QPair<int, int> cellAt(QPoint point) const
    {
        const int x = point.x() + horizontalScrollBar()->value();
        int column = -2;
        for (int c = 0; c < columnCount(); ++c) {
            // The left edge belongs to the column and the right edge to the next one: with widths
            // 100 and 140, x = 99 is column 0 and x = 100 is column 1.
            if (x >= lefts_[c] && x < lefts_[c] + widths_[c]) {
                column = c;
                break;
            }
        }
        if (column < 0 || point.y() < 0)
            return {-2, -2};
        // Tested before the rows, because the heading stays at the top whatever the scroll
        // position.
        if (point.y() < headingHeight())
            return {-1, column};
        int y = headingHeight();
        for (int row = topRow(); row < rowCount() && y < viewport()->height(); ++row) {
            const int height = rowHeight(row);
            if (point.y() < y + height)
                return {row, column};
            y += height;
        }
        return {-2, -2};
    }

    void updateScrollBars()
    {
        QScrollBar* horizontal = horizontalScrollBar();
        // A table 900 wide in a viewport of 600 scrolls from 0 to 300; one that fits gets the
        // range 0 to 0.
        horizontal->setRange(0, qMax(0, total_ - viewport()->width()));
        horizontal->setPageStep(qMax(1, viewport()->width()));
        if (rowCount() < fewRows) {
            verticalScrollBar()->setRange(0, 0);
            return;
        }
        // The last top row that still shows the last row in full.
        const int available = viewport()->height() - headingHeight();
        // Adds up rows from the end until the next one no longer fits. With 10 rows of 60 and 200
        // available, rows 9, 8 and 7 fit, so the last top row is 7 and the page step is 3.
        int used = 0;
        int row = rowCount() - 1;
        while (row >= 0 && used + rowHeight(row) <= available) {
            used += rowHeight(row);
            --row;
        }
        // If even the last row is taller than the space, nothing fits and row + 1 would point past
        // the end; the limit keeps the last row reachable. If everything fits, row is -1 and the
        // result is 0.
        const int lastTop = qMin(rowCount() - 1, row + 1);
        verticalScrollBar()->setRange(0, lastTop);
        verticalScrollBar()->setPageStep(qMax(1, rowCount() - lastTop));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // Must be stored before viewportChanged(), which fits the columns to it.
        grid_->viewport_ = viewport()->width();
        grid_->viewportChanged();
        // Needed even after viewportChanged(): when only the height changed, setWidths() returns
        // early and leaves the scroll ranges as they were.
        updateScrollBars();
    }

    // The vertical value counts rows, so the given offsets are not pixel distances and cannot be
    // used to shift the picture. The viewport is repainted instead.
    void scrollContentsBy(int, int) override { viewport()->update(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        const WorkspaceTheme::Scheme scheme = WorkspaceTheme::schemeOf(this);
        const QColor cardColor = WorkspaceTheme::card().resolve(scheme);
        QColor evenColor = WorkspaceTheme::alternate().resolve(scheme);
        evenColor.setAlphaF(0.47f);
        const QColor borderColor = WorkspaceTheme::border().resolve(scheme);
        const QColor textColor = WorkspaceTheme::primaryText(scheme);
        const int height = viewport()->height();

        int y = headingHeight();
        const int rows = rowCount();
        for (int row = topRow(); row < rows && y < height; ++row) {
            const int rowHeightValue = rowHeight(row);
            painter.fillRect(QRect(0, y, viewport()->width(), rowHeightValue), cardColor);
            // Striping follows the row index, not the place on screen, so a row keeps its shade
            // while scrolling.
            if (row % 2 == 0)
                painter.fillRect(QRect(-horizontalScrollBar()->value(), y, total_, rowHeightValue), evenColor);
            drawRow(painter, row, y, rowHeightValue, borderColor, textColor, scheme);
            y += rowHeightValue;
        }
        if (rows == 0)
            drawEmpty(painter, y, scheme);
        // The heading stays in view while the rows scroll.
        painter.fillRect(QRect(0, 0, viewport()->width(), headingHeight()), cardColor);
        painter.fillRect(QRect(-horizontalScrollBar()->value(), 0, total_, headingHeight()),
                         WorkspaceTheme::alternate().resolve(scheme));
        drawRow(painter, -1, 0, headingHeight(), borderColor, textColor, scheme);
    }

    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const auto [row, column] = cellAt(help->pos());
            // Heading cells have row -1 but a valid column, so they get a tooltip with their text
            // too.
            if (column >= 0) {
                QToolTip::showText(help->globalPos(), plainToolTip(grid_->cellText(row, column)), viewport(),
                                   cellRect(row, column));
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
        return QAbstractScrollArea::viewportEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const auto cell = cellAt(event->position().toPoint());
        // A click outside the cells clears the selection.
        selected_ = cell.second >= 0 ? cell : QPair<int, int>{-2, -2};
        viewport()->update();
        QAbstractScrollArea::mousePressEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Tests the column and not the row, because a selected heading has row -1 and can be
        // copied as well.
        if (event->matches(QKeySequence::Copy) && selected_.second >= 0) {
            QApplication::clipboard()->setText(grid_->cellText(selected_.first, selected_.second));
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const auto cell = cellAt(viewport()->mapFrom(this, event->pos()));
        if (cell.second < 0)
            return;
        selected_ = cell;
        viewport()->update();
        QMenu menu(this);
        // Taken before the menu opens and captured by value, so the copied text is that of the
        // clicked cell even if the table changes while the menu is up.
        const QString text = grid_->cellText(cell.first, cell.second);
        menu.addAction(tr("Copy"), this, [text] { QApplication::clipboard()->setText(text); });
        menu.exec(event->globalPos());
    }

private:
    // The row is as high as its tallest cell plus padding. With a line height of 16 and one cell
    // wrapped to three lines, that is 48 + 16 = 64.
    int measureRow(int row) const
    {
        const QFont font = row < 0 ? DiagnosticResultGrid::headingFont() : DiagnosticResultGrid::cellFont();
        const QFontMetrics metrics(font);
        // Starting from one text line keeps a row of empty cells visible.
        int tallest = metrics.height();
        for (int column = 0; column < columnCount(); ++column) {
            const int width = widths_.value(column) - 2 * cellHorizontalPadding;
            tallest = qMax(tallest, wrappedHeight(grid_->cellText(row, column), width, font, metrics));
        }
        return tallest + 2 * cellVerticalPadding;
    }

    // Draws the heading when row is -1 and a data row otherwise, with the same fonts and insets
    // that measureRow() used.
    void drawRow(QPainter& painter, int row, int y, int height, const QColor& borderColor, const QColor& textColor,
                 WorkspaceTheme::Scheme scheme) const
    {
        const QFont font = row < 0 ? DiagnosticResultGrid::headingFont() : DiagnosticResultGrid::cellFont();
        const QFontMetrics metrics(font);
        const int offset = horizontalScrollBar()->value();
        const int width = viewport()->width();
        painter.setFont(font);
        for (int column = 0; column < columnCount(); ++column) {
            const int left = lefts_[column] - offset;
            const int columnWidth = widths_[column];
            // Columns run from left to right, so those off the left side are skipped and the first
            // one past the right side ends the loop.
            if (left + columnWidth < 0)
                continue;
            if (left > width)
                break;
            const QRect cell(left, y, columnWidth, height);
            if (selected_ == QPair<int, int>{row, column}) {
                QColor highlight = WorkspaceTheme::accent().resolve(scheme);
                highlight.setAlphaF(0.18f);
                painter.fillRect(cell, highlight);
            }
            painter.setPen(textColor);
            const QRect box = cell.adjusted(cellHorizontalPadding, cellVerticalPadding, -cellHorizontalPadding,
                                            -cellVerticalPadding);
            // Saved and restored per cell so that one cell's clip does not carry over to the next
            // cell or to the lines.
            painter.save();
            painter.setClipRect(cell);
            drawWrapped(painter, box, grid_->cellText(row, column), font, metrics);
            painter.restore();
            // Hairline along the trailing edge of the cell.
            painter.fillRect(QRectF(left + columnWidth - 0.5, y, 0.5, height), borderColor);
        }
        // The line starts at the scrolled left edge and is long enough to reach the right side of
        // the viewport even when the columns end before it.
        painter.fillRect(QRectF(-offset, y + height - 0.5, qMax(total_, width + offset), 0.5), borderColor);
    }

    void drawEmpty(QPainter& painter, int y, WorkspaceTheme::Scheme scheme) const
    {
        const QFont font = WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout);
        painter.setFont(font);
        painter.setPen(WorkspaceTheme::secondaryText(scheme));
        const int width = qMax(total_, viewport()->width()) - 2 * emptyPadding;
        const QRect box(emptyPadding - horizontalScrollBar()->value(), y + emptyPadding, width,
                        emptyHeight() - 2 * emptyPadding);
        drawWrapped(painter, box, grid_->emptyMessage_, font, QFontMetrics(font));
    }

    // The grid is also the parent widget, so it outlives the surface. Rows are read through it
    // rather than copied.
    DiagnosticResultGrid* grid_;
    QList<int> widths_;
    QList<int> lefts_;
    int total_ = 0;
    mutable QList<int> heights_;
    mutable int headingHeight_ = -1;
    // Row and column of the selected cell; row -1 is a heading and {-2, -2} is no selection.
    QPair<int, int> selected_{-2, -2};
};

} // namespace detail

DiagnosticResultGrid::DiagnosticResultGrid(DiagnosticTable table, QString emptyMessage, bool previewOnly,
                                           QWidget* parent)
    : QWidget(parent), table_(std::move(table)), emptyMessage_(std::move(emptyMessage)), previewOnly_(previewOnly)
{
    // Has to be ready before viewportChanged() at the end of the constructor, which derives the
    // actual widths from it.
    naturalWidths_ = naturalWidths(table_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    hintRow_ = new QWidget(this);
    auto* hintLayout = new QHBoxLayout(hintRow_);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(4);
    hintIcon_ = new QLabel(hintRow_);
    hintLabel_ = new QLabel(tr("Scroll sideways for more columns"), hintRow_);
    hintLabel_->setTextFormat(Qt::PlainText);
    hintLabel_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    detailsButton_ = new QPushButton(tr("View Full Values…"), hintRow_);
    detailsButton_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::subheadline));
    connect(detailsButton_, &QPushButton::clicked, this, &DiagnosticResultGrid::showDetails);
    hintLayout->addWidget(hintIcon_);
    hintLayout->addWidget(hintLabel_);
    hintLayout->addStretch(1);
    hintLayout->addWidget(detailsButton_);
    layout->addWidget(hintRow_);

    frame_ = new GridFrame(this);
    auto* frameLayout = new QVBoxLayout(frame_);
    // Leaves room for the border that the frame paints; viewportChanged() adds 2 to the height for
    // these margins.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    surface_ = new detail::GridSurface(this);
    frameLayout->addWidget(surface_);
    layout->addWidget(frame_);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applySchemeColors();
    // Comes last because it uses the surface, the frame and the hint widgets.
    viewportChanged();
}

DiagnosticResultGrid::DiagnosticResultGrid(DiagnosticTable table, bool previewOnly, QWidget* parent)
    : DiagnosticResultGrid(std::move(table), defaultEmptyMessage(), previewOnly, parent)
{
}

DiagnosticResultGrid::~DiagnosticResultGrid() = default;

QString DiagnosticResultGrid::defaultEmptyMessage()
{
    return tr("No entries returned.");
}

void DiagnosticResultGrid::setTable(DiagnosticTable table)
{
    // An open sheet was built from the old table, so it is closed before that table is replaced.
    if (details_)
        details_->close();
    table_ = std::move(table);
    naturalWidths_ = naturalWidths(table_);
    surface_->reset();
    // Clearing the widths makes the next setWidths() see a change. If the new table had the same
    // widths, it would otherwise return early and keep the scroll range of the old rows.
    surface_->setWidths({});
    viewportChanged();
}

QFont DiagnosticResultGrid::cellFont()
{
    return WorkspaceTheme::systemFont(13);
}

QFont DiagnosticResultGrid::headingFont()
{
    return WorkspaceTheme::systemFont(13, QFont::DemiBold);
}

int DiagnosticResultGrid::headingMinimum(const QString& heading)
{
    const auto found = headingMinimums().constFind(heading);
    if (found != headingMinimums().constEnd())
        return *found;
    // For headings not in the table, the width grows with length from 118 up: 4 characters give 54
    // and so 118, while 20 give 182.
    return qMax(8 * int(text::graphemeCount(heading)) + 22, 118);
}

// Looks at a limited number of rows and characters, so the cost does not grow with the table. A
// longer cell outside the sample wraps instead of widening the column.
int DiagnosticResultGrid::cellWidth(const DiagnosticTable& table, int column)
{
    const QFontMetricsF metrics(cellFont());
    qreal widest = 0;
    bool any = false;
    const qsizetype rows = qMin<qsizetype>(table.rows.size(), measuredRows);
    for (qsizetype row = 0; row < rows; ++row) {
        const QStringList& cells = table.rows[row];
        // A row may have fewer cells than there are columns; it has no say in the widths of the
        // missing ones.
        if (cells.size() <= column)
            continue;
        QString measured = text::graphemePrefix(cells[column], measuredCharacters);
        // Measured as one line.
        for (QChar& ch : measured) {
            if (ch == u'\n' || ch == u'\r' || ch == u'\t')
                ch = u' ';
        }
        // The extra 24 covers the 10 of padding on either side with a little to spare, so a fully
        // measured text fits on one line unless the cap applies.
        widest = qMax(widest, metrics.horizontalAdvance(measured) + 24);
        any = true;
    }
    // With nothing to measure, 0 lets the heading's minimum decide in naturalWidths().
    if (!any)
        return 0;
    return qMin(int(std::ceil(widest)), cellWidthCap);
}

QList<int> DiagnosticResultGrid::naturalWidths(const DiagnosticTable& table)
{
    QList<int> widths;
    widths.reserve(table.columns.size());
    for (int column = 0; column < table.columns.size(); ++column)
        widths.append(qMax(headingMinimum(table.columns[column]), cellWidth(table, column)));
    return widths;
}

// Stretches columns in proportion to fill a wider viewport and never shrinks them; a narrower
// viewport scrolls sideways instead.
QList<int> DiagnosticResultGrid::filledWidths(const QList<int>& natural, qreal viewport)
{
    qint64 total = 0;
    for (int width : natural)
        total += width;
    if (total <= 0 || viewport <= total)
        return natural;
    const qreal scale = viewport / qreal(total);
    QList<int> filled;
    filled.reserve(natural.size());
    // Rounding down keeps the sum within the viewport, so no sideways scrolling arises: 100 and
    // 200 in a viewport of 451 become 150 and 300.
    for (int width : natural)
        filled.append(int(std::floor(width * scale)));
    return filled;
}

int DiagnosticResultGrid::boundedHeight(qsizetype rows)
{
    // Counts the heading as one more row and stops at 440: 7 rows give 336, and 10 rows would give
    // 462 and so get 440. The 64-bit product avoids overflow for huge tables.
    return int(qMin<qint64>((qint64(rows) + 1) * 42, 440));
}

QList<int> DiagnosticResultGrid::columnWidths() const
{
    return surface_->widths();
}

bool DiagnosticResultGrid::showsSidewaysHint() const
{
    // No hint before the width is known, and an excess of a single point does not count as
    // overflow.
    return viewport() > 0 && surface_->totalWidth() > viewport() + 1;
}

bool DiagnosticResultGrid::showsDetailsButton() const
{
    return !table_.rows.isEmpty() && !previewOnly_;
}

QAbstractScrollArea* DiagnosticResultGrid::scrollArea() const
{
    return surface_;
}

QPair<int, int> DiagnosticResultGrid::cellAt(QPoint viewportPoint) const
{
    return surface_->cellAt(viewportPoint);
}

QRect DiagnosticResultGrid::cellRect(int row, int column) const
{
    return surface_->cellRect(row, column);
}

// The one source of cell text for measuring, drawing, tooltips and copying. A negative row gives
// the heading, a cell missing from a short row gives a dash, and a position outside the table
// gives an empty string.
QString DiagnosticResultGrid::cellText(int row, int column) const
{
    if (column < 0 || column >= table_.columns.size())
        return {};
    if (row < 0)
        return table_.columns[column];
    if (row >= table_.rows.size())
        return {};
    const QStringList& cells = table_.rows[row];
    return column < cells.size() ? cells[column] : QStringLiteral("—");
}

DiagnosticTableDetails* DiagnosticResultGrid::detailsSheet() const
{
    return details_.data();
}

void DiagnosticResultGrid::showDetails()
{
    // Does nothing when the button would be hidden or a sheet is already open, so there is at most
    // one.
    if (!showsDetailsButton() || details_)
        return;
    // A new sheet each time, so it always opens on the first row.
    details_ = new DiagnosticTableDetails(table_, this);
    details_->setAttribute(Qt::WA_DeleteOnClose);
    details_->open();
}

void DiagnosticResultGrid::viewportChanged()
{
    // Widths come first, because the content height below depends on how the text wraps in them.
    surface_->setWidths(filledWidths(naturalWidths_, viewport()));
    if (table_.rows.size() >= fewRows) {
        frame_->setFixedHeight(boundedHeight(table_.rows.size()));
    } else {
        int height = surface_->contentHeight() + 2;
        // The horizontal bar takes its space from the viewport, so its height is added to keep the
        // last row visible.
        if (surface_->totalWidth() > surface_->viewport()->width())
            height += surface_->horizontalScrollBar()->sizeHint().height();
        frame_->setFixedHeight(height);
    }
    updateHint();
}

void DiagnosticResultGrid::updateHint()
{
    const bool sideways = showsSidewaysHint();
    const bool details = showsDetailsButton();
    hintIcon_->setVisible(sideways);
    hintLabel_->setVisible(sideways);
    detailsButton_->setVisible(details);
    // Hiding the whole row, not just its parts, lets the frame move up when there is nothing to
    // show.
    hintRow_->setVisible(details || sideways);
}

void DiagnosticResultGrid::applySchemeColors()
{
    const QColor secondary = WorkspaceTheme::secondaryText(this);
    QPalette labelPalette = hintLabel_->palette();
    labelPalette.setColor(QPalette::WindowText, secondary);
    hintLabel_->setPalette(labelPalette);
    // The icon is a picture in a fixed colour, so it has to be made again when the palette
    // changes; changeEvent() does that.
    hintIcon_->setPixmap(
        WorkspaceSymbol::pixmap(QStringLiteral("arrow.left.and.right"), 12, secondary, devicePixelRatioF()));
}

void DiagnosticResultGrid::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applySchemeColors();
    QWidget::changeEvent(event);
}

} // namespace ov
