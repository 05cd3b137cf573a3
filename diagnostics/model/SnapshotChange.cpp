/*
 * Turns two snapshots into a flat list of differences. compareSnapshots takes the first reading of
 * each page from both sides, merges their block titles into one sorted list and hands each pair of
 * blocks to compareBlocks, which does the same with the field labels before it compares table,
 * output and issue. Titles and labels are paired by a canonical key, so two encodings of the same
 * text meet. The lookup maps hold pointers into the two snapshots, which must stay unchanged until
 * the comparison ends.
 */
#include "diagnostics/model/SnapshotChange.h"

#include "platform/Text.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace ov {

namespace {

// Stands in for the side that has no value, so a change row has a text on both sides.
const QString kMissing = QStringLiteral("—");

// UTF-16 units remapped so that comparing them orders by Unicode scalar value:
// surrogates (the scalars above U+FFFF) go after U+E000–U+FFFF.
char16_t scalarOrderUnit(char16_t unit)
{
    // Units below the surrogates are already in scalar order and keep their value.
    if (unit < 0xD800)
        return unit;
    // U+E000–U+FFFF move down to 0xD800–0xF7FF and surrogates move up to 0xF800–0xFFFF. So U+FFFD
    // (0xF7FD) sorts before U+1F600, whose first unit 0xD83D becomes 0xF83D. The mapping is one to
    // one, so different units stay different.
    return unit >= 0xE000 ? char16_t(unit - 0x800) : char16_t(unit + 0x2000);
}

// The first differing unit decides; when one text is the beginning of the other, the shorter comes
// first. This is a strict order, as std::sort requires.
bool scalarLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = scalarOrderUnit(a[i].unicode());
        const char16_t y = scalarOrderUnit(b[i].unicode());
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// NFC makes "é" as one code point and "e" with a combining accent the same key.
QString canonicalKey(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// Canonical keys in sorted order, each with the first spelling seen.
struct SortedKeys {
    // The key is for sorting and lookup, the text is what the change row shows.
    std::vector<std::pair<QString, QString>> keys; // (key, text)
    QSet<QString> seen;

    void add(const QString& text)
    {
        QString key = canonicalKey(text);
        // A repeated key keeps its first spelling. Callers add the older side first, so its
        // spelling wins.
        if (seen.contains(key))
            return;
        seen.insert(key);
        keys.emplace_back(std::move(key), text);
    }
    void sort()
    {
        // The keys are unique, so an unstable sort still gives one fixed order.
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return scalarLess(a.first, b.first); });
    }
};

// The first element for each canonical key, as the comparison looks them up.
template <class Element, class Value>
QHash<QString, const Value*> firstByKey(const QList<Element>* list, const QString Element::*key,
                                        const Value* (*value)(const Element&))
{
    QHash<QString, const Value*> first;
    // A missing block or reading arrives as a null list and gives an empty map, so every lookup on
    // that side returns null.
    if (!list)
        return first;
    for (const Element& element : *list) {
        const QString k = canonicalKey(element.*key);
        // QHash::insert would replace an existing entry, so this test is what keeps the first
        // element.
        if (!first.contains(k))
            first.insert(k, value(element));
    }
    return first;
}

QHash<QString, const DiagnosticBlock*> firstBlocks(const LocalReading* reading)
{
    return firstByKey<DiagnosticBlock, DiagnosticBlock>(reading ? &reading->blocks : nullptr, &DiagnosticBlock::title,
                                                        [](const DiagnosticBlock& b) { return &b; });
}

// The pointers tell a missing label (null) from a label with an empty value.
QHash<QString, const QString*> firstValues(const DiagnosticBlock* block)
{
    return firstByKey<DiagnosticField, QString>(block ? &block->fields : nullptr, &DiagnosticField::label,
                                                [](const DiagnosticField& f) { return &f.value; });
}

const LocalReading* firstReading(const LocalSnapshot& snapshot, DiagnosticPage page)
{
    for (const auto& reading : snapshot.readings) {
        if (reading.page == page)
            return &reading;
    }
    return nullptr;
}

// Header and rows become one line each: columns Name and Size with the row a, 1 give "Name | Size"
// and below it "a | 1".
QString tableText(const std::optional<DiagnosticTable>& table)
{
    if (!table)
        return kMissing;
    const QString separator = QStringLiteral(" | ");
    QStringList lines;
    lines.reserve(table->rows.size() + 1);
    lines.append(table->columns.join(separator));
    for (const auto& row : table->rows)
        lines.append(row.join(separator));
    return lines.join(u'\n');
}

bool optionalTextEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both sides are set or both are absent here. An absent text therefore equals only another
    // absent one, not an empty one.
    return !a || text::canonicallyEqual(*a, *b);
}

// Either block may be null, but the caller takes its titles from both readings, so at least one
// exists. The changes are appended to out in the order of the steps below.
void compareBlocks(DiagnosticPage page, const QString& title, const DiagnosticBlock* older,
                   const DiagnosticBlock* newer, QList<SnapshotChange>& out)
{
    SortedKeys labels;
    for (const DiagnosticBlock* block : {older, newer}) {
        if (block) {
            for (const auto& field : block->fields)
                labels.add(field.label);
        }
    }
    labels.sort();
    const auto olderValues = firstValues(older);
    const auto newerValues = firstValues(newer);
    for (const auto& [key, label] : labels.keys) {
        const QString* before = olderValues.value(key);
        const QString* after = newerValues.value(key);
        // Both arms are const lvalues, so the reference binds to the stored text without a copy.
        const QString& beforeText = before ? *before : kMissing;
        const QString& afterText = after ? *after : kMissing;
        if (!text::canonicallyEqual(beforeText, afterText))
            out.append({page, title, label, beforeText, afterText});
    }

    static const std::optional<DiagnosticTable> noTable;
    static const std::optional<QString> noText;
    const auto& olderTable = older ? older->table : noTable;
    const auto& newerTable = newer ? newer->table : noTable;
    // The table counts as one value: a single differing cell gives one row that holds both tables
    // in full.
    if (olderTable != newerTable)
        out.append({page, title, QStringLiteral("Table rows"), tableText(olderTable), tableText(newerTable)});

    const auto& olderDetail = older ? older->detail : noText;
    const auto& newerDetail = newer ? newer->detail : noText;
    if (!optionalTextEqual(olderDetail, newerDetail))
        out.append({page, title, QStringLiteral("Output"), olderDetail.value_or(kMissing),
                    newerDetail.value_or(kMissing)});

    const auto& olderIssue = older ? older->issue : noText;
    const auto& newerIssue = newer ? newer->issue : noText;
    if (!optionalTextEqual(olderIssue, newerIssue))
        out.append({page, title, QStringLiteral("Collection status"), olderIssue.value_or(kMissing),
                    newerIssue.value_or(kMissing)});
}

} // namespace

// The before and after texts are not part of the id, so it names the place of a change, not its
// content.
QString SnapshotChange::id() const
{
    const QChar unitSeparator(0x1F);
    return page.rawValue() + unitSeparator + block + unitSeparator + field;
}

QList<SnapshotChange> compareSnapshots(const LocalSnapshot& older, const LocalSnapshot& newer,
                                       const QSet<DiagnosticPage>& scope)
{
    QList<SnapshotChange> changes;
    // The scope is an unordered set, so the loop runs over allCases() to get a fixed page order.
    for (const DiagnosticPage page : DiagnosticPage::allCases()) {
        if (!scope.contains(page))
            continue;
        const LocalReading* oldReading = firstReading(older, page);
        const LocalReading* newReading = firstReading(newer, page);
        if (!oldReading && !newReading)
            continue;
        // With one side missing, a single coverage row replaces the block comparison; otherwise
        // every block of the other side would be listed as a change.
        if (!oldReading || !newReading) {
            const QString collected = QStringLiteral("Collected");
            const QString notCollected = QStringLiteral("Not collected");
            changes.append({page, page.title(), QStringLiteral("Coverage"), oldReading ? collected : notCollected,
                            newReading ? collected : notCollected});
            continue;
        }
        SortedKeys titles;
        for (const LocalReading* reading : {oldReading, newReading}) {
            for (const auto& block : reading->blocks)
                titles.add(block.title);
        }
        titles.sort();
        const auto oldBlocks = firstBlocks(oldReading);
        const auto newBlocks = firstBlocks(newReading);
        // Each title is in at least one of the maps; value() returns null for the side without it.
        for (const auto& [key, title] : titles.keys)
            compareBlocks(page, title, oldBlocks.value(key), newBlocks.value(key), changes);
    }
    return changes;
}

} // namespace ov
