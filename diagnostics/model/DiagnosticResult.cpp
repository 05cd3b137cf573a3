/*
 * Converts diagnostic results to and from JSON, compares them, and converts instants to the
 * seconds used in saved files. Decoding and encoding nest: a reading holds blocks, and a block
 * holds fields and perhaps a table, each type handling its own members. The comparisons nest in
 * the same way and treat texts as equal when they are canonically equivalent.
 */
#include "diagnostics/model/DiagnosticResult.h"

#include "platform/Text.h"

#include <cmath>

namespace ov {

namespace {

constexpr qint64 kReferenceEpochMs = 978'307'200'000; // 2001-01-01T00:00:00Z

bool textListsEqual(const QStringList& a, const QStringList& b)
{
    // Comparing the sizes first keeps the index below valid for both lists. Canonical equality
    // lets an "é" stored as one character match an "e" followed by a combining accent.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!text::canonicallyEqual(a[i], b[i]))
            return false;
    }
    return true;
}

bool optionalTextEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both are present or both absent here, so testing one is enough. An absent text differs from
    // a present but empty one.
    return !a || text::canonicallyEqual(*a, *b);
}

} // namespace

DiagnosticField DiagnosticField::decodeJson(const json::Object& o)
{
    return {o.get<QString>(u"label"), o.get<QString>(u"value")};
}

void DiagnosticField::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("label"), label).set(QStringLiteral("value"), value);
}

bool DiagnosticField::operator==(const DiagnosticField& other) const
{
    return text::canonicallyEqual(label, other.label) && text::canonicallyEqual(value, other.value);
}

DiagnosticTable DiagnosticTable::decodeJson(const json::Object& o)
{
    return {o.get<QStringList>(u"columns"), o.get<QList<QStringList>>(u"rows")};
}

void DiagnosticTable::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("columns"), columns).set(QStringLiteral("rows"), rows);
}

bool DiagnosticTable::operator==(const DiagnosticTable& other) const
{
    if (!textListsEqual(columns, other.columns) || rows.size() != other.rows.size())
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!textListsEqual(rows[i], other.rows[i]))
            return false;
    }
    return true;
}

DiagnosticBlock DiagnosticBlock::decodeJson(const json::Object& o)
{
    DiagnosticBlock block;
    block.title = o.get<QString>(u"title");
    block.fields = o.get<QList<DiagnosticField>>(u"fields");
    // These three may be absent, unlike the title and fields above. The distinction matters for
    // issue, whose mere presence marks a notice.
    block.detail = o.optional<QString>(u"detail");
    block.issue = o.optional<QString>(u"issue");
    block.table = o.optional<DiagnosticTable>(u"table");
    return block;
}

void DiagnosticBlock::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("title"), title)
        .set(QStringLiteral("fields"), fields)
        .set(QStringLiteral("detail"), detail)
        .set(QStringLiteral("issue"), issue)
        .set(QStringLiteral("table"), table);
}

bool DiagnosticBlock::operator==(const DiagnosticBlock& other) const
{
    return text::canonicallyEqual(title, other.title) && fields == other.fields
        && optionalTextEqual(detail, other.detail) && optionalTextEqual(issue, other.issue) && table == other.table;
}

LocalReading LocalReading::decodeJson(const json::Object& o)
{
    LocalReading reading;
    reading.page = o.get<DiagnosticPage>(u"page");
    reading.collectedAt = fromReferenceSeconds(o.get<double>(u"collectedAt"));
    reading.blocks = o.get<QList<DiagnosticBlock>>(u"blocks");
    return reading;
}

void LocalReading::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("page"), page)
        .set(QStringLiteral("collectedAt"), referenceSeconds(collectedAt))
        .set(QStringLiteral("blocks"), blocks);
}

bool LocalReading::operator==(const LocalReading& other) const
{
    return page == other.page && collectedAt == other.collectedAt && blocks == other.blocks;
}

const DiagnosticBlock* findBlock(const QList<DiagnosticBlock>& blocks, const QString& title)
{
    for (const auto& block : blocks) {
        // This compares code units, so it is stricter than the equality of blocks. The pointer
        // leads into the caller's list and is valid only while that list is alive and unchanged.
        if (block.title == title)
            return &block;
    }
    return nullptr;
}

double referenceSeconds(const QDateTime& instant)
{
    // The subtraction is done in whole milliseconds, before the change to double: 1.5 seconds
    // after the reference instant gives 1500 / 1000.0 = 1.5.
    return double(instant.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounding restores the whole millisecond when the product lands slightly beside it; plain
    // truncation could lose one.
    const double ms = std::round(seconds * 1000.0);
    // Beyond this range QDateTime cannot hold the instant; clamp rather than overflow.
    constexpr double kLimit = 8.64e15;
    // The clamp must come before the cast to qint64, which is undefined for a double out of range.
    // NaN and infinity become 0, the reference instant itself, and so does a finite input whose
    // product with 1000 overflows.
    const double clamped = std::isfinite(ms) ? std::clamp(ms, -kLimit, kLimit) : 0.0;
    return QDateTime::fromMSecsSinceEpoch(qint64(clamped) + kReferenceEpochMs, Qt::UTC);
}

} // namespace ov
