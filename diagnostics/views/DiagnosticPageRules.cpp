/*
 * Turns the workspace state and the blocks of a reading into what a diagnostic page displays:
 * header words, a narrowed copy of the blocks, the choice of arrangement and the computed tiles.
 * The functions keep no state between calls and leave their inputs untouched, so they can be
 * called in any order. Blocks and columns are found by their exact English titles, which therefore
 * act as keys shared with the code that fills the blocks. An empty optional means there is nothing
 * to draw, while an empty table or group can still be a valid answer.
 */
#include "diagnostics/views/DiagnosticPageRules.h"

#include "collect/mac/LocalDiagnosticsVolumes.h"
#include "platform/Formatters.h"

namespace ov::DiagnosticPageRules {

using namespace Qt::StringLiterals;

namespace {

// Callers test the result before using it, since a reading need not hold a block of that title.
const DiagnosticBlock* firstTitled(const QList<DiagnosticBlock>& blocks, const QString& title)
{
    return findBlock(blocks, title);
}

} // namespace

QString freshness(const QDateTime& collectedAt, const QDateTime& now)
{
    // Exactly 900 seconds still counts as current. A reading dated after `now` gives a negative
    // difference and is current too.
    return collectedAt.secsTo(now) > staleAfterSeconds ? u"Stale"_s : u"Current"_s;
}

QString shortTime(const QDateTime& instant, const QLocale& locale)
{
    return locale.toString(instant.toLocalTime().time(), QLocale::ShortFormat);
}

QString dateAndTime(const QDateTime& instant, const QLocale& locale)
{
    // Converted before the date is taken, so that date and time belong to the same local day:
    // 23:30 UTC at UTC+2 is shown as 01:30 of the next day.
    const QDateTime local = instant.toLocalTime();
    return format::abbreviatedDate(local.date(), locale) + u", "_s + shortTime(local, locale);
}

// The order of the tests is the priority. A running scan hides an earlier failure, and a failure
// hides the age of a reading that is still held.
QString statusWord(const WorkspaceState& state, DiagnosticPage page, const QDateTime& now)
{
    if (state.active == page)
        return u"Scanning"_s;
    if (state.failures.contains(page))
        return u"Scan failed"_s;
    const auto reading = state.readings.constFind(page);
    if (reading != state.readings.cend())
        return freshness(reading->collectedAt, now);
    return DiagnosticPreview::pending();
}

std::optional<QString> subtitle(const WorkspaceState& state, DiagnosticPage page, const QLocale& locale)
{
    // The requirement wins over an existing reading, so a page that can't be collected doesn't
    // show its last collection time. The dashboard is exempt and goes on to its own texts.
    if (page != DiagnosticPage::dashboard && !state.canCollect(page))
        return state.collectionRequirement();
    const auto reading = state.readings.constFind(page);
    if (reading != state.readings.cend())
        return u"Collected "_s + dateAndTime(reading->collectedAt, locale);
    if (page == DiagnosticPage::dashboard)
        return u"Diagnostic overview"_s;
    return std::nullopt;
}

QSet<DiagnosticPage> collectablePages(const WorkspaceState& state)
{
    QSet<DiagnosticPage> pages;
    for (DiagnosticPage page : DiagnosticPage::allCases()) {
        if (state.canCollect(page))
            pages.insert(page);
    }
    return pages;
}

bool matches(const QString& text, const QString& query)
{
    return text.contains(query, Qt::CaseInsensitive);
}

// Title, fields, table rows, detail lines and issue are tested separately, and each part keeps
// only its own matches. The input block is not changed.
std::optional<DiagnosticBlock> filtered(const DiagnosticBlock& block, const QString& search)
{
    const QString q = search.trimmed();
    // A hit in the title keeps the whole block: "disk" returns all of "Local Disks", even rows
    // that don't contain the word. The empty query must leave here as well, because every string
    // contains it.
    if (q.isEmpty() || matches(block.title, q))
        return block;

    DiagnosticBlock narrowed{block.title, {}, {}, {}, {}};
    for (const DiagnosticField& field : block.fields) {
        if (matches(field.label, q) || matches(field.value, q))
            narrowed.fields.append(field);
    }
    if (block.table) {
        QList<QStringList> rows;
        for (const QStringList& row : block.table->rows) {
            // One matching cell keeps the entire row, so the cells still line up with the columns.
            // Column names are not searched.
            if (std::any_of(row.cbegin(), row.cend(), [&](const QString& cell) { return matches(cell, q); }))
                rows.append(row);
        }
        if (!rows.isEmpty())
            narrowed.table = DiagnosticTable{block.table->columns, std::move(rows)};
    }
    if (block.detail) {
        QStringList kept;
        // Blank lines are dropped by the split, so a narrowed detail can be more compact than the
        // original.
        for (const QString& line : block.detail->split(u'\n', Qt::SkipEmptyParts)) {
            if (matches(line, q))
                kept.append(line);
        }
        if (!kept.isEmpty())
            narrowed.detail = kept.join(u'\n');
    }
    if (block.issue && matches(*block.issue, q))
        narrowed.issue = block.issue;

    // The title was already ruled out above, so a block with no part left has no match at all.
    if (narrowed.fields.isEmpty() && !narrowed.table && !narrowed.detail && !narrowed.issue)
        return std::nullopt;
    return narrowed;
}

QList<DiagnosticBlock> filteredBlocks(const QList<DiagnosticBlock>& blocks, const QString& search)
{
    if (search.trimmed().isEmpty())
        return blocks;
    QList<DiagnosticBlock> result;
    for (const DiagnosticBlock& block : blocks) {
        if (auto kept = filtered(block, search))
            result.append(std::move(*kept));
    }
    return result;
}

// Network and storage have their own arrangement in both layouts, the pairs exist only in the
// Windows layout, and each case that breaks ends in the standard one.
Arrangement arrangement(DiagnosticPage page, DiagnosticPreview layout, const QList<DiagnosticBlock>& blocks)
{
    const bool windows = layout == DiagnosticPreview::windows;
    switch (page) {
    case DiagnosticPage::network:
        return Arrangement::network;
    case DiagnosticPage::storage:
        return Arrangement::storage;
    case DiagnosticPage::identity:
        if (windows)
            return Arrangement::identityPairs;
        break;
    case DiagnosticPage::certificates:
        if (windows)
            return Arrangement::userCertificatePairs;
        break;
    case DiagnosticPage::performance:
        if (windows)
            return Arrangement::performancePairs;
        break;
    case DiagnosticPage::software:
        // This choice depends on the data, not on the layout: the applications table must have the
        // source column that softwareTiles counts by.
        if (const DiagnosticBlock* apps = firstTitled(blocks, u"Installed Applications"_s);
            apps && apps->table && apps->table->columns.contains(u"Detected Source"_s))
            return Arrangement::softwareInventory;
        break;
    default:
        break;
    }
    return Arrangement::standard;
}

DiagnosticTileGroup networkTiles(const QList<DiagnosticBlock>& blocks, bool pending)
{
    constexpr qsizetype shown = 8;
    DiagnosticTileGroup group{u"Quick Network Readouts"_s, {}, true};
    for (const NetworkReadout& readout : LocalDiagnostics::networkReadouts(blocks)) {
        DiagnosticTile tile{readout.label, {}, {}};
        if (pending)
            tile.value = DiagnosticPreview::pending();
        else if (readout.values.isEmpty())
            tile.value = u"Not reported"_s;
        else
            tile.value = readout.values.first(std::min(shown, readout.values.size())).join(u'\n');
        if (readout.values.size() > shown)
            tile.detail = QString::number(readout.values.size() - shown) + u" more in the results below"_s;
        group.values.append(std::move(tile));
    }
    return group;
}

std::optional<DiagnosticTileGroup> storageTiles(const QList<DiagnosticBlock>& blocks)
{
    DiagnosticTileGroup group{u"Quick Storage Readouts"_s, {}, false};
    // The readouts block is looked for among the blocks that are not volumes,
    // which its title already guarantees.
    if (const DiagnosticBlock* readouts = firstTitled(blocks, u"Quick Storage Readouts"_s);
        readouts && readouts->table) {
        for (const QStringList& row : readouts->table->rows) {
            if (row.size() >= 3)
                group.values.append({row[0], row[1], row[2]});
        }
        return group;
    }
    const DiagnosticBlock* disks = firstTitled(blocks, u"Local Disks"_s);
    // value(0) yields an empty string for a table without columns, so the test is also valid
    // there. The fixed cell positions used below rely on this table shape.
    if (!disks || !disks->table || disks->table->columns.value(0) != u"Mount")
        return std::nullopt;
    for (const QStringList& row : disks->table->rows) {
        // Cells up to index 6 are read below, so shorter rows are passed over.
        if (row.size() < 7)
            continue;
        const QString& mount = row[0];
        const bool system = mount == u"/";
        // Only the root and mounts under /Volumes/ become tiles, without the recovery volume.
        // "/Volumes/Data" is labelled "Data", and cells 5 and 3 holding "120 GB" and "500 GB" give
        // "120 GB free" and "of 500 GB".
        if (!system && !(mount.startsWith(u"/Volumes/"_s) && mount != u"/Volumes/Recovery"))
            continue;
        const QString label = system ? u"System Volume"_s : mount.section(u'/', -1);
        group.values.append({label, row[5] + u" free"_s, u"of "_s + row[3] + u" · "_s + row[6]});
    }
    if (group.values.isEmpty())
        return std::nullopt;
    return group;
}

DiagnosticTileGroup softwareTiles(const QList<DiagnosticBlock>& blocks, bool pending, const QLocale& locale)
{
    DiagnosticTileGroup group{u"Software Inventory"_s, {}, false};
    const DiagnosticBlock* apps = firstTitled(blocks, u"Installed Applications"_s);
    const DiagnosticTable table = apps && apps->table ? *apps->table : DiagnosticTable{};
    const qsizetype d = table.columns.indexOf(u"Detected Source"_s);
    qsizetype store = 0, managed = 0, unknown = 0;
    for (const QStringList& row : table.rows) {
        // Without the source column `d` is -1 and no row is classified. The total still counts
        // every row, as it is taken from the table itself.
        if (d < 0 || row.size() <= d)
            continue;
        const QString source = row[d].toLower();
        // Each test adds 0 or 1 per row, and the groups are independent: a source naming both a
        // store and a management tool counts in both, and one that fits no test is counted only in
        // the total. The literals are lower case to match the lowered source.
        store += source.contains(u"store"_s);
        managed += source.contains(u"sccm"_s) || source.contains(u"jamf"_s) || source.contains(u"homebrew"_s);
        unknown += source == u"unknown" || source == u"—";
    }
    const auto value = [&](qsizetype count) {
        if (pending)
            return DiagnosticPreview::pending();
        // Keeps a missing or empty inventory apart from a real zero: with 40 applications and none
        // from a store, the store tile says "0".
        if (table.rows.isEmpty())
            return u"Not reported"_s;
        return locale.toString(qlonglong(count));
    };
    group.values = {
        {u"Installed Applications"_s, value(table.rows.size()), {}},
        {u"Store Applications"_s, value(store), {}},
        {u"Managed Software"_s, value(managed), {}},
        {u"Unknown Source"_s, value(unknown), {}},
    };
    return group;
}

DiagnosticTileGroup profileSummaryTiles(const DiagnosticBlock& block)
{
    DiagnosticTileGroup group{u"Profile Summary"_s, {}, false};
    for (const DiagnosticField& field : block.fields)
        group.values.append({field.label, field.value, {}});
    return group;
}

const QStringList& serviceStates()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The texts are also what serviceTable compares with, so a changed choice must be
    // changed there or in the "Status" cells too.
    static const QStringList states{u"Running"_s, u"Stopped"_s, u"All"_s};
    return states;
}

// No matching row gives a table with columns and no rows, which differs from the empty result for
// a block that can't be filtered by status.
std::optional<DiagnosticTable> serviceTable(const DiagnosticBlock& block, const QString& serviceState)
{
    if (!block.table)
        return std::nullopt;
    const qsizetype status = block.table->columns.indexOf(u"Status"_s);
    if (status < 0)
        return std::nullopt;
    DiagnosticTable table{block.table->columns, {}};
    const bool all = serviceState == u"All";
    for (const QStringList& row : block.table->rows) {
        // "All" lets rows through before their length is checked, so rows too short to have a
        // status appear only under that choice.
        if (all || (row.size() > status && row[status].compare(serviceState, Qt::CaseInsensitive) == 0))
            table.rows.append(row);
    }
    return table;
}

bool isVolumeBlock(const QString& title)
{
    // The comparison is exact and case-sensitive, and it looks at the title alone, whatever the
    // block contains.
    return title == u"Local Disks" || title == u"Network Storage" || title == u"Cloud Storage Cache";
}

} // namespace ov::DiagnosticPageRules
