/*
 * Checks how a diagnostic result table is measured, laid out, scrolled, coloured and opened in a
 * full-values sheet. The width and height rules are static functions tested on plain data, while
 * layout, colours and input are checked on real grids placed in a ViewTestHost of a given size.
 * One helper generates tables of a requested shape, and another supplies hand-picked short, long
 * and overfull rows. Geometry read from a shown grid is in viewport coordinates, with row -1
 * standing for the heading, so it is valid only after layout and moves with the scroll position.
 * Several tests also save screenshots and fail if saving fails.
 */
#include "ViewTestHost.h"

#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/DiagnosticTableDetails.h"
#include "diagnostics/views/PlainToolTip.h"
#include "support/TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// A negative cell count gives each row one cell per column. A smaller count leaves rows short, and
// 0 makes rows that exist but hold no cells. The text encodes its position, so row 2, column 1
// reads "r2c1" and a misplaced cell is easy to spot.
DiagnosticTable makeTable(QStringList columns, int rows, int cells = -1)
{
    DiagnosticTable table;
    table.columns = columns;
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < (cells < 0 ? columns.size() : cells); ++c)
            row.append(QStringLiteral("r%1c%2").arg(r).arg(c));
        table.rows.append(row);
    }
    return table;
}

// Expected column width for a cell: its advance in the grid's own font plus 24, rounded up, so an
// advance of 80.3 gives 105. Computing it here keeps the expectations independent of the fonts
// installed on the machine.
int measured(const QString& text)
{
    return int(std::ceil(QFontMetricsF(DiagnosticResultGrid::cellFont()).horizontalAdvance(text) + 24));
}

// Tests refer to these rows by index. Row 2 lacks its last cell, and row 3 has a wrapping value
// plus a fourth cell with no column to go in, so reordering them breaks the expectations below.
DiagnosticTable adapters()
{
    DiagnosticTable table;
    table.columns = {QStringLiteral("Adapter"), QStringLiteral("Status"), QStringLiteral("IP Address")};
    table.rows = {
        {QStringLiteral("en0"), QStringLiteral("active"), QStringLiteral("192.168.1.24")},
        {QStringLiteral("en1"), QStringLiteral("inactive"), QStringLiteral("fe80::1c2b:3aff:fe4d:9e10%en1")},
        {QStringLiteral("bridge0"), QStringLiteral("active")},
        {QStringLiteral("utun3"), QStringLiteral("active"), QStringLiteral("10.8.0.2 ") + QStringLiteral("and a long value that wraps within the column ").repeated(6),
         QStringLiteral("never shown")},
    };
    return table;
}

} // namespace

TEST(ResultGridTest, HeadingMinimums)
{
    // Headings outside the groups get 8 per character plus 22, but at least 118. "Name" would come
    // to 54 and is raised to 118, while the 19 characters of "Signed-in User Name" give 174. The
    // two parts meet at 12 characters.
    const std::pair<const char*, int> cases[] = {
        {"Value", 320},    {"Install Location", 320}, {"Evidence", 320}, {"Matched Device", 245},
        {"Mount", 220},    {"Device / Share", 220},   {"Next Hop", 190}, {"DNS", 177},
        {"Display name", 170}, {"Printer", 170},      {"Available Date", 145}, {"Adapter", 140},
        {"Expires", 100},  {"Health", 76},            {"Free %", 76},    {"DHCP", 76},
        // Not in a group: the character-count rule, matched case-sensitively.
        {"health", 118},   {"Name", 118},             {"Abcdefghijklmnopqrs", 8 * 19 + 22},
        {"", 118},         {"Signed-in User Name", 174},
    };
    for (const auto& [heading, minimum] : cases)
        EXPECT_EQ(DiagnosticResultGrid::headingMinimum(QString::fromUtf8(heading)), minimum) << heading;
    // Characters are user-perceived: a flag is one character.
    EXPECT_EQ(DiagnosticResultGrid::headingMinimum(QString::fromUtf8("\U0001F1E9\U0001F1EA").repeated(15)),
              8 * 15 + 22);
}

// A column's natural width is the larger of its heading minimum and its widest sampled cell. The
// port cell beats its heading here, while "x" and "a" lose to 320 and 118.
TEST(ResultGridTest, CellWidthsFromTheFirstFiftyRows)
{
    DiagnosticTable table;
    table.columns = {QStringLiteral("Port"), QStringLiteral("Value"), QStringLiteral("Name")};
    const QString portCell = QStringLiteral("65535/tcp-listen");
    for (int r = 0; r < 50; ++r)
        table.rows.append(QStringList{r == 7 ? portCell : QStringLiteral("22"), QStringLiteral("x"), QStringLiteral("a")});
    // Row 51 and shorter rows do not count.
    table.rows.append(QStringList{QStringLiteral("W").repeated(80), QStringLiteral("W").repeated(80), QStringLiteral("W").repeated(80)});
    table.rows.append(QStringList{});

    // The port text has to be wider than the heading minimum of 76. Otherwise the heading would
    // decide and the natural width checked below would not come from the cell.
    ASSERT_GT(measured(portCell), 76);
    EXPECT_EQ(DiagnosticResultGrid::cellWidth(table, 0), measured(portCell));
    EXPECT_EQ(DiagnosticResultGrid::naturalWidths(table), (QList<int>{measured(portCell), 320, 118}));

    // A wide cell is capped at 360.
    table.rows[3][2] = QStringLiteral("W").repeated(60);
    EXPECT_EQ(DiagnosticResultGrid::cellWidth(table, 2), 360);
    // Only the first 96 characters are measured.
    table.rows[3][2] = QString(96, QChar(0x200B)) + QStringLiteral("WWWWWWWWWW");
    // The 96 zero-width spaces use up the measured part, so the W characters after them add
    // nothing and the "a" in the other rows is the widest cell again.
    EXPECT_EQ(DiagnosticResultGrid::cellWidth(table, 2), measured(QStringLiteral("a")));
    // No cell collected: the heading decides.
    EXPECT_EQ(DiagnosticResultGrid::cellWidth(makeTable({QStringLiteral("Port")}, 0), 0), 0);
    // Rows without cells behave like no rows: the cell width stays 0 and the heading minimum of 76
    // is used.
    EXPECT_EQ(DiagnosticResultGrid::naturalWidths(makeTable({QStringLiteral("Port")}, 3, 0)), QList<int>{76});
}

TEST(ResultGridTest, WidthsFillTheVisibleWidthInProportion)
{
    // The natural widths add up to 400, so a view of 800 doubles both columns.
    EXPECT_EQ(DiagnosticResultGrid::filledWidths({150, 250}, 800), (QList<int>{300, 500}));
    // A view narrower than the sum does not shrink the columns; the grid scrolls sideways instead.
    EXPECT_EQ(DiagnosticResultGrid::filledWidths({150, 250}, 300), (QList<int>{150, 250}));
    EXPECT_EQ(DiagnosticResultGrid::filledWidths({150, 250}, 400), (QList<int>{150, 250}));
    // Each share is 166.67 and is rounded down, which leaves 2 of the 500 pixels unused. Rounding
    // up would make the columns wider than the view and bring in a sideways scroll bar.
    EXPECT_EQ(DiagnosticResultGrid::filledWidths({100, 100, 100}, 500), (QList<int>{166, 166, 166}));
    EXPECT_EQ(DiagnosticResultGrid::filledWidths({}, 500), QList<int>{});
}

TEST(ResultGridTest, NarrowTableStretchesWithoutHint)
{
    auto* grid = new DiagnosticResultGrid(adapters());
    test::ViewTestHost host(grid, {760, 320});
    const qreal viewport = grid->viewport();
    ASSERT_GT(viewport, 140 + 100 + 177);
    int total = 0;
    for (int width : grid->columnWidths())
        total += width;
    // Rounding down costs each of the three columns less than one pixel, so the total may fall
    // short of the view by up to 3 but must not exceed it.
    EXPECT_LE(total, viewport);
    EXPECT_GE(total, viewport - 3);
    EXPECT_FALSE(grid->showsSidewaysHint());
    EXPECT_TRUE(grid->showsDetailsButton());
    EXPECT_TRUE(grid->detailsButton()->isVisible());
    EXPECT_EQ(grid->scrollArea()->horizontalScrollBar()->maximum(), 0);
    // Short rows show "—"; extra cells never show.
    EXPECT_EQ(grid->cellText(2, 2), QStringLiteral("—"));
    // Row 3 does hold a fourth cell, but the column count limits what can be read, so the result
    // is an empty string and not the dash used for a missing cell.
    EXPECT_EQ(grid->cellText(3, 3), QString());
    // A short table scrolls only sideways and is as tall as its rows.
    EXPECT_EQ(grid->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QRect lastRow = grid->cellRect(3, 0);
    ASSERT_TRUE(lastRow.isValid());
    // QRect::bottom() is the last pixel inside the rectangle, so adding 1 gives the height that
    // ends exactly at the row's edge.
    EXPECT_EQ(grid->scrollArea()->viewport()->height(), lastRow.bottom() + 1);
    // The long value wraps, so its row is taller than the others.
    EXPECT_GT(grid->cellRect(3, 2).height(), grid->cellRect(0, 2).height());
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("result-grid-adapters")));
}

TEST(ResultGridTest, WideTableScrollsSidewaysWithHint)
{
    DiagnosticTable table = makeTable({QStringLiteral("Value"), QStringLiteral("Path"), QStringLiteral("Subject"),
                                       QStringLiteral("Issuer"), QStringLiteral("Mount"), QStringLiteral("State"),
                                       QStringLiteral("Description"), QStringLiteral("Evidence")},
                                      4);
    // The third argument turns the details button off even though the table has rows.
    auto* grid = new DiagnosticResultGrid(table, QString(), true);
    // Before the first layout nothing is measured: no stretch, no hint.
    EXPECT_EQ(grid->viewport(), 0);
    EXPECT_FALSE(grid->showsSidewaysHint());
    test::ViewTestHost host(grid, {640, 300});
    EXPECT_TRUE(grid->showsSidewaysHint());
    EXPECT_FALSE(grid->showsDetailsButton());
    EXPECT_FALSE(grid->detailsButton()->isVisible());
    // These widths add up to 2240, far more than the 640 wide host, so they keep their natural
    // size. The generated cells are short, which leaves the heading minimums to decide.
    EXPECT_EQ(grid->columnWidths(), (QList<int>{320, 320, 320, 320, 220, 100, 320, 320}));
    QScrollBar* sideways = grid->scrollArea()->horizontalScrollBar();
    // The bar's range is the part of the 2240 pixels that does not fit in the view.
    EXPECT_EQ(sideways->maximum(), 2240 - int(grid->viewport()));
    EXPECT_TRUE(sideways->isVisible());

    const QRect before = grid->cellRect(0, 3);
    sideways->setValue(500);
    test::ViewTestHost::settle();
    // Cell rectangles follow the scroll position: moving the bar by 500 shifts the same cell 500
    // to the left.
    EXPECT_EQ(grid->cellRect(0, 3).left(), before.left() - 500);
    // cellAt() is the inverse of cellRect() and returns row, then column. Both must apply the same
    // sideways offset, or clicks and tool tips would land on the wrong cell after scrolling.
    EXPECT_EQ(grid->cellAt(grid->cellRect(1, 3).center()), qMakePair(1, 3));
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("result-grid-sideways")));
}

TEST(ResultGridTest, EmptyTableShowsHeadingAndMessage)
{
    DiagnosticTable narrow = makeTable({QStringLiteral("Printer"), QStringLiteral("State")}, 0);
    auto* grid = new DiagnosticResultGrid(narrow, QStringLiteral("No printers are configured."));
    test::ViewTestHost host(grid, {600, 200});
    EXPECT_FALSE(grid->showsDetailsButton());
    EXPECT_FALSE(grid->showsSidewaysHint());
    EXPECT_EQ(grid->emptyMessage(), QStringLiteral("No printers are configured."));
    // The view has to be taller than the heading row by more than 22, which leaves room for the
    // message below it.
    EXPECT_GT(grid->scrollArea()->viewport()->height(), grid->cellRect(-1, 0).height() + 22);
    // Without a message argument the grid falls back to its general text.
    EXPECT_EQ(DiagnosticResultGrid(narrow).emptyMessage(), QStringLiteral("No entries returned."));
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("result-grid-empty")));

    // The hint appears only when the heading row is wider than the view.
    auto* wide = new DiagnosticResultGrid(makeTable({QStringLiteral("Value"), QStringLiteral("Path")}, 0));
    // The two headings need 320 each, so 640 does not fit in 500. The printer table above needs
    // only 170 plus 100 in a view of 600.
    test::ViewTestHost wideHost(wide, {500, 200});
    EXPECT_TRUE(wide->showsSidewaysHint());
    EXPECT_FALSE(wide->showsDetailsButton());
}

TEST(ResultGridTest, HeightDependsOnTheRowCount)
{
    // The heights fit 42 for the heading and for each row, up to a limit of 440: 7 rows give 8 *
    // 42 = 336 and 9 give 420, while 10 would give 462 and are cut to 440.
    const std::pair<int, int> cases[] = {{7, 336}, {9, 420}, {10, 440}, {10000, 440}};
    for (const auto& [rows, height] : cases) {
        EXPECT_EQ(DiagnosticResultGrid::boundedHeight(rows), height);
        auto* grid = new DiagnosticResultGrid(makeTable({QStringLiteral("Process"), QStringLiteral("PID")}, rows));
        test::ViewTestHost host(grid, {500, 600});
        // The bounded height belongs to the widget around the scroll area, so the viewport is not
        // the place to measure it.
        EXPECT_EQ(grid->scrollArea()->parentWidget()->height(), height) << rows;
        EXPECT_EQ(grid->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    // Six rows is the largest table without vertical scrolling. It grows to the height of its rows
    // instead of using the bounded height.
    auto* six = new DiagnosticResultGrid(makeTable({QStringLiteral("Process"), QStringLiteral("PID")}, 6));
    test::ViewTestHost host(six, {500, 600});
    EXPECT_EQ(six->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(six->scrollArea()->viewport()->height(), six->cellRect(5, 0).bottom() + 1);
}

TEST(ResultGridTest, LongTableScrollsRowsUnderAFixedHeading)
{
    auto* grid = new DiagnosticResultGrid(makeTable({QStringLiteral("Process"), QStringLiteral("PID"),
                                                     QStringLiteral("CPU %"), QStringLiteral("Memory %")},
                                                    10000));
    test::ViewTestHost host(grid, {700, 600});
    QScrollBar* vertical = grid->scrollArea()->verticalScrollBar();
    // Even if the bar moves one row per step, this holds as long as fewer than 20 of the 10000
    // rows fit in the view.
    EXPECT_GT(vertical->maximum(), 9980);
    vertical->setValue(vertical->maximum());
    test::ViewTestHost::settle();
    // The last row is in view, the heading still on top.
    EXPECT_TRUE(grid->cellRect(9999, 0).isValid());
    EXPECT_LE(grid->cellRect(9999, 0).bottom(), grid->scrollArea()->viewport()->height());
    // A point near the top still reports row -1 after scrolling to the end, which shows that the
    // heading does not move with the rows.
    EXPECT_EQ(grid->cellAt({5, 5}), qMakePair(-1, 0));
    EXPECT_EQ(grid->cellText(9999, 1), QStringLiteral("r9999c1"));
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("result-grid-long")));
}

TEST(ResultGridTest, CellsAreShownAsPlainText)
{
    // The text mixes tags with an entity, so both kinds of accidental HTML handling would change
    // it.
    const QString html = QStringLiteral("<b>bold</b> &amp; <a href=\"x\">link</a>");
    DiagnosticTable table;
    table.columns = {QStringLiteral("Name"), QStringLiteral("Value")};
    table.rows = {{QStringLiteral("<i>heading</i>"), html}};
    auto* grid = new DiagnosticResultGrid(table);
    test::ViewTestHost host(grid, {700, 200});
    EXPECT_EQ(grid->cellText(0, 1), html);

    // The tool tip shows the whole text, escaped.
    const QRect cell = grid->cellRect(0, 1);
    QWidget* viewport = grid->scrollArea()->viewport();
    // A tool tip event carries the position twice: local to the viewport to find the cell, and
    // global to place the tip on the screen.
    QHelpEvent help(QEvent::ToolTip, cell.center(), viewport->mapToGlobal(cell.center()));
    QApplication::sendEvent(viewport, &help);
    EXPECT_EQ(QToolTip::text(), plainToolTip(html));
    QTextDocument shown;
    // Qt may treat tool tip text as rich text, so the escaped form is rendered as HTML here and
    // must give back the original, including the literal "&amp;".
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), html);
    QToolTip::hideText();

    // Selecting a cell and copying gives its text unchanged.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
    // The click lands on the viewport, which receives mouse events, while the copy shortcut goes
    // to the scroll area that handles the keys.
    QTest::keySequence(grid->scrollArea(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), html);

    // The sheet's labels are plain text too.
    grid->showDetails();
    ASSERT_NE(grid->detailsSheet(), nullptr);
    const QList<QLabel*>& values = grid->detailsSheet()->valueLabels();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[1]->text(), html);
    // Checking text() alone is not enough, because a QLabel returns its raw string even when it
    // draws it as rich text.
    EXPECT_EQ(values[1]->textFormat(), Qt::PlainText);
    EXPECT_EQ(grid->detailsSheet()->rowPicker()->itemText(0), QStringLiteral("1 · <i>heading</i>"));
    grid->detailsSheet()->close();
}

TEST(ResultGridTest, FullValuesSheetStepsThroughRows)
{
    DiagnosticTable table = adapters();
    // The fifth row has no cells at all, so its picker entry falls back to "Row" and its values
    // become dashes.
    table.rows.append(QStringList{});
    auto* grid = new DiagnosticResultGrid(table);
    test::ViewTestHost host(grid, {700, 300});

    QTest::mouseClick(grid->detailsButton(), Qt::LeftButton);
    test::ViewTestHost::settle();
    // The QPointer turns null when the sheet is destroyed, which lets the end of the test tell a
    // deleted sheet from a merely hidden one.
    QPointer<DiagnosticTableDetails> sheet = grid->detailsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_GE(sheet->width(), 590);
    EXPECT_EQ(sheet->index(), 0);
    EXPECT_FALSE(sheet->previousButton()->isEnabled());
    EXPECT_TRUE(sheet->nextButton()->isEnabled());
    EXPECT_EQ(sheet->rowPicker()->count(), 5);
    EXPECT_EQ(sheet->rowPicker()->itemText(2), QStringLiteral("3 · bridge0"));
    EXPECT_EQ(sheet->rowPicker()->itemText(4), QStringLiteral("5 · Row"));
    EXPECT_LE(sheet->rowPicker()->maximumWidth(), 260);
    ASSERT_EQ(sheet->nameLabels().size(), 3);
    EXPECT_EQ(sheet->nameLabels()[2]->text(), QStringLiteral("IP Address"));
    EXPECT_EQ(sheet->valueLabels()[2]->text(), QStringLiteral("192.168.1.24"));
    EXPECT_TRUE(sheet->grab().save(test::screenshotPath(QStringLiteral("result-grid-full-values-light"))));
    // The sheet follows the scheme of the page that opened it.
    host.setScheme(WorkspaceTheme::Scheme::dark);
    EXPECT_EQ(WorkspaceTheme::schemeOf(sheet.data()), WorkspaceTheme::Scheme::dark);
    EXPECT_TRUE(sheet->grab().save(test::screenshotPath(QStringLiteral("result-grid-full-values-dark"))));

    QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
    // Two clicks lead from row 0 to row 2. The buttons and the picker share one index, so the
    // picker has to follow here and drives the index itself below.
    EXPECT_EQ(sheet->index(), 2);
    EXPECT_EQ(sheet->rowPicker()->currentIndex(), 2);
    // A short row shows "—"; an extra cell is not shown.
    EXPECT_EQ(sheet->valueLabels()[2]->text(), QStringLiteral("—"));
    sheet->rowPicker()->setCurrentIndex(3);
    EXPECT_EQ(sheet->index(), 3);
    // Row 3 has four cells, yet the sheet makes one value label per column.
    EXPECT_EQ(sheet->valueLabels().size(), 3);
    sheet->rowPicker()->setCurrentIndex(4);
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
    EXPECT_TRUE(sheet->previousButton()->isEnabled());
    EXPECT_EQ(sheet->valueLabels()[0]->text(), QStringLiteral("—"));

    // Escape closes it; the next sheet opens on the first row again.
    QTest::keyClick(sheet, Qt::Key_Escape);
    test::ViewTestHost::settle();
    // Deferred deletions wait for the event loop, which the test does not run itself, so they are
    // delivered by hand before checking that the sheet is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(grid->detailsSheet(), nullptr);
    grid->showDetails();
    ASSERT_NE(grid->detailsSheet(), nullptr);
    // The previous sheet was closed on index 4, so a result of 0 shows that the position is not
    // carried over.
    EXPECT_EQ(grid->detailsSheet()->index(), 0);
    QTest::mouseClick(grid->detailsSheet()->doneButton(), Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid->detailsSheet(), nullptr);
}

// With a single row, index 0 is both the first and the last, so neither direction has anywhere to
// go.
TEST(ResultGridTest, OneRowSheetDisablesBothSteps)
{
    auto* grid = new DiagnosticResultGrid(makeTable({QStringLiteral("Name")}, 1));
    test::ViewTestHost host(grid, {500, 200});
    grid->showDetails();
    ASSERT_NE(grid->detailsSheet(), nullptr);
    EXPECT_FALSE(grid->detailsSheet()->previousButton()->isEnabled());
    EXPECT_FALSE(grid->detailsSheet()->nextButton()->isEnabled());
    grid->detailsSheet()->close();
}

TEST(ResultGridTest, RedrawsInTheDarkScheme)
{
    auto* grid = new DiagnosticResultGrid(adapters());
    test::ViewTestHost host(grid, {600, 300});
    QWidget* viewport = grid->scrollArea()->viewport();
    // Three pixels in from the corner the sample hits the cell's background and not its text. The
    // same point is read again after the scheme change.
    const QPoint headingPad = grid->cellRect(-1, 0).topLeft() + QPoint(3, 3);
    EXPECT_EQ(test::pixelAt(viewport, headingPad).name(), QStringLiteral("#f1f6f9"));
    host.setScheme(WorkspaceTheme::Scheme::dark);
    EXPECT_EQ(test::pixelAt(viewport, headingPad).name(), QStringLiteral("#1f303f"));
    // Odd rows take the card colour.
    EXPECT_EQ(test::pixelAt(viewport, grid->cellRect(1, 0).topLeft() + QPoint(3, 3)).name(), QStringLiteral("#182634"));
}

TEST(ResultGridTest, ReplacesTablesOfEveryShapeWhileShown)
{
    // Narrow and wider than the view, with no, few and many rows.
    const QStringList narrow = {QStringLiteral("Process"), QStringLiteral("PID")};
    // Four columns of 320 need 1280, twice the width of the host, so these tables scroll sideways.
    const QStringList wide = {QStringLiteral("Value"), QStringLiteral("Path"), QStringLiteral("Subject"),
                              QStringLiteral("Issuer")};
    QList<DiagnosticTable> shapes;
    for (const QStringList& columns : {narrow, wide}) {
        // The counts cover the empty table, both sides of the switch between 6 and 7 rows, and a
        // table long enough to reach the height limit.
        for (int rows : {0, 3, 6, 7, 20})
            shapes.append(makeTable(columns, rows));
    }
    // Nine rows with one cell each in four columns add short rows to a vertically scrolling table.
    shapes.append(makeTable(wide, 9, 1));
    // The 11 shapes give 121 pairs, including each shape replaced by itself. Leftover widths,
    // scroll policies or heights from the old table would show up in one of the transitions.
    for (const DiagnosticTable& from : shapes) {
        for (const DiagnosticTable& to : shapes) {
            auto* grid = new DiagnosticResultGrid(from);
            test::ViewTestHost host(grid, {640, 600});
            // The table is replaced only after the host has shown the grid, so an existing layout
            // has to be updated and not just built for the first time.
            grid->setTable(to);
            test::ViewTestHost::settle();
            const int rows = int(to.rows.size());
            const auto label = QStringLiteral("%1x%2 -> %3x%4")
                                   .arg(from.rows.size())
                                   .arg(from.columns.size())
                                   .arg(rows)
                                   .arg(to.columns.size())
                                   .toStdString();
            EXPECT_EQ(grid->columnWidths().size(), to.columns.size()) << label;
            EXPECT_EQ(grid->scrollArea()->verticalScrollBarPolicy(),
                      rows >= 7 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff)
                << label;
            // Below 7 rows the height depends on the row contents, so there is no fixed number to
            // compare with.
            if (rows >= 7) {
                EXPECT_EQ(grid->scrollArea()->parentWidget()->height(), DiagnosticResultGrid::boundedHeight(rows))
                    << label;
            }
            if (rows > 0) {
                EXPECT_TRUE(grid->cellRect(0, 0).isValid()) << label;
            }
            // The button follows the new table's row count, so it has to appear when rows arrive
            // and go away when they are removed.
            EXPECT_EQ(grid->showsDetailsButton(), rows > 0) << label;
        }
    }
}
