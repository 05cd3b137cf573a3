/*
 * Derives network readouts from finished diagnostic blocks and builds the mount tables.
 * networkReadouts gathers addresses, gateways and DNS servers from whichever blocks are present,
 * then removes duplicates. mounts divides the mounted file systems into local and network ones and
 * gives each kept entry both a field and a table row. The rows follow mountTableColumns, whose
 * order storageReadouts also depends on.
 */
#include "collect/mac/LocalDiagnosticsVolumes.h"

#include "platform/Formatters.h"
#include "platform/Text.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ov::LocalDiagnostics {

namespace {

const QString dash = QStringLiteral("\u2014");

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Pieces of `text` between separators, empty pieces dropped.
template <class Separator>
QStringList splitAt(const QString& text, Separator isSeparator)
{
    QStringList pieces;
    qsizetype start = 0;
    // Runs one step past the last character so that the final piece is added too; the size test
    // comes first, so at() is never called with that index.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text.at(i))) {
            if (i > start)
                pieces << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}

QStringList lines(const QString& text)
{
    return text::splitAtLineBreaks(text);
}

// Null stands for both a missing block and a block without a table. Otherwise the pointer refers
// into the block and must not outlive it.
const DiagnosticTable* tableOf(const DiagnosticBlock* block)
{
    return block && block->table ? &*block->table : nullptr;
}

QStringList columnValues(const DiagnosticTable* table, const QString& column)
{
    if (!table)
        return {};
    const qsizetype at = table->columns.indexOf(column);
    if (at < 0)
        return {};
    QStringList values;
    for (const QStringList& row : table->rows) {
        if (row.size() <= at)
            continue;
        const QStringList pieces =
            splitAt(row.at(at), [](QChar c) { return c == QLatin1Char(',') || text::isLineBreak(c); });
        for (const QString& piece : pieces) {
            const QString value = trimSpacesAndTabs(piece);
            if (!value.isEmpty() && value != dash)
                values << value;
        }
    }
    return values;
}

// Keeps the first occurrence of each value and the order of the input, so earlier sources stay
// ahead of later ones.
QStringList unique(const QStringList& values)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& v : values) {
        if (!seen.contains(v)) {
            seen.insert(v);
            out << v;
        }
    }
    return out;
}

// Plain Unicode order of code points, independent of the locale.
bool unicodeLess(const QString& a, const QString& b)
{
    // Comparing QStrings directly goes by UTF-16 units, which would put characters above U+FFFF,
    // stored as surrogates, before those from U+E000 to U+FFFF.
    return a.toUcs4() < b.toUcs4();
}

bool isNetworkType(const QString& type)
{
    static const QSet<QString> types{QStringLiteral("smbfs"), QStringLiteral("nfs"), QStringLiteral("webdav"),
                                     QStringLiteral("afpfs"), QStringLiteral("cifs")};
    return types.contains(type);
}

QString fileSize(quint64 bytes)
{
    return format::byteCount(format::cappedToInt64(bytes), format::ByteCountStyle::file);
}

} // namespace

// storageReadouts reads cells 3 to 6 by position and agentStorage fills rows in this order, so a
// change here must be made there as well.
const QStringList& mountTableColumns()
{
    static const QStringList columns{QStringLiteral("Mount"), QStringLiteral("Device / Share"),
                                     QStringLiteral("File System"), QStringLiteral("Total"),
                                     QStringLiteral("Used"), QStringLiteral("Free"), QStringLiteral("Free %")};
    return columns;
}

// Sources add to each other: adapter columns come first, then route tables or raw tool text. A
// missing block just contributes nothing.
QList<NetworkReadout> networkReadouts(const QList<DiagnosticBlock>& blocks)
{
    const DiagnosticTable* adapters = tableOf(findBlock(blocks, QStringLiteral("Adapters / IP Configuration")));

    const QStringList addresses = columnValues(adapters, QStringLiteral("IP Address"));

    QStringList gateways = columnValues(adapters, QStringLiteral("Gateway"));
    for (const DiagnosticBlock& block : blocks) {
        if (block.title != QLatin1String("Routes") || !block.table)
            continue;
        const qsizetype hop = block.table->columns.indexOf(QStringLiteral("Next Hop"));
        if (hop < 0)
            continue;
        for (const QStringList& row : block.table->rows) {
            // Passing this test also proves the row is not empty, which first() below needs.
            if (row.size() <= hop)
                continue;
            const QString& destination = row.first();
            if (destination == QLatin1String("default") || destination == QLatin1String("0.0.0.0/0")
                || destination == QLatin1String("::/0"))
                gateways << row.at(hop);
        }
        // Only the first "Routes" block that has a "Next Hop" column is used; ones without it are
        // passed over above.
        break;
    }
    if (const DiagnosticBlock* routing = findBlock(blocks, QStringLiteral("Routing Tables")); routing && routing->detail) {
        static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        for (const QString& line : lines(*routing->detail)) {
            const QStringList words = line.split(whitespace, Qt::SkipEmptyParts);
            if (words.size() >= 2 && words.first() == QLatin1String("default"))
                gateways << words.at(1);
        }
    }

    QStringList dns = columnValues(adapters, QStringLiteral("DNS"));
    if (const DiagnosticBlock* resolver = findBlock(blocks, QStringLiteral("DNS Configuration")); resolver && resolver->detail) {
        for (const QString& line : lines(*resolver->detail)) {
            const QString trimmed = trimSpacesAndTabs(line);
            // Cutting at the first colon keeps IPv6 servers whole: "nameserver[0] : fe80::1" gives
            // "fe80::1".
            const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
            if (trimmed.startsWith(QLatin1String("nameserver[")) && colon >= 0)
                dns << trimSpacesAndTabs(trimmed.mid(colon + 1));
        }
    }

    QStringList ipv4;
    QStringList ipv6;
    for (const QString& address : addresses) {
        if (address.contains(QLatin1Char(':')))
            ipv6 << address;
        else if (address.contains(QLatin1Char('.')))
            ipv4 << address;
    }
    // All four readouts are returned in this order, with an empty list where nothing was found.
    return {
        {QStringLiteral("IPv4 Addresses"), unique(ipv4)},
        {QStringLiteral("IPv6 Addresses"), unique(ipv6)},
        {QStringLiteral("Default Gateways"), unique(gateways)},
        {QStringLiteral("DNS Servers"), unique(dns)},
    };
}

DiagnosticBlock mounts(bool networkOnly, const std::optional<QString>& title, const MountTable& table)
{
    DiagnosticBlock block;
    block.title = title.value_or(networkOnly ? QStringLiteral("Network Storage") : QStringLiteral("Local Disks"));
    const QList<MountEntry> entries = table.mountedFileSystems();
    // An empty mount table is reported as an issue. If entries exist but none fits the filter, the
    // result is a table without rows instead.
    if (entries.isEmpty()) {
        block.issue = QStringLiteral("macOS did not return mount information.");
        return block;
    }

    constexpr qsizetype entryLimit = 512;
    QList<MountEntry> kept;
    // The limit applies to the entries as read, before filtering and sorting, so it bounds the
    // work and not the number of rows shown.
    for (const MountEntry& entry : entries.mid(0, std::min(entries.size(), entryLimit))) {
        // Either sign is enough: a known network type counts even if flagged local, and an unknown
        // type counts if it is not local.
        const bool network = isNetworkType(entry.fileSystemType) || !entry.local;
        if (network != networkOnly)
            continue;
        if (entry.mountPoint == QLatin1String("/dev") || entry.mountPoint.startsWith(QLatin1String("/System/Volumes/")))
            continue;
        kept << entry;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const MountEntry& a, const MountEntry& b) { return unicodeLess(a.mountPoint, b.mountPoint); });

    DiagnosticTable volumes;
    volumes.columns = mountTableColumns();
    for (const MountEntry& entry : kept) {
        quint64 total = 0;
        quint64 available = 0;
        // Sizes are usable only if neither product overflows, the total is not zero and the free
        // part fits in it; otherwise the subtraction would wrap or the percentage divide by zero.
        // With 4096-byte blocks, 1000 in total and 250 available, the total is 4,096,000 bytes,
        // 1,024,000 are free and the last cell is "25.0%".
        const bool valid = !__builtin_mul_overflow(entry.totalBlocks, entry.blockSize, &total)
            && !__builtin_mul_overflow(entry.availableBlocks, entry.blockSize, &available) && total != 0
            && available <= total;
        const QString type = entry.fileSystemType.toUpper();
        QStringList row{entry.mountPoint, entry.device, type};
        if (valid) {
            block.fields.append({entry.mountPoint, type + QStringLiteral(" \u00b7 ") + fileSize(available)
                                                       + QStringLiteral(" free of ") + fileSize(total)});
            row << fileSize(total) << fileSize(total - available) << fileSize(available)
                << QString::asprintf("%.1f%%", double(available) * 100.0 / double(total));
        } else {
            block.fields.append({entry.mountPoint, entry.fileSystemType});
            // Four dashes keep the row at seven cells, so index-based readers still find each
            // column.
            row << dash << dash << dash << dash;
        }
        volumes.rows << row;
    }
    block.table = std::move(volumes);
    return block;
}

} // namespace ov::LocalDiagnostics
