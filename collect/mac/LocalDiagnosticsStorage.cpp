/*
 * Measures folders and condenses mount and folder blocks into the storage page's readout table.
 * folderUsage sums allocated sizes under item and time limits; storageReadouts later finds its
 * blocks again by title and reads their "Allocated Size" field through folderTile. agentStorage
 * feeds the same readouts from a JSON payload, building rows in the column order of
 * mountTableColumns, because the readouts pick cells by index.
 */
#include "collect/mac/LocalDiagnosticsStorage.h"

#include "collect/mac/LocalDiagnosticsVolumes.h"
#include "platform/Formatters.h"
#include "service/Telemetry.h"

#include <QLocale>

#include <limits>

namespace ov::LocalDiagnostics {

namespace {

// Shared by folderUsage, which builds titles with it, and storageReadouts, which searches for
// them; both must use the same text.
const QString folderTitlePrefix = QStringLiteral("Folder Usage \u00b7 ");
const QString unavailable = QStringLiteral("Unavailable");

QString fileSize(qint64 bytes)
{
    return format::byteCount(bytes, format::ByteCountStyle::file);
}

// The result points into `folders`, so it is valid only while that list lives unchanged.
const DiagnosticBlock* firstFolder(const QList<DiagnosticBlock>& folders, auto matches)
{
    for (const DiagnosticBlock& block : folders) {
        if (matches(block.title))
            return &block;
    }
    return nullptr;
}

// What a Mac agent returns for the storage section.
struct Payload {
    QList<Telemetry::Disk> disks;

    static Payload decodeJson(const json::Object& o) { return {o.get<QList<Telemetry::Disk>>(u"disks")}; }
};

} // namespace

// Walks the tree once, adding up regular files. Unreadable items are counted and skipped, so a
// total is still given, marked as partial through the issue.
DiagnosticBlock folderUsage(const QString& path, std::stop_token stop, const FileTree& files, const Clock& clock)
{
    DiagnosticBlock block;
    block.title = folderTitlePrefix + path;
    std::unique_ptr<DirectoryWalk> walk;
    qint64 errors = 0;
    if (path.startsWith(QLatin1Char('/')) && files.isDirectory(path).value_or(false))
        walk = files.walk(path, [&errors] { ++errors; });
    // Reached for a relative path, for one that is not a readable directory, and when no walk
    // could be started. The block then has no fields, which folderTile shows as "Unavailable".
    if (!walk) {
        block.issue = QStringLiteral("The folder is unavailable to this user.");
        return block;
    }

    const Clock::TimePoint deadline = clock.now() + folderTimeLimit;
    qint64 visited = 0;
    qint64 measured = 0;
    quint64 total = 0;
    bool pastDeadline = false;
    while (auto item = walk->next()) {
        // The limits are tested before the item is counted, so `visited` never exceeds
        // folderItemLimit and an item fetched past a limit adds nothing.
        if (visited >= folderItemLimit)
            break;
        if (clock.now() >= deadline) {
            pastDeadline = true;
            break;
        }
        if (stop.stop_requested())
            break;
        ++visited;
        if (!item->properties) {
            ++errors;
            continue;
        }
        const FileProperties& p = *item->properties;
        // Links add nothing to the total and the walk does not go below them, which keeps content
        // outside the folder out of the sum.
        if (p.isSymbolicLink) {
            walk->skipDescendants();
        } else if (p.isRegularFile && p.allocatedSize && *p.allocatedSize >= 0) {
            // A sum that would wrap is held at the largest value instead; cappedToInt64 then fits
            // it to the signed type fileSize takes.
            if (__builtin_add_overflow(total, quint64(*p.allocatedSize), &total))
                total = std::numeric_limits<quint64>::max();
            ++measured;
        }
    }
    // Time may also run out during the last item, after the loop's own check, so the clock is read
    // once more.
    pastDeadline = pastDeadline || clock.now() >= deadline;

    block.fields = {
        {QStringLiteral("Allocated Size"), fileSize(format::cappedToInt64(total))},
        {QStringLiteral("Measured Files"), QString::number(measured)},
    };
    if (errors > 0 || visited >= folderItemLimit || pastDeadline)
        block.issue = QStringLiteral("Partial total. Some items were inaccessible or the scan reached its limit.");
    return block;
}

// Without a block the text depends on `remote`: a local folder can still be selected, a remote one
// is reported as not collected.
QStringList folderTile(const QString& label, const DiagnosticBlock* block, bool remote)
{
    if (!block) {
        if (remote)
            return {label, QStringLiteral("Not collected"), QStringLiteral("Remote target")};
        return {label, QStringLiteral("Select folder"), QStringLiteral("Storage Profiles")};
    }
    // The size is looked up by its label. A block with an issue but a size is a partial
    // measurement; one without the field falls through to "Unavailable".
    for (const DiagnosticField& field : block->fields) {
        if (field.label == QLatin1String("Allocated Size")) {
            return {label, field.value,
                    block->issue ? QStringLiteral("Partial local allocation") : QStringLiteral("Local allocation")};
        }
    }
    return {label, unavailable, QStringLiteral("Missing or inaccessible")};
}

// Startup figures are copied as already formatted text from the "/" row, and the volume count
// comes from the mount paths in the same pass.
DiagnosticBlock storageReadouts(const DiagnosticBlock& disks, const DiagnosticBlock& network,
                                const QList<DiagnosticBlock>& folders, bool remote, const QString& home)
{
    const QStringList* root = nullptr;
    qsizetype volumes = 0;
    if (disks.table) {
        for (const QStringList& row : disks.table->rows) {
            if (row.isEmpty())
                continue;
            const QString& mount = row.first();
            // Seven cells are required because rootCell reads up to index 6; a shorter "/" row
            // leaves the startup figures at "Unavailable".
            if (!root && row.size() >= 7 && mount == QLatin1String("/"))
                root = &row;
            if ((mount == QLatin1String("/") || mount.startsWith(QLatin1String("/Volumes/")))
                && mount != QLatin1String("/Volumes/Recovery"))
                ++volumes;
        }
    }

    // Cleaned paths are compared with titles, so a doubled slash in `home` does not prevent a
    // match.
    const QString downloads = QDir::cleanPath(home + QStringLiteral("/Downloads"));
    const QString mobileDocuments = QDir::cleanPath(home + QStringLiteral("/Library/Mobile Documents"));
    const QString cloudStorage = QDir::cleanPath(home + QStringLiteral("/Library/CloudStorage"));
    const DiagnosticBlock* downloadsBlock =
        firstFolder(folders, [&](const QString& title) { return title == folderTitlePrefix + downloads; });
    // A prefix match also accepts folders inside the two cloud locations. With several matches,
    // the first in `folders` wins.
    const DiagnosticBlock* cloudBlock = firstFolder(folders, [&](const QString& title) {
        return title.startsWith(folderTitlePrefix + mobileDocuments) || title.startsWith(folderTitlePrefix + cloudStorage);
    });

    const QLocale locale;
    // The indexes follow mountTableColumns: 3 is Total, 4 Used, 5 Free and 6 Free %. Reordering
    // those columns means changing the rows below.
    auto rootCell = [&](qsizetype index) { return root ? root->at(index) : unavailable; };
    const QString startup = QStringLiteral("Startup volume");

    DiagnosticTable table;
    table.columns = QStringList{QStringLiteral("Location"), QStringLiteral("Size"), QStringLiteral("Scope")};
    table.rows = {
        {QStringLiteral("Free Space"), rootCell(5), startup},
        {QStringLiteral("Used Space"), rootCell(4), startup},
        {QStringLiteral("Disk Capacity"), rootCell(3), startup},
        {QStringLiteral("Free Percentage"), rootCell(6), startup},
        {QStringLiteral("Local Volumes"), disks.table ? locale.toString(volumes) : unavailable,
         QStringLiteral("Startup and mounted drives")},
        {QStringLiteral("Network Shares"), network.table ? locale.toString(network.table->rows.size()) : unavailable,
         QStringLiteral("Mounted shares")},
        folderTile(QStringLiteral("Downloads"), downloadsBlock, remote),
        folderTile(QStringLiteral("Cloud Storage"), cloudBlock, remote),
    };

    DiagnosticBlock block;
    block.title = QStringLiteral("Quick Storage Readouts");
    block.table = std::move(table);
    return block;
}

// Decoding comes first, so a malformed payload throws before any block is built.
QList<DiagnosticBlock> agentStorage(const QByteArray& payload)
{
    const Payload decoded = json::decodeBytes<Payload>(payload);

    DiagnosticTable table;
    table.columns = mountTableColumns();
    const QString dash = QStringLiteral("\u2014");
    for (const Telemetry::Disk& disk : decoded.disks) {
        // Drops records whose figures contradict each other. This also keeps the used size from
        // going negative and the percentage from dividing by zero. For example, total 500 and free
        // 125 give used 375 and "25.0%".
        if (disk.total <= 0 || disk.free < 0 || disk.free > disk.total)
            continue;
        table.rows << QStringList{disk.name, dash, dash, fileSize(disk.total), fileSize(disk.total - disk.free),
                                  fileSize(disk.free),
                                  QString::asprintf("%.1f%%", double(disk.free) * 100.0 / double(disk.total))};
    }
    DiagnosticBlock disks;
    disks.title = QStringLiteral("Local Disks");
    disks.table = std::move(table);

    DiagnosticBlock network;
    network.title = QStringLiteral("Network Storage");
    // With no table set, the readout shows "Unavailable" for network shares, not a count of 0.
    network.issue = QStringLiteral("The macOS agent did not report network mounts.");

    return {storageReadouts(disks, network, {}, true), disks, network};
}

} // namespace ov::LocalDiagnostics
