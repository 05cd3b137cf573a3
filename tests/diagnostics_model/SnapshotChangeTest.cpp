/*
 * Checks the comparison of two snapshots, which yields a flat list of changes naming page, block
 * and field with the text before and after. Helpers build snapshots from readings and blocks, and
 * each test compares the result with a complete expected list, so the order of rows matters as
 * much as their content. The cases run from no difference, through pages and blocks present on one
 * side, to changed fields, tables, output and status. The set of pages passed in limits which
 * pages are compared.
 */
#include "diagnostics/model/SnapshotChange.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

// The text reported for a side on which the value is missing.
const QString dash = QStringLiteral("—");

LocalSnapshot snapshotOf(QList<LocalReading> readings)
{
    return LocalSnapshot(std::move(readings), QStringLiteral("host"));
}

LocalReading reading(DiagnosticPage page, QList<DiagnosticBlock> blocks)
{
    // The time is the same in every reading, so the differences found come from the blocks and
    // pages alone.
    return LocalReading{page, fromReferenceSeconds(1000), std::move(blocks)};
}

DiagnosticBlock block(const QString& title, QList<DiagnosticField> fields = {})
{
    return DiagnosticBlock{title, std::move(fields)};
}

// The widest scope, for tests in which the page filter should leave nothing out.
QSet<DiagnosticPage> everyPage()
{
    QSet<DiagnosticPage> pages;
    for (const auto page : DiagnosticPage::allCases())
        pages.insert(page);
    return pages;
}

SnapshotChange change(DiagnosticPage page, const QString& block, const QString& field, const QString& before,
                      const QString& after)
{
    return {page, block, field, before, after};
}

} // namespace

namespace ov {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// SnapshotChange; a failed comparison then prints readable rows.
void PrintTo(const SnapshotChange& c, std::ostream* os)
{
    *os << '{' << c.page.rawValue().toStdString() << " | " << c.block.toStdString() << " | "
        << c.field.toStdString() << " | " << c.before.toStdString() << " → " << c.after.toStdString() << '}';
}
} // namespace ov

TEST(SnapshotComparisonTest, IdenticalSnapshotsOrEmptyScopeGiveNothing)
{
    const LocalSnapshot a = snapshotOf({reading(DiagnosticPage::storage, {block(QStringLiteral("Disk"), {{QStringLiteral("Free"), QStringLiteral("1")}})})});
    const LocalSnapshot b = snapshotOf({reading(DiagnosticPage::network, {})});
    EXPECT_TRUE(compareSnapshots(a, a, everyPage()).isEmpty());
    // The two snapshots cover different pages, so the empty scope alone accounts for the empty
    // result.
    EXPECT_TRUE(compareSnapshots(a, b, {}).isEmpty());
}

TEST(SnapshotComparisonTest, CoverageRows)
{
    // A reading with no blocks still counts as collected.
    const LocalSnapshot older = snapshotOf({reading(DiagnosticPage::identity, {}), reading(DiagnosticPage::logs, {})});
    const LocalSnapshot newer = snapshotOf({reading(DiagnosticPage::logs, {}), reading(DiagnosticPage::hardware, {})});
    // The page collected on both sides gives no row. The others come in page order, whichever side
    // lacks them, and use the page title as the block name.
    const QList<SnapshotChange> expected = {
        change(DiagnosticPage::identity, QStringLiteral("Identity & Directory"), QStringLiteral("Coverage"),
               QStringLiteral("Collected"), QStringLiteral("Not collected")),
        change(DiagnosticPage::hardware, QStringLiteral("Hardware & Extensions"), QStringLiteral("Coverage"),
               QStringLiteral("Not collected"), QStringLiteral("Collected")),
    };
    EXPECT_EQ(compareSnapshots(older, newer, everyPage()), expected);
    // The scope also applies to coverage: the identity page differs as well but was not asked for.
    EXPECT_EQ(compareSnapshots(older, newer, {DiagnosticPage::hardware}), expected.mid(1));
}

TEST(SnapshotComparisonTest, AddedBlockGivesEveryRowInOrder)
{
    DiagnosticBlock added = block(QStringLiteral("Printers"), {{QStringLiteral("Queue"), QStringLiteral("Office")},
                                                               {QStringLiteral("Driver"), QStringLiteral("PS")}});
    added.table = DiagnosticTable{{QStringLiteral("Name"), QStringLiteral("State")},
                                  {{QStringLiteral("Office"), QStringLiteral("idle")}}};
    added.detail = QStringLiteral("lpstat output");
    added.issue = QString();
    const LocalSnapshot older = snapshotOf({reading(DiagnosticPage::resources, {})});
    const LocalSnapshot newer = snapshotOf({reading(DiagnosticPage::resources, {added})});
    const QString page = QStringLiteral("Printers");
    // Fields come first, sorted by label, so "Driver" precedes "Queue" although the block lists
    // them the other way round. Table, output and status follow in that fixed order. The table
    // becomes one text, with cells joined by " | " and a line for the header and each row. The
    // empty issue still gives a row, since it is present on one side.
    const QList<SnapshotChange> expected = {
        change(DiagnosticPage::resources, page, QStringLiteral("Driver"), dash, QStringLiteral("PS")),
        change(DiagnosticPage::resources, page, QStringLiteral("Queue"), dash, QStringLiteral("Office")),
        change(DiagnosticPage::resources, page, QStringLiteral("Table rows"), dash,
               QStringLiteral("Name | State\nOffice | idle")),
        change(DiagnosticPage::resources, page, QStringLiteral("Output"), dash, QStringLiteral("lpstat output")),
        change(DiagnosticPage::resources, page, QStringLiteral("Collection status"), dash, QString()),
    };
    EXPECT_EQ(compareSnapshots(older, newer, everyPage()), expected);

    // Removed: the same rows the other way round.
    QList<SnapshotChange> reversed;
    // Swapping before and after must be the sole difference, so the row order cannot depend on
    // which snapshot is the newer.
    for (const auto& c : expected)
        reversed.append(change(c.page, c.block, c.field, c.after, c.before));
    EXPECT_EQ(compareSnapshots(newer, older, everyPage()), reversed);
}

// The blocks also change places between the snapshots, which is no change in itself: they are
// matched by title, and "b-block" yields no row.
TEST(SnapshotComparisonTest, ChangedFieldsInTextOrder)
{
    // Upper-case letters sort before lower-case ones; canonically equal texts
    // are one label and equal values.
    const LocalSnapshot older = snapshotOf({reading(DiagnosticPage::network, {
        block(QStringLiteral("b-block"), {{QStringLiteral("x"), QStringLiteral("1")}}),
        block(QStringLiteral("Zed"), {{QStringLiteral("apple"), QStringLiteral("1")},
                                      {QStringLiteral("Zone"), QStringLiteral("Caf\u00e9")},
                                      {QStringLiteral("Dash"), dash},
                                      {QStringLiteral("Re\u0301sume\u0301"), QStringLiteral("old")},
                                      {QStringLiteral("Same"), QStringLiteral("s")}}),
    })});
    const LocalSnapshot newer = snapshotOf({reading(DiagnosticPage::network, {
        block(QStringLiteral("Zed"), {{QStringLiteral("apple"), QStringLiteral("2")},
                                      {QStringLiteral("Zone"), QStringLiteral("Cafe\u0301")},
                                      {QStringLiteral("R\u00e9sum\u00e9"), QStringLiteral("new")},
                                      {QStringLiteral("Same"), QStringLiteral("s")},
                                      {QStringLiteral("\U0001F600"), QStringLiteral("smile")},
                                      {QStringLiteral("\uFF21"), QStringLiteral("wide A")}}),
        block(QStringLiteral("b-block"), {{QStringLiteral("x"), QStringLiteral("1")}}),
    })});
    const QString zed = QStringLiteral("Zed");
    // Labels sort by code point: R, a, U+FF21, then U+1F600. Comparing UTF-16 units would put the
    // emoji before the wide A, because its first surrogate, D83D, is lower than FF21. "Zone" gives
    // no row, as its two spellings of the same word are canonically equal.
    const QList<SnapshotChange> expected = {
        change(DiagnosticPage::network, zed, QStringLiteral("Re\u0301sume\u0301"), QStringLiteral("old"), QStringLiteral("new")),
        change(DiagnosticPage::network, zed, QStringLiteral("apple"), QStringLiteral("1"), QStringLiteral("2")),
        change(DiagnosticPage::network, zed, QStringLiteral("\uFF21"), dash, QStringLiteral("wide A")),
        change(DiagnosticPage::network, zed, QStringLiteral("\U0001F600"), dash, QStringLiteral("smile")),
    };
    // "Dash" holds "—" on one side and is missing on the other: no row.
    EXPECT_EQ(compareSnapshots(older, newer, everyPage()), expected);
}

TEST(SnapshotComparisonTest, TablesOutputAndStatus)
{
    DiagnosticBlock before = block(QStringLiteral("Users"));
    before.table = DiagnosticTable{{QStringLiteral("Name"), QStringLiteral("Home")}, {{QStringLiteral("ada"), QStringLiteral("/Users/ada")}}};
    before.detail = QStringLiteral("dscl");
    DiagnosticBlock after = before;
    // A row shorter than the header is written with the cells it has, so this one ends the table
    // text as plain "bob" with no separator.
    after.table->rows.append({QStringLiteral("bob")});
    after.detail.reset();
    after.issue = QStringLiteral("dscl timed out.");
    // A second block with a title already seen on the page is not compared, so its field produces
    // no row in the expected list.
    DiagnosticBlock duplicate = block(QStringLiteral("Users"), {{QStringLiteral("ignored"), QStringLiteral("x")}});

    // The page occurs twice in this snapshot, and the empty second reading must not displace the
    // first; otherwise the whole "Users" block would be reported as added.
    const LocalSnapshot older = snapshotOf({reading(DiagnosticPage::profiles, {before}), reading(DiagnosticPage::profiles, {})});
    const LocalSnapshot newer = snapshotOf({reading(DiagnosticPage::profiles, {after, duplicate})});
    const QString users = QStringLiteral("Users");
    const QList<SnapshotChange> expected = {
        change(DiagnosticPage::profiles, users, QStringLiteral("Table rows"), QStringLiteral("Name | Home\nada | /Users/ada"),
               QStringLiteral("Name | Home\nada | /Users/ada\nbob")),
        change(DiagnosticPage::profiles, users, QStringLiteral("Output"), QStringLiteral("dscl"), dash),
        change(DiagnosticPage::profiles, users, QStringLiteral("Collection status"), dash, QStringLiteral("dscl timed out.")),
    };
    EXPECT_EQ(compareSnapshots(older, newer, everyPage()), expected);

    // An empty table differs from no table and writes one empty header line.
    DiagnosticBlock empty = block(QStringLiteral("Users"));
    empty.table = DiagnosticTable{};
    const auto rows = compareSnapshots(snapshotOf({reading(DiagnosticPage::profiles, {block(QStringLiteral("Users"))})}),
                                       snapshotOf({reading(DiagnosticPage::profiles, {empty})}), everyPage());
    // The empty text on the right means a table with nothing in it, while the dash on the left
    // means no table at all.
    EXPECT_EQ(rows, (QList<SnapshotChange>{change(DiagnosticPage::profiles, users, QStringLiteral("Table rows"), dash, QString())}));
}

TEST(SnapshotComparisonTest, PagesInDeclarationOrderAndIdentity)
{
    auto one = [](DiagnosticPage page, const QString& value) {
        return reading(page, {block(QStringLiteral("B"), {{QStringLiteral("f"), value}})});
    };
    // Health is listed before storage here and after it in the newer snapshot, so the expected
    // order can come from neither list alone; it is that of the page declarations.
    const LocalSnapshot older = snapshotOf({one(DiagnosticPage::health, QStringLiteral("1")), one(DiagnosticPage::storage, QStringLiteral("1"))});
    const LocalSnapshot newer = snapshotOf({one(DiagnosticPage::storage, QStringLiteral("2")), one(DiagnosticPage::health, QStringLiteral("2"))});
    const auto rows = compareSnapshots(older, newer, everyPage());
    // Fatal, because the checks below index both rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].page, DiagnosticPage::storage);
    EXPECT_EQ(rows[1].page, DiagnosticPage::health);
    // The id joins page, block and field with the control character U+001F. The literal is split
    // because a hex escape takes in every hex digit that follows: written together, the B and the
    // f would become part of the escape.
    EXPECT_EQ(rows[0].id(), QStringLiteral("storage\x1F" "B\x1F" "f"));
}
