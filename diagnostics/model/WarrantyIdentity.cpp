/*
 * Finds maker, model and serial number in diagnostic blocks. The constructor first gathers all
 * usable labels and values into one map with normalized keys, then picks the known keys and drops
 * a serial that says nothing. macBlock prepares registry output for it: it builds a block whose
 * labels normalize to keys the constructor looks up.
 */
#include "diagnostics/model/WarrantyIdentity.h"

#include "diagnostics/model/PortalInventoryKeys.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ov {

namespace {

// Entries must be lower case, because the serial is lowered before the lookup.
const QStringList& placeholderSerials()
{
    static const QStringList placeholders{
        QStringLiteral("default string"), QStringLiteral("system serial number"),
        QStringLiteral("to be filled by o.e.m."), QStringLiteral("unknown"),
        QStringLiteral("none"), QStringLiteral("not specified"),
    };
    return placeholders;
}

// Rejects an empty text or one of punctuation only, such as "---".
bool hasLetterOrDigit(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::isLetterOrNumber(c); });
}

} // namespace

WarrantyIdentity::WarrantyIdentity(const QList<DiagnosticBlock>& blocks)
{
    using PortalInventory::normalize;
    QHash<QString, QString> values;
    for (const DiagnosticBlock& block : blocks) {
        if (block.issue)
            continue;
        // insert replaces an earlier value with the same key, so later blocks win, and within a
        // block the table rows below win over the fields.
        for (const DiagnosticField& field : block.fields)
            values.insert(normalize(field.label), field.value);
        // Only a two-column table headed property and value is read as pairs. The size test comes
        // first, as at() needs both columns to exist.
        if (!block.table || block.table->columns.size() != 2 || normalize(block.table->columns.at(0)) != u"property"
            || normalize(block.table->columns.at(1)) != u"value")
            continue;
        for (const QStringList& row : block.table->rows) {
            if (row.size() >= 2)
                values.insert(normalize(row.at(0)), row.at(1));
        }
    }
    manufacturer = values.value(QStringLiteral("manufacturer"));
    model = values.value(QStringLiteral("model"));
    // Keys in order of preference; the first one present decides.
    for (const QString& key : {QStringLiteral("serialnumber"), QStringLiteral("serial"), QStringLiteral("servicetag")}) {
        if (const auto it = values.constFind(key); it != values.cend()) {
            serial = it->trimmed();
            break;
        }
    }
    if (placeholderSerials().contains(serial.toLower()) || !hasLetterOrDigit(serial))
        serial.clear();
}

DiagnosticBlock WarrantyIdentity::macBlock(const DiagnosticBlock& source)
{
    QString serial;
    if (source.detail) {
        const QStringList lines = source.detail->split(u'\n', Qt::SkipEmptyParts);
        const auto line = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
            return l.contains(QStringLiteral("\"IOPlatformSerialNumber\""));
        });
        if (line != lines.end()) {
            // A line like "IOPlatformSerialNumber" = "ABC123" splits at the quotes into the key,
            // the equals sign with its spaces, and ABC123, so the last piece is the serial. This
            // relies on the value ending the line.
            const QStringList pieces = line->split(u'"', Qt::SkipEmptyParts);
            // An empty quoted value is no serial; the last piece would be " = ".
            static const QRegularExpression emptyValue(QStringLiteral("\"IOPlatformSerialNumber\"\\s*=\\s*\"\""));
            if (!emptyValue.match(*line).hasMatch() && !pieces.isEmpty())
                serial = pieces.last();
        }
    }
    DiagnosticBlock block;
    block.title = QStringLiteral("Warranty Identity");
    block.fields = {
        {QStringLiteral("Manufacturer"), QStringLiteral("Apple")},
        {QStringLiteral("Serial Number"), serial},
    };
    // With an issue set, the constructor skips this block as a whole, the maker included.
    block.issue = source.issue;
    return block;
}

} // namespace ov
