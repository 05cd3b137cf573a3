/*
 * Checks the storage report from measuring a folder to the eight-row summary table. Folder walks
 * run mostly on a fake tree with a manual clock, which makes the item and time limits exact, and
 * on temporary folders where real links and allocation matter. The resulting blocks, or hand-built
 * ones, then go to storageReadouts, which works from their titles, table cells and issues. The
 * last tests feed agent JSON through the same summary and check which input is dropped and which
 * is rejected.
 */
#include "collect/mac/LocalDiagnosticsStorage.h"
#include "collect/mac/LocalDiagnosticsVolumes.h"

#include "FakePlatform.h"
#include "platform/Formatters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ov;
using Item = test::FakeFileTree::Item;

namespace {

// One sentence covers unreadable items, the item limit and the time limit, so tests that need to
// tell them apart must rule out the other causes.
const QString partial = QStringLiteral("Partial total. Some items were inaccessible or the scan reached its limit.");
const QString unavailableFolder = QStringLiteral("The folder is unavailable to this user.");

// The expected sizes are formatted text, so the default locale is pinned to US English for each
// test. That default is process-wide, and teardown sets it to the system locale.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// Returns the first field with this label. A missing field gives a marker that matches no expected
// value, so the comparison fails with readable output.
QString fieldValue(const DiagnosticBlock& block, const char* label)
{
    for (const DiagnosticField& f : block.fields) {
        if (f.label == QLatin1String(label))
            return f.value;
    }
    return QStringLiteral("<none>");
}

// Many small files, made with plain system calls to keep the set-up quick.
void makeFiles(const QString& folder, int count)
{
    // The ASSERT macros need a function returning void, and a failure leaves only this helper, not
    // the test that called it.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/f%1").arg(i));
        // O_EXCL makes an existing file an error, so the number of files created is exactly the
        // count asked for.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
}

// Space taken on disk rather than file length. st_blocks counts units of 512 bytes whatever the
// block size, so a one-byte file in a 4,096-byte block reports 8 units, or 4,096 bytes.
qint64 allocated(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return qint64(st.st_blocks) * 512;
}

// The paths lie below /data, the folder that the fake-tree tests measure.
QList<Item> files(int count, qint64 size = 4096)
{
    QList<Item> items;
    for (int i = 0; i < count; ++i)
        items << Item{QStringLiteral("/data/f%1").arg(i), test::FakeFileTree::file(size)};
    return items;
}

} // namespace

TEST_F(StorageTest, UnusablePathsAreUnavailable)
{
    test::FakeFileTree relative;
    const DiagnosticBlock block = LocalDiagnostics::folderUsage(QStringLiteral("Downloads"), {}, relative);
    EXPECT_EQ(block.title, QStringLiteral("Folder Usage \u00b7 Downloads"));
    EXPECT_EQ(block.issue, unavailableFolder);
    EXPECT_TRUE(block.fields.isEmpty());
    // A relative path is refused before any call reaches the tree.
    EXPECT_EQ(relative.calls, 0); // decided without touching the file system

    // The optional keeps two situations apart: false is a path known not to be a folder, and empty
    // is a property that could not be read. Both must end in the same issue.
    struct Case {
        const char* name;
        std::optional<bool> directory;
        bool refuseWalk;
    };
    const Case cases[] = {
        {"not a folder", false, false},
        {"unreadable property", std::nullopt, false},
        {"walk refused", true, true},
    };
    for (const auto& c : cases) {
        test::FakeFileTree tree;
        tree.directory = c.directory;
        tree.refuseWalk = c.refuseWalk;
        // Items are present in every case, so a walk that went ahead by mistake would produce
        // fields and fail the checks below.
        tree.items = files(3);
        const DiagnosticBlock b = LocalDiagnostics::folderUsage(QStringLiteral("/data"), {}, tree);
        EXPECT_EQ(b.issue, unavailableFolder) << c.name;
        EXPECT_TRUE(b.fields.isEmpty()) << c.name;
        EXPECT_FALSE(b.table) << c.name;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::writeFile(dir.filePath(QStringLiteral("plain")), "x");
    // The same two outcomes on the real file system, through the default arguments.
    for (const QString& path : {dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("plain"))})
        EXPECT_EQ(LocalDiagnostics::folderUsage(path).issue, unavailableFolder) << path.toStdString();
}

// Runs the real walk past its limit of 25,000 files, then passes the block on to check that a
// partial total stays marked as partial in the summary.
TEST_F(StorageTest, ThirtyThousandFilesReachTheItemLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString downloads = dir.filePath(QStringLiteral("Downloads"));
    makeFiles(downloads, 30'000);
    const ManualClock clock; // the time limit must not decide this test
    const DiagnosticBlock block = LocalDiagnostics::folderUsage(downloads, {}, FileTree::system(), clock);
    EXPECT_EQ(block.title, QStringLiteral("Folder Usage \u00b7 ") + downloads);
    ASSERT_EQ(block.fields.size(), 2);
    EXPECT_EQ(block.fields[0].label, QStringLiteral("Allocated Size"));
    EXPECT_EQ(block.fields[1], (DiagnosticField{QStringLiteral("Measured Files"), QStringLiteral("25000")}));
    EXPECT_EQ(block.issue, partial);
    // All the files hold one byte, so the first one's allocation stands for each. At 4,096 bytes
    // per file the expected total would be 102,400,000 bytes, however many files remain uncounted.
    const qint64 perFile = allocated(downloads + QStringLiteral("/f0"));
    EXPECT_EQ(block.fields[0].value, format::byteCount(perFile * 25'000, format::ByteCountStyle::file));

    // The temporary folder is passed as the home folder, which makes its Downloads the one the
    // summary looks for.
    const DiagnosticBlock readouts = LocalDiagnostics::storageReadouts({}, {}, {block}, false, dir.path());
    ASSERT_TRUE(readouts.table);
    // Row 6 is the Downloads tile. It repeats the size text of the folder block, and the block's
    // issue turns the scope into a partial one.
    EXPECT_EQ(readouts.table->rows[6],
              (QStringList{QStringLiteral("Downloads"), block.fields[0].value, QStringLiteral("Partial local allocation")}));
}

TEST_F(StorageTest, LinkedFoldersAreNotCounted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("measured"));
    const QString large = dir.filePath(QStringLiteral("large"));
    // Following the folder link would raise the count from 3 to 2,003, so a mistake cannot go
    // unnoticed.
    makeFiles(large, 2'000);
    test::writeFile(root + QStringLiteral("/a"), QByteArray(5'000, 'a'));
    test::writeFile(root + QStringLiteral("/sub/b"), QByteArray(70'000, 'b'));
    test::writeFile(root + QStringLiteral("/sub/c"), "c");
    ASSERT_TRUE(QFile::link(large, root + QStringLiteral("/sub/large")));
    // A link to a single file is tested too; counting it would give 4 files and add the size of
    // "a" twice.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/alias")));

    const DiagnosticBlock block = LocalDiagnostics::folderUsage(root);
    // Skipping links is normal and does not make the total partial.
    EXPECT_FALSE(block.issue);
    EXPECT_EQ(fieldValue(block, "Measured Files"), QStringLiteral("3"));
    const qint64 expected = allocated(root + QStringLiteral("/a")) + allocated(root + QStringLiteral("/sub/b"))
        + allocated(root + QStringLiteral("/sub/c"));
    EXPECT_EQ(fieldValue(block, "Allocated Size"), format::byteCount(expected, format::ByteCountStyle::file));
}

TEST_F(StorageTest, WalkOutcomes)
{
    const auto folder = test::FakeFileTree::folder();
    const auto link = test::FakeFileTree::link();
    // An empty optional stands for an item whose properties could not be read at all, unlike
    // unknownSize, where only the size is missing.
    const std::optional<FileProperties> unreadable;
    FileProperties unknownSize = test::FakeFileTree::file(0);
    unknownSize.allocatedSize.reset();
    const FileProperties negative = test::FakeFileTree::file(-5);
    // Two files of this size overflow a signed 64-bit sum, so the total has to stop at the
    // maximum.
    constexpr qint64 largest = std::numeric_limits<qint64>::max();

    // The expected values are the displayed texts, so rounding is part of the check: 1,000 + 500
    // bytes are shown as "2 KB".
    struct Case {
        const char* name;
        QList<Item> items;
        const char* measured;
        QString size;
        bool partial;
    };
    // Unreadable items and locked folders make the result partial, while entries below a link are
    // ignored without a trace. Files with an unknown or negative size are left out of the count,
    // yet the total is not called partial. The limit is reported on reaching it: 24,999 files are
    // complete, but exactly 25,000 are already partial, although nothing was left out.
    const QList<Case> cases{
        {"files and folders", {{"/data/a", folder}, {"/data/a/f", test::FakeFileTree::file(1000)}, {"/data/g", test::FakeFileTree::file(500)}},
         "2", "2 KB", false},
        {"unreadable item", {{"/data/a", unreadable}, {"/data/b", test::FakeFileTree::file(1000)}}, "1", "1 KB", true},
        {"folder that cannot be read", {{"/data/locked", folder, true}, {"/data/b", test::FakeFileTree::file(1000)}}, "1", "1 KB", true},
        {"link with listed descendants", {{"/data/l", link}, {"/data/l/x", test::FakeFileTree::file(9000)}, {"/data/m", test::FakeFileTree::file(1000)}},
         "1", "1 KB", false},
        {"sizes unknown or negative", {{"/data/u", unknownSize}, {"/data/n", negative}}, "0", "0 bytes", false},
        {"total beyond 64 bits", {{"/data/x", test::FakeFileTree::file(largest)}, {"/data/y", test::FakeFileTree::file(largest)}},
         "2", format::byteCount(largest, format::ByteCountStyle::file), false},
        {"empty folder", {}, "0", "0 bytes", false},
        {"just below the item limit", files(24'999, 0), "24999", "0 bytes", false},
        {"at the item limit", files(25'000, 0), "25000", "0 bytes", true},
        {"beyond the item limit", files(25'001, 0), "25000", "0 bytes", true},
    };
    for (const Case& c : cases) {
        test::FakeFileTree tree;
        tree.items = c.items;
        // Nothing advances this clock, so the time limit cannot cause a partial result in any
        // case.
        const ManualClock clock;
        const DiagnosticBlock block = LocalDiagnostics::folderUsage(QStringLiteral("/data"), {}, tree, clock);
        EXPECT_EQ(fieldValue(block, "Measured Files"), QLatin1String(c.measured)) << c.name;
        EXPECT_EQ(fieldValue(block, "Allocated Size"), c.size) << c.name;
        // Whether there is an issue is compared first, and its text only when there is one, so the
        // optional is never read while empty.
        EXPECT_EQ(block.issue.has_value(), c.partial) << c.name;
        if (block.issue) {
            EXPECT_EQ(*block.issue, partial) << c.name;
        }
    }
}

TEST_F(StorageTest, TimeLimitEndsTheWalk)
{
    ManualClock clock;
    test::FakeFileTree tree;
    tree.items = files(10, 1000);
    // The tree advances the same clock that the walk reads; with two separate clocks no time would
    // seem to pass.
    tree.clock = &clock;
    tree.step = std::chrono::seconds(1); // each item takes a second
    const DiagnosticBlock block = LocalDiagnostics::folderUsage(QStringLiteral("/data"), {}, tree, clock);
    // Four items at one second each come to 4 seconds, and the walk stops with three counted. The
    // issue then shows that items were left.
    EXPECT_EQ(fieldValue(block, "Measured Files"), QStringLiteral("3"));
    EXPECT_EQ(block.issue, partial);

    // Just inside the limit: the last item arrives before the deadline.
    ManualClock clock2;
    // The tree is reused, so it must be pointed at the new clock, which has not been advanced by
    // the first walk.
    tree.clock = &clock2;
    tree.items = files(3, 1000);
    // Three items at 1.3 seconds take 3.9 seconds in all. The count is again three, but this time
    // the folder is complete and there is no issue.
    tree.step = std::chrono::milliseconds(1300);
    const DiagnosticBlock inTime = LocalDiagnostics::folderUsage(QStringLiteral("/data"), {}, tree, clock2);
    EXPECT_EQ(fieldValue(inTime, "Measured Files"), QStringLiteral("3"));
    EXPECT_FALSE(inTime.issue);
}

// A stop requested beforehand gives a block with a count of zero instead of an exception.
TEST_F(StorageTest, CancellationStopsTheWalk)
{
    std::stop_source stop;
    stop.request_stop();
    test::FakeFileTree tree;
    tree.items = files(100, 1000);
    const ManualClock clock;
    const DiagnosticBlock block = LocalDiagnostics::folderUsage(QStringLiteral("/data"), stop.get_token(), tree, clock);
    EXPECT_EQ(fieldValue(block, "Measured Files"), QStringLiteral("0"));
}

namespace {

// Takes the column names from the production code but leaves the row lengths free, so that short
// and empty rows can be tested.
DiagnosticBlock diskTable(const QList<QStringList>& rows)
{
    DiagnosticBlock block;
    block.title = QStringLiteral("Local Disks");
    block.table = DiagnosticTable{LocalDiagnostics::mountTableColumns(), rows};
    return block;
}

// The path appears only in the title, and that is what storageReadouts has to match. A partial
// total keeps its fields and gains an issue, as folderUsage does at a limit.
DiagnosticBlock measuredFolder(const QString& path, const QString& size, bool partialTotal = false)
{
    DiagnosticBlock block;
    block.title = QStringLiteral("Folder Usage \u00b7 ") + path;
    block.fields = {{QStringLiteral("Allocated Size"), size}, {QStringLiteral("Measured Files"), QStringLiteral("1")}};
    if (partialTotal)
        block.issue = partial;
    return block;
}

// Checks what holds for every summary, then returns its rows. It returns a value and so cannot use
// ASSERT; without a table the caller gets an empty list and must check the size before indexing.
QList<QStringList> rowsOf(const DiagnosticBlock& block)
{
    EXPECT_EQ(block.title, QStringLiteral("Quick Storage Readouts"));
    EXPECT_TRUE(block.fields.isEmpty());
    EXPECT_FALSE(block.detail);
    EXPECT_FALSE(block.issue);
    if (!block.table)
        return {};
    EXPECT_EQ(block.table->columns, (QStringList{"Location", "Size", "Scope"}));
    EXPECT_EQ(block.table->rows.size(), 8);
    return block.table->rows;
}

} // namespace

TEST_F(StorageTest, ReadoutsFromTheMountBlocks)
{
    // The root volume has 122,061,322 blocks of 4,096 bytes, which is 499.96 GB, and 30,000,000
    // free blocks, which is 122.88 GB. The difference is 377.08 GB used, and the free share is
    // 24.6%. Of the local entries only the root and Backup are counted, not Recovery or the mount
    // under /private. The smbfs entry is the one network share.
    test::FakeMountTable table;
    table.entries = {
        {QStringLiteral("apfs"), QStringLiteral("/"), QStringLiteral("/dev/disk3s1s1"), 4096, 122'061'322, 30'000'000, true},
        {QStringLiteral("apfs"), QStringLiteral("/Volumes/Backup"), QStringLiteral("/dev/disk5s1"), 4096, 1000, 10, true},
        {QStringLiteral("apfs"), QStringLiteral("/Volumes/Recovery"), QStringLiteral("/dev/disk3s3"), 4096, 1000, 10, true},
        {QStringLiteral("apfs"), QStringLiteral("/private/var/vm"), QStringLiteral("/dev/disk3s6"), 4096, 1000, 10, true},
        {QStringLiteral("smbfs"), QStringLiteral("/Volumes/Share"), QStringLiteral("//server/Share"), 4096, 1000, 10, true},
    };
    // The same mount table is read twice, with the flag selecting local or network entries.
    const DiagnosticBlock disks = LocalDiagnostics::mounts(false, std::nullopt, table);
    const DiagnosticBlock network = LocalDiagnostics::mounts(true, QStringLiteral("Network Storage"), table);
    const QList<QStringList> rows = rowsOf(LocalDiagnostics::storageReadouts(disks, network, {}, false, "/Users/tech"));
    const QList<QStringList> expected{
        {"Free Space", "122.88 GB", "Startup volume"},
        {"Used Space", "377.08 GB", "Startup volume"},
        {"Disk Capacity", "499.96 GB", "Startup volume"},
        {"Free Percentage", "24.6%", "Startup volume"},
        {"Local Volumes", "2", "Startup and mounted drives"},
        {"Network Shares", "1", "Mounted shares"},
        {"Downloads", "Select folder", "Storage Profiles"},
        {"Cloud Storage", "Select folder", "Storage Profiles"},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(StorageTest, ReadoutsFromIncompleteTables)
{
    struct Case {
        const char* name;
        DiagnosticBlock disks;
        DiagnosticBlock network;
        QList<QStringList> expectedFirstSix;
    };
    // The cells follow the mount table's columns: the last four are capacity, used, free and free
    // percentage. The summary lists free space first, so it cannot copy them in sequence.
    const QStringList full{"/", "/dev/d", "APFS", "10 GB", "4 GB", "6 GB", "60.0%"};
    // A block with an issue and no table, which must read as "Unavailable" and not as a count of
    // zero.
    DiagnosticBlock noTable;
    noTable.title = QStringLiteral("Network Storage");
    noTable.issue = QStringLiteral("The macOS agent did not report network mounts.");
    // A root row with six of its seven cells makes all four figures unavailable, even those it
    // does contain. The local count there is 2 out of five rows, while the network count takes in
    // both rows, even the empty one. With two root rows the figures come from the first, but both
    // are counted as volumes.
    const QList<Case> cases{
        {"root row of six cells",
         diskTable({{"/", "/dev/d", "APFS", "10 GB", "4 GB", "6 GB"}, {"/Volumes", "x", "", "", "", "", ""},
                    {}, {"/Volumes/Recovery", "", "", "", "", "", ""}, {"/Volumes/Data"}}),
         diskTable({{"/Volumes/S"}, {}}),
         {{"Free Space", "Unavailable", "Startup volume"},
          {"Used Space", "Unavailable", "Startup volume"},
          {"Disk Capacity", "Unavailable", "Startup volume"},
          {"Free Percentage", "Unavailable", "Startup volume"},
          {"Local Volumes", "2", "Startup and mounted drives"},
          {"Network Shares", "2", "Mounted shares"}}},
        {"second root row ignored",
         diskTable({full, {"/", "b", "c", "1", "2", "3", "4"}}),
         noTable,
         {{"Free Space", "6 GB", "Startup volume"},
          {"Used Space", "4 GB", "Startup volume"},
          {"Disk Capacity", "10 GB", "Startup volume"},
          {"Free Percentage", "60.0%", "Startup volume"},
          {"Local Volumes", "2", "Startup and mounted drives"},
          {"Network Shares", "Unavailable", "Mounted shares"}}},
        {"no tables", noTable, noTable,
         {{"Free Space", "Unavailable", "Startup volume"},
          {"Used Space", "Unavailable", "Startup volume"},
          {"Disk Capacity", "Unavailable", "Startup volume"},
          {"Free Percentage", "Unavailable", "Startup volume"},
          {"Local Volumes", "Unavailable", "Startup and mounted drives"},
          {"Network Shares", "Unavailable", "Mounted shares"}}},
    };
    for (const Case& c : cases) {
        const QList<QStringList> rows = rowsOf(LocalDiagnostics::storageReadouts(c.disks, c.network, {}, false));
        // The last two rows are the folder tiles, which depend on other input and are checked in
        // the next test.
        EXPECT_EQ(rows.mid(0, 6), c.expectedFirstSix) << c.name;
    }
}

// Each tile is looked up by path below the given home folder. The remote flag only changes the
// wording when no matching folder was supplied.
TEST_F(StorageTest, FolderTiles)
{
    const QString home = QStringLiteral("/Users/tech");
    struct Case {
        const char* name;
        QList<DiagnosticBlock> folders;
        bool remote;
        QStringList downloads;
        QStringList cloud;
    };
    // Mirrors what folderUsage returns for an inaccessible folder: an issue and no fields.
    DiagnosticBlock unmeasured;
    unmeasured.title = QStringLiteral("Folder Usage \u00b7 /Users/tech/Downloads");
    unmeasured.issue = unavailableFolder;
    // A Downloads folder on another volume does not match, and neither does the right path with a
    // trailing slash. With two cloud folders the tile shows 7 GB from Dropbox, not the 16 GB sum.
    // In the last case the Downloads block is reported although the target is remote, so a
    // supplied block comes before the remote wording.
    const QList<Case> cases{
        {"other folders only",
         {measuredFolder("/Users/tech/Documents", "5 GB"), measuredFolder("/Volumes/Data/Downloads", "1 GB")}, false,
         {"Downloads", "Select folder", "Storage Profiles"},
         {"Cloud Storage", "Select folder", "Storage Profiles"}},
        {"remote without folders", {}, true,
         {"Downloads", "Not collected", "Remote target"},
         {"Cloud Storage", "Not collected", "Remote target"}},
        {"trailing slash does not match", {measuredFolder("/Users/tech/Downloads/", "3 GB")}, false,
         {"Downloads", "Select folder", "Storage Profiles"},
         {"Cloud Storage", "Select folder", "Storage Profiles"}},
        {"downloads and cloud",
         {measuredFolder("/Users/tech/Documents", "5 GB"), measuredFolder("/Users/tech/Downloads", "3 GB", true),
          measuredFolder("/Users/tech/Library/CloudStorage/Dropbox", "7 GB"),
          measuredFolder("/Users/tech/Library/Mobile Documents", "9 GB")},
         false,
         {"Downloads", "3 GB", "Partial local allocation"},
         {"Cloud Storage", "7 GB", "Local allocation"}},
        {"unavailable folder", {unmeasured}, true,
         {"Downloads", "Unavailable", "Missing or inaccessible"},
         {"Cloud Storage", "Not collected", "Remote target"}},
    };
    for (const Case& c : cases) {
        const QList<QStringList> rows = rowsOf(LocalDiagnostics::storageReadouts({}, {}, c.folders, c.remote, home));
        // Guards the indexing below, since rowsOf returns an empty list when the table is missing.
        ASSERT_EQ(rows.size(), 8) << c.name;
        EXPECT_EQ(rows[6], c.downloads) << c.name;
        EXPECT_EQ(rows[7], c.cloud) << c.name;
    }
}

TEST_F(StorageTest, AgentStorage)
{
    // Data has more free than total space, Empty has a total of zero and Odd has negative free
    // space; these three are dropped. The bounds themselves are accepted: Full has nothing free,
    // and Recovery is entirely free. Unknown keys such as "extra" are ignored.
    const QByteArray payload = R"({"reportedBy": "agent", "disks": [
        {"name": "/", "total": 500000000000, "free": 123000000000},
        {"name": "/Volumes/Data", "total": 1000, "free": 1001},
        {"name": "/Volumes/Empty", "total": 0, "free": 0},
        {"name": "/Volumes/Odd", "total": 100, "free": -1},
        {"name": "/Volumes/Full", "total": 2000000000000, "free": 0, "extra": true},
        {"name": "/Volumes/Recovery", "total": 1000, "free": 1000}
    ]})";
    const QList<DiagnosticBlock> blocks = LocalDiagnostics::agentStorage(payload);
    // The order is fixed: the summary, then the local disks, then the network block.
    ASSERT_EQ(blocks.size(), 3);

    const DiagnosticBlock& disks = blocks[1];
    EXPECT_EQ(disks.title, QStringLiteral("Local Disks"));
    EXPECT_TRUE(disks.fields.isEmpty());
    EXPECT_FALSE(disks.detail);
    EXPECT_FALSE(disks.issue);
    ASSERT_TRUE(disks.table);
    EXPECT_EQ(disks.table->columns, LocalDiagnostics::mountTableColumns());
    // The agent sends neither device nor file system type, so a dash fills those two columns and
    // keeps the row at its full length.
    const QString dash = QStringLiteral("\u2014");
    // Used space is computed as total minus free: 500 GB less 123 GB is 377 GB.
    const QList<QStringList> rows{
        {"/", dash, dash, "500 GB", "377 GB", "123 GB", "24.6%"},
        {"/Volumes/Full", dash, dash, "2 TB", "2 TB", "0 bytes", "0.0%"},
        {"/Volumes/Recovery", dash, dash, "1 KB", "0 bytes", "1 KB", "100.0%"},
    };
    EXPECT_EQ(disks.table->rows, rows);

    const DiagnosticBlock& network = blocks[2];
    EXPECT_EQ(network.title, QStringLiteral("Network Storage"));
    EXPECT_EQ(network.issue, QStringLiteral("The macOS agent did not report network mounts."));
    EXPECT_FALSE(network.table);
    EXPECT_TRUE(network.fields.isEmpty());

    // The disk table has three rows but the volume count is 2, because Recovery is listed without
    // being counted.
    const QList<QStringList> readouts{
        {"Free Space", "123 GB", "Startup volume"},
        {"Used Space", "377 GB", "Startup volume"},
        {"Disk Capacity", "500 GB", "Startup volume"},
        {"Free Percentage", "24.6%", "Startup volume"},
        {"Local Volumes", "2", "Startup and mounted drives"},
        {"Network Shares", "Unavailable", "Mounted shares"},
        {"Downloads", "Not collected", "Remote target"},
        {"Cloud Storage", "Not collected", "Remote target"},
    };
    EXPECT_EQ(rowsOf(blocks[0]), readouts);

    // No disk at all still gives the three blocks.
    const QList<DiagnosticBlock> none = LocalDiagnostics::agentStorage(R"({"disks": []})");
    ASSERT_EQ(none.size(), 3);
    EXPECT_EQ(rowsOf(none[0])[0], (QStringList{"Free Space", "Unavailable", "Startup volume"}));
    // An empty disk list still produces a table, so the count is "0"; "Unavailable" is kept for a
    // missing table.
    EXPECT_EQ(rowsOf(none[0])[4], (QStringList{"Local Volumes", "0", "Startup and mounted drives"}));
}

// Values out of range only cost a disk its row, as in the previous test, but a wrong shape rejects
// the whole payload.
TEST_F(StorageTest, AgentStorageThatDoesNotDecode)
{
    // The cases cover a missing, null or mistyped list, a size given as text or as a fraction, a
    // missing size, a null element, an array at the top level, and input that is not JSON. They
    // must all surface as the same exception type.
    const char* payloads[] = {
        R"({"volumes": []})",
        R"({"disks": null})",
        R"({"disks": {}})",
        R"({"disks": [{"name": "/", "total": "500", "free": 1}]})",
        R"({"disks": [{"name": "/", "total": 1.5, "free": 1}]})",
        R"({"disks": [{"name": "/", "total": 10}]})",
        R"({"disks": [null]})",
        R"([{"name": "/", "total": 10, "free": 1}])",
        "not json",
        "",
    };
    for (const char* payload : payloads)
        EXPECT_THROW(LocalDiagnostics::agentStorage(QByteArray(payload)), json::DecodingError) << payload;
}
