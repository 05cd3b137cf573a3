// The rules of a diagnostic page without widgets: header texts, the filter,
// the choice of arrangement and the computed tiles, over recorded readings.
#include "RecordedReadings.h"

#include "diagnostics/views/DiagnosticPageRules.h"
#include "support/TestSupport.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;
namespace Rules = DiagnosticPageRules;
using Arrangement = Rules::Arrangement;

namespace {

// A fixed instant keeps reading ages exact to the second, whatever the time of the run.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Trailing parts default to absent, not to empty. The filter tests compare whole blocks, so that
// difference counts.
DiagnosticBlock block(QString title, QList<DiagnosticField> fields = {}, std::optional<QString> detail = {},
                      std::optional<QString> issue = {}, std::optional<DiagnosticTable> table = {})
{
    return DiagnosticBlock{std::move(title), std::move(fields), std::move(detail), std::move(issue), std::move(table)};
}

QStringList titles(const QList<DiagnosticBlock>& blocks)
{
    QStringList out;
    for (const DiagnosticBlock& b : blocks)
        out.append(b.title);
    return out;
}

// Flattens each tile to "label=value|detail", so one list comparison covers texts and order. A
// tile without detail ends in a bare bar, as in "Store Applications=100|".
QStringList values(const DiagnosticTileGroup& group)
{
    QStringList out;
    for (const DiagnosticTile& tile : group.values)
        out.append(tile.label + u'=' + tile.value + u'|' + tile.detail);
    return out;
}

} // namespace

TEST(PageRulesTest, StatusWordFirstMatchWins)
{
    // Conditions are added without removing the earlier ones, so each step proves that the new one
    // outranks those before it: scanning, then failed, then stale or current, then pending.
    WorkspaceState state;
    const DiagnosticPage page = DiagnosticPage::network;
    EXPECT_EQ(Rules::statusWord(state, page, now), u"Pending scan"_s);
    // Exactly 900 seconds is the last age that counts as current; one second more turns the
    // reading stale.
    state.readings.insert(page, LocalReading{page, now.addSecs(-900), {}});
    EXPECT_EQ(Rules::statusWord(state, page, now), u"Current"_s);
    state.readings[page].collectedAt = now.addSecs(-901);
    EXPECT_EQ(Rules::statusWord(state, page, now), u"Stale"_s);
    state.failures.insert(page, u"The SSH connection was refused."_s);
    EXPECT_EQ(Rules::statusWord(state, page, now), u"Scan failed"_s);
    state.active = page;
    EXPECT_EQ(Rules::statusWord(state, page, now), u"Scanning"_s);
    // The reading, the failure and the active scan all belong to the network page, so another page
    // must still be pending.
    EXPECT_EQ(Rules::statusWord(state, DiagnosticPage::storage, now), u"Pending scan"_s);
}

TEST(PageRulesTest, SubtitleFollowsWhatCanBeCollected)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    WorkspaceState local; // This Mac: every page can be collected
    EXPECT_EQ(Rules::subtitle(local, DiagnosticPage::dashboard, locale), u"Diagnostic overview"_s);
    // A page that can be collected but has no reading yet has no subtitle at all, which differs
    // from an empty one.
    EXPECT_EQ(Rules::subtitle(local, DiagnosticPage::logs, locale), std::nullopt);
    // Built in local time because the subtitle shows local time; the expected text then holds in
    // any time zone.
    const QDateTime at = QDateTime(QDate(2026, 12, 29), QTime(9, 41), Qt::LocalTime);
    local.readings.insert(DiagnosticPage::logs, LocalReading{DiagnosticPage::logs, at, {}});
    // The time is formatted through the same locale and not spelled out, because the kind of space
    // before AM varies with the locale data in Qt.
    EXPECT_EQ(Rules::subtitle(local, DiagnosticPage::logs, locale),
              u"Collected Dec 29, 2026, "_s + locale.toString(QTime(9, 41), QLocale::ShortFormat));

    WorkspaceState remote;
    remote.target = test::remoteTarget(); // nothing probed: nothing can be collected
    // The next check means something only if the page really cannot be collected; then the
    // requirement text takes the place of the collection date. The dashboard keeps its fixed text
    // in both states.
    ASSERT_FALSE(remote.canCollect(DiagnosticPage::logs));
    EXPECT_EQ(Rules::subtitle(remote, DiagnosticPage::logs, locale), remote.collectionRequirement());
    EXPECT_EQ(Rules::subtitle(remote, DiagnosticPage::dashboard, locale), u"Diagnostic overview"_s);
    EXPECT_TRUE(Rules::collectablePages(remote).isEmpty());
    // Changes whenever a page joins or leaves the set that a local Mac can collect.
    EXPECT_EQ(Rules::collectablePages(local).size(), 12);
}

TEST(PageRulesTest, FilterNarrowsEachPartOfABlock)
{
    // The row without cells must survive when the whole block is kept and vanish when rows are
    // matched one by one.
    const DiagnosticTable services{{u"Service"_s, u"State"_s},
                                   {{u"com.apple.sshd"_s, u"running"_s}, {u"org.cups.cupsd"_s, u"stopped"_s}, {}}};
    // Each part can be hit by a different search. The detail has a blank line and a trailing
    // newline to show that matching lines are rejoined with single newlines and none at the end.
    const DiagnosticBlock full = block(u"Current Services"_s,
                                       {{u"Count"_s, u"2"_s}, {u"Daemon"_s, u"SSHD helper"_s}},
                                       u"line one sshd\n\nline two\nSSHD again\n"_s, u"launchctl printed a warning"_s,
                                       services);
    struct Case {
        const char* search;
        std::optional<DiagnosticBlock> expected;
    };
    // A blank search or a title match returns the block untouched. Otherwise fields, detail lines,
    // the issue and table rows are matched separately, ignoring case, and parts without a match
    // become absent. "SSHD" thus keeps one of two fields, two detail lines and one row, and drops
    // the issue. When no part is left, the result is no block.
    const Case cases[] = {
        {"", full},
        {" \t\n ", full},
        {"current", full}, // the title: the whole block
        {"SSHD", block(u"Current Services"_s, {{u"Daemon"_s, u"SSHD helper"_s}}, u"line one sshd\nSSHD again"_s, {},
                       DiagnosticTable{services.columns, {services.rows[0]}})},
        {"warning", block(u"Current Services"_s, {}, {}, u"launchctl printed a warning"_s)},
        {"count", block(u"Current Services"_s, {{u"Count"_s, u"2"_s}})},
        {"no such text", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(Rules::filtered(full, QString::fromUtf8(c.search)), c.expected);
    }
    // An empty issue never matches a query, and an empty table is not kept.
    EXPECT_EQ(Rules::filtered(block(u"T"_s, {}, {}, u""_s, DiagnosticTable{{u"A"_s}, {}}), u"x"_s), std::nullopt);
}

TEST(PageRulesTest, FilterOverARecordedMacNetworkPage)
{
    const LocalReading reading = test::macReading(DiagnosticPage::network, now);
    ASSERT_EQ(titles(reading.blocks),
              (QStringList{u"Adapters / IP Configuration"_s, u"Routes"_s, u"TCP Connections / Listeners"_s,
                           u"Default Route"_s, u"DNS Configuration"_s, u"System Proxy Configuration"_s}));
    // The titles match whole blocks; a cell keeps only its rows.
    const QList<DiagnosticBlock> routes = Rules::filteredBlocks(reading.blocks, u"routes"_s);
    // Matches the title "Routes" but not "Default Route", which lacks the final s; the hit keeps
    // the full table.
    EXPECT_EQ(routes, QList<DiagnosticBlock>{reading.blocks[1]});
    const QList<DiagnosticBlock> en0 = Rules::filteredBlocks(reading.blocks, u"192.168.1.20"_s);
    // Guards the first() calls below. Other blocks may mention the address as well, so the number
    // of results is not checked.
    ASSERT_FALSE(en0.isEmpty());
    EXPECT_EQ(en0.first().title, u"Adapters / IP Configuration"_s);
    EXPECT_EQ(en0.first().table->rows.size(), 1);
    // Narrowing removes rows but leaves the header as it was, so column positions stay valid for
    // the filtered table.
    EXPECT_EQ(en0.first().table->columns, reading.blocks[0].table->columns);
    EXPECT_TRUE(Rules::filteredBlocks(reading.blocks, u"\u00abnothing\u00bb"_s).isEmpty());
    EXPECT_EQ(Rules::filteredBlocks(reading.blocks, u"   "_s), reading.blocks);
}

TEST(PageRulesTest, ArrangementChosenInOrder)
{
    const QList<DiagnosticBlock> withSource = test::windowsBlocks(DiagnosticPage::software, test::windowsMembers(DiagnosticPage::software));
    // These two inputs isolate the software rule: a table lacking the source column, and a block
    // with the right title but no table. Neither may select the inventory arrangement.
    const QList<DiagnosticBlock> withoutSource{
        block(u"Installed Applications"_s, {}, {}, {}, DiagnosticTable{{u"Application"_s, u"Version"_s}, {}})};
    const QList<DiagnosticBlock> noTable{block(u"Installed Applications"_s, {{u"a"_s, u"b"_s}})};
    using P = DiagnosticPage;
    using K = DiagnosticPreview;
    struct Case {
        P page;
        K layout;
        QList<DiagnosticBlock> blocks;
        Arrangement expected;
    };
    // Network and storage are chosen without looking at blocks. The paired arrangements also need
    // the Windows layout. Software depends on the table instead, so the same blocks give the
    // inventory on Windows and on a local Mac. The rest, and software without usable blocks, fall
    // through to standard.
    const Case cases[] = {
        {P::network, K::localMac, {}, Arrangement::network},
        {P::network, K::windows, {}, Arrangement::network},
        {P::storage, K::sshMac, {}, Arrangement::storage},
        {P::identity, K::windows, {}, Arrangement::identityPairs},
        {P::identity, K::localMac, {}, Arrangement::standard},
        {P::certificates, K::windows, {}, Arrangement::userCertificatePairs},
        {P::certificates, K::managedMac, {}, Arrangement::standard},
        {P::performance, K::windows, {}, Arrangement::performancePairs},
        {P::performance, K::sshMac, {}, Arrangement::standard},
        {P::software, K::windows, withSource, Arrangement::softwareInventory},
        {P::software, K::localMac, withSource, Arrangement::softwareInventory},
        {P::software, K::windows, withoutSource, Arrangement::standard},
        {P::software, K::windows, noTable, Arrangement::standard},
        {P::software, K::windows, {}, Arrangement::standard},
        {P::logs, K::windows, {}, Arrangement::standard},
        {P::dashboard, K::windows, {}, Arrangement::standard},
    };
    for (const Case& c : cases) {
        // Names page and layout but not the blocks, so the four software cases for Windows print
        // the same trace; tell them apart by the expected value.
        SCOPED_TRACE(c.page.rawValue().toStdString() + " " + std::to_string(int(c.layout.value())));
        EXPECT_EQ(Rules::arrangement(c.page, c.layout, c.blocks), c.expected);
    }
}

TEST(PageRulesTest, NetworkTilesFromARecordedMacPage)
{
    const LocalReading reading = test::macReading(DiagnosticPage::network, now);
    const DiagnosticTileGroup tiles = Rules::networkTiles(reading.blocks, false);
    EXPECT_EQ(tiles.title, u"Quick Network Readouts"_s);
    EXPECT_TRUE(tiles.wrapsValues);
    ASSERT_EQ(tiles.values.size(), 4);
    // Several addresses share one tile, one per line. Two are under the limit, so the detail stays
    // empty.
    EXPECT_EQ(tiles.values[0], (DiagnosticTile{u"IPv4 Addresses"_s, u"192.168.1.20\n10.8.0.2"_s, {}}));
    EXPECT_EQ(tiles.values[1].value, u"fe80::1c2b:3aff:fe4d:9e10"_s);
    // For the last two tiles the test asks just that the recording yielded something, so their
    // exact text can change without failing here.
    EXPECT_NE(tiles.values[2].value, u"Not reported"_s);
    EXPECT_NE(tiles.values[3].value, u"Not reported"_s);

    // The flag wins over the data: the same blocks that gave addresses above now show as pending.
    // With the flag off and no blocks, the tiles stay but say that nothing was reported.
    for (const DiagnosticTile& tile : Rules::networkTiles(reading.blocks, true).values)
        EXPECT_EQ(tile.value, u"Pending scan"_s);
    const DiagnosticTileGroup none = Rules::networkTiles({}, false);
    for (const DiagnosticTile& tile : none.values)
        EXPECT_EQ(tile.value, u"Not reported"_s);
}

TEST(PageRulesTest, NetworkTilesShowEightValues)
{
    // Covers the limit itself, one past it and a larger excess: 8 addresses give no detail, 9 give
    // "1 more in the results below" and 11 give "3 more in the results below".
    for (int count : {8, 9, 11}) {
        DiagnosticTable adapters{{u"Adapter"_s, u"IP Address"_s}, {}};
        for (int i = 0; i < count; ++i)
            adapters.rows.append({u"en%1"_s.arg(i), u"10.0.0.%1"_s.arg(i)});
        const QList<DiagnosticBlock> blocks{block(u"Adapters / IP Configuration"_s, {}, {}, {}, adapters)};
        const DiagnosticTile tile = Rules::networkTiles(blocks, false).values.first();
        // Eight values on separate lines have seven newlines between them, for every count tried
        // here.
        EXPECT_EQ(tile.value.count(u'\n'), 7);
        EXPECT_EQ(tile.detail, count == 8 ? QString() : QString::number(count - 8) + u" more in the results below"_s);
    }
}

TEST(PageRulesTest, StorageTilesFromRecordedVolumes)
{
    // This Mac: the readouts block comes with a table, which wins.
    const LocalReading mac = test::macReading(DiagnosticPage::storage, now);
    const auto fromReadouts = Rules::storageTiles(mac.blocks);
    ASSERT_TRUE(fromReadouts);
    // Each row of the readouts table becomes one tile.
    EXPECT_EQ(fromReadouts->values.size(), findBlock(mac.blocks, u"Quick Storage Readouts"_s)->table->rows.size());

    // Without a readouts table the local disks give the tiles.
    QList<DiagnosticBlock> disks;
    // Iterates by copy, because mac.blocks must stay intact: the expected texts below are read
    // from it. The readouts block itself remains in the list, which shows that the missing table,
    // not a missing block, triggers the fallback.
    for (DiagnosticBlock b : mac.blocks) {
        if (b.title == u"Quick Storage Readouts")
            b.table.reset();
        disks.append(b);
    }
    const auto fromDisks = Rules::storageTiles(disks);
    ASSERT_TRUE(fromDisks);
    // Refers into mac.blocks, so it is valid only as long as that reading is.
    const DiagnosticTable& local = *findBlock(mac.blocks, u"Local Disks"_s)->table;
    QStringList expected;
    // Rebuilds the tiles from raw cells: column 0 picks the volume and its label, 5 is the free
    // space, 3 the figure after "of" and 6 the last part of the detail. Tiles are expected in row
    // order.
    for (const QStringList& row : local.rows) {
        if (row[0] == u"/")
            expected.append(u"System Volume="_s + row[5] + u" free|of "_s + row[3] + u" · "_s + row[6]);
        else if (row[0] == u"/Volumes/Backup")
            expected.append(u"Backup="_s + row[5] + u" free|of "_s + row[3] + u" · "_s + row[6]);
    }
    EXPECT_EQ(values(*fromDisks), expected);
    EXPECT_EQ(expected.size(), 2); // the recovery volume is left out

    // Rows that fail the rules, or another first column, give no group at all.
    const DiagnosticTable other{{u"Drive"_s}, {{u"/"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}}};
    EXPECT_EQ(Rules::storageTiles({block(u"Local Disks"_s, {}, {}, {}, other)}), std::nullopt);
    // One row names the root but stops after two cells; the other has seven cells but a path that
    // gets no tile. With both rejected the result is no group, not a group without tiles.
    const DiagnosticTable shortRows{local.columns, {{u"/"_s, u"disk"_s}, {u"/System/Volumes/Data"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}}};
    EXPECT_EQ(Rules::storageTiles({block(u"Local Disks"_s, {}, {}, {}, shortRows)}), std::nullopt);

    // A Windows page: the collector's readouts.
    const auto windows = Rules::storageTiles(
        test::windowsBlocks(DiagnosticPage::storage, test::windowsMembers(DiagnosticPage::storage)));
    ASSERT_TRUE(windows);
    EXPECT_FALSE(windows->values.isEmpty());
}

TEST(PageRulesTest, SoftwareInventoryCountsSources)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // The argument 1200 leads to 600 table rows. Spread over the six sources that is 100 each, so
    // Unknown Source, at 200, takes in two of them. The first tile counts every row whatever its
    // source.
    const QList<DiagnosticBlock> blocks =
        test::windowsBlocks(DiagnosticPage::software, test::windowsMembers(DiagnosticPage::software, 1200));
    // Sources cycle: Registry, Microsoft Store, SCCM, Unknown, —, unknown vendor.
    EXPECT_EQ(values(Rules::softwareTiles(blocks, false, locale)),
              (QStringList{u"Installed Applications=600|"_s, u"Store Applications=100|"_s,
                           u"Managed Software=100|"_s, u"Unknown Source=200|"_s}));
    // The source "x" belongs to no known group, yet its 1234 rows count towards the first tile.
    // The value is formatted by the given locale, hence the comma.
    const QList<DiagnosticBlock> many{block(u"Installed Applications"_s, {}, {}, {},
                                            DiagnosticTable{{u"Detected Source"_s}, QList<QStringList>(1234, {u"x"_s})})};
    EXPECT_EQ(Rules::softwareTiles(many, false, locale).values[0].value, u"1,234"_s);
    // A table with the right column but no rows reads as not reported, rather than as a count of
    // zero.
    const QList<DiagnosticBlock> empty{
        block(u"Installed Applications"_s, {}, {}, {}, DiagnosticTable{{u"Detected Source"_s}, {}})};
    for (const DiagnosticTile& tile : Rules::softwareTiles(empty, false, locale).values)
        EXPECT_EQ(tile.value, u"Not reported"_s);
    // As with the network tiles, the pending flag hides counts that are available.
    for (const DiagnosticTile& tile : Rules::softwareTiles(blocks, true, locale).values)
        EXPECT_EQ(tile.value, u"Pending scan"_s);
}

TEST(PageRulesTest, ServicePickerFiltersByStatus)
{
    const QList<DiagnosticBlock> blocks =
        test::windowsBlocks(DiagnosticPage::certificates, test::windowsMembers(DiagnosticPage::certificates, 8));
    const DiagnosticBlock* services = findBlock(blocks, u"Current Services"_s);
    ASSERT_TRUE(services && services->table);
    // Confirms the column the picker depends on, so that a change in the collected headers fails
    // here and not in the counts below.
    const qsizetype status = services->table->columns.indexOf(u"Status"_s);
    ASSERT_GE(status, 0);
    EXPECT_EQ(Rules::serviceTable(*services, u"Running"_s)->rows.size(), 4); // "Running" and "running"
    EXPECT_EQ(Rules::serviceTable(*services, u"Stopped"_s)->rows.size(), 2);
    // "All" is a choice of its own, not a status to compare with, so rows with any status pass.
    EXPECT_EQ(Rules::serviceTable(*services, u"All"_s)->rows.size(), 8);

    // Works on a copy with one row too short to reach the status column. Such a row never matches
    // a status, so "Stopped" stays at 2, but it still shows under "All", making 9.
    DiagnosticBlock shortRows = *services;
    shortRows.table->rows.append(QStringList{u"cut"_s});
    EXPECT_EQ(Rules::serviceTable(shortRows, u"Stopped"_s)->rows.size(), 2);
    EXPECT_EQ(Rules::serviceTable(shortRows, u"All"_s)->rows.size(), 9);
    // No table, or a table without a "Status" column, gives no result even for "All". A similar
    // header such as "State" is not accepted, so callers must handle an absent table.
    EXPECT_EQ(Rules::serviceTable(block(u"Current Services"_s, {{u"a"_s, u"b"_s}}), u"All"_s), std::nullopt);
    EXPECT_EQ(Rules::serviceTable(block(u"Current Services"_s, {}, {}, {}, DiagnosticTable{{u"State"_s}, {}}), u"All"_s),
              std::nullopt);
}
