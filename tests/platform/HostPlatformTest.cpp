/*
 * Covers machine statistics, mounted file systems and directory walking. Parsers are fed literal
 * text so that exact results can be demanded, while the tests against the running machine check
 * only relations that hold on any host, such as available space not exceeding the total. The mount
 * test with a hanging call runs listings on a second thread and moves a manual clock by hand, so
 * its limit of 1500 ms passes without real waiting. The tree tests build small folders with
 * symbolic links and check which entries a walk returns.
 */
#include "platform/Clock.h"
#include "platform/FileTree.h"
#include "platform/HostStatistics.h"
#include "platform/MountTable.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include <gtest/gtest.h>

using namespace ov;

TEST(HostStatisticsTest, ReadsMeminfo)
{
    const QByteArray meminfo = "MemTotal:       16318412 kB\n"
                               "MemFree:         1000000 kB\n"
                               "MemAvailable:    9000000 kB\n"
                               "Active:          5000000 kB\n"
                               "Inactive:        2000000 kB\n"
                               "Inactive(anon):   100000 kB\n";
    // The sum is MemFree plus Inactive, 1'000'000 + 2'000'000 kB, turned into bytes. MemAvailable
    // plays no part, and "Inactive(anon)" must not be taken for "Inactive".
    EXPECT_EQ(hoststats::reclaimableFromMeminfo(meminfo), quint64(3'000'000) * 1024);
    // There is no partial result: one missing or unreadable field leaves the whole answer empty.
    EXPECT_FALSE(hoststats::reclaimableFromMeminfo("MemFree: 1 kB\n"));
    EXPECT_FALSE(hoststats::reclaimableFromMeminfo("MemFree: x kB\nInactive: 2 kB\n"));
    EXPECT_FALSE(hoststats::reclaimableFromMeminfo(""));
}

TEST(HostStatisticsTest, ReadsProcessorTicks)
{
    const QByteArray stat = "cpu  4705 356 584 3699176 23 0 12 0 0 0\n"
                            "cpu0 1393 280 307 923412 6 0 7 0 0 0\n"
                            "intr 1462898\n";
    // The totals come from the "cpu" line alone. The line of a single core doesn't stand in for
    // it, and fewer than four values or a negative one gives no result.
    const auto ticks = hoststats::ticksFromStat(stat);
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->user, 4705u);
    EXPECT_EQ(ticks->nice, 356u);
    EXPECT_EQ(ticks->system, 584u);
    EXPECT_EQ(ticks->idle, 3699176u);
    EXPECT_FALSE(hoststats::ticksFromStat("cpu0 1 2 3 4\n"));
    EXPECT_FALSE(hoststats::ticksFromStat("cpu 1 2 3\n"));
    EXPECT_FALSE(hoststats::ticksFromStat("cpu 1 2 -3 4\n"));
}

TEST(HostStatisticsTest, ThisMachine)
{
    const HostStatistics& host = HostStatistics::system();
    const double first = host.secondsSinceBoot();
    EXPECT_GT(first, 0);
    // Equality is allowed because two quick readings may return the same time.
    EXPECT_GE(host.secondsSinceBoot(), first);
    EXPECT_GT(host.physicalMemory(), 0u);
    // Tests that a value could be read, not how large it is.
    EXPECT_TRUE(host.reclaimableMemory());
    const auto ticks = host.processorTicks();
    ASSERT_TRUE(ticks);
    EXPECT_GT(ticks->user + ticks->system + ticks->idle + ticks->nice, 0u);
    EXPECT_GE(host.processorCount(), 1);
    EXPECT_FALSE(host.operatingSystemVersion().isEmpty());
}

TEST(MountTableTest, NetworkFileSystems)
{
    struct Case {
        const char* type;
        const char* device;
        bool network;
    };
    // A mount counts as remote through its type or through a "host:" device. The plain "fuse" row
    // is recognised by its device alone, and the last row shows that a colon inside a local device
    // path isn't enough.
    const Case cases[] = {
        {"ext4", "/dev/sda1", false},
        {"overlay", "overlay", false},
        {"tmpfs", "tmpfs", false},
        {"nfs4", "fileserver:/export", true},
        {"cifs", "//server/share", true},
        {"fuse.sshfs", "user@host:", true},
        {"fuse", "nas:/volume1", true},
        {"ext4", "/dev/disk/by-id/x:y", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mounttable::isNetworkFileSystem(QString::fromUtf8(c.type), QString::fromUtf8(c.device)),
                  c.network)
            << c.type << " " << c.device;
    }
}

TEST(MountTableTest, ThisMachine)
{
    const QList<MountEntry> mounts = MountTable::system().mountedFileSystems();
    ASSERT_FALSE(mounts.isEmpty());
    const auto root = std::find_if(mounts.begin(), mounts.end(),
                                   [](const MountEntry& m) { return m.mountPoint == QLatin1String("/"); });
    // Must come before the iterator is dereferenced, as must the check of the optionals further
    // down.
    ASSERT_NE(root, mounts.end());
    EXPECT_GT(root->totalBlocks, 0u);
    EXPECT_GT(root->blockSize, 0u);
    EXPECT_LE(root->availableBlocks, root->totalBlocks);
    for (const MountEntry& m : mounts) {
        EXPECT_FALSE(m.mountPoint.startsWith(QLatin1String("/proc"))) << m.mountPoint.toStdString();
        EXPECT_FALSE(m.mountPoint.startsWith(QLatin1String("/sys/"))) << m.mountPoint.toStdString();
    }

    const VolumeCapacity capacity = MountTable::system().capacity(QStringLiteral("/"));
    ASSERT_TRUE(capacity.total && capacity.available);
    EXPECT_GT(*capacity.total, 0);
    EXPECT_LE(*capacity.available, *capacity.total);
    // A path that can't be queried gives empty values, so callers can tell it from a full volume
    // with 0 available.
    const VolumeCapacity missing = MountTable::system().capacity(QStringLiteral("/no/such/path/here"));
    EXPECT_FALSE(missing.total);
    EXPECT_FALSE(missing.available);
}

TEST(MountTableTest, MountThatNeverAnswersBlocksNobody)
{
    // A stand-in for statvfs: "/hung" answers only when the test lets it.
    std::mutex mutex;
    // Counts the calls for each path. It is guarded by the mutex because the calls are made while
    // the test thread reads the counts.
    std::map<QByteArray, int> calls;
    std::promise<void> release;
    // A shared future stays ready once released, so the second call for "/hung" at the end of the
    // test returns without another release.
    std::shared_future<void> released = release.get_future().share();
    // The lock covers only the counting. Holding it during the wait would block callsOf, and with
    // it the test that has to release the call.
    const auto stat = [&](const QByteArray& path) -> std::optional<mounttable::Sizes> {
        {
            std::lock_guard lock(mutex);
            ++calls[path];
        }
        if (path == "/hung")
            released.wait();
        return mounttable::Sizes{4096, 100, 40};
    };
    const auto callsOf = [&](const QByteArray& path) {
        std::lock_guard lock(mutex);
        return calls[path];
    };
    ManualClock clock;
    // The limit is measured on the manual clock, so a listing can time out only when the test
    // advances it.
    mounttable::StatisticsCalls statistics(stat, clock, std::chrono::milliseconds(1500));
    const QList<QByteArray> points = {"/", "/hung", "/home"};
    const auto waitForPending = [&](int count) {
        // Waits with no limit of its own, so a count that is never reached shows up as a hang.
        while (statistics.pending() != count)
            std::this_thread::yield();
    };

    // Each listing ends at its limit with sizes for the mounts that answered.
    for (int listing = 0; listing < 3; ++listing) {
        // The listing blocks until its limit, so it runs on another thread and leaves this one
        // free to move the clock.
        auto result = std::async(std::launch::async, [&] { return statistics.sizes(points); });
        // Both quick calls of this listing have been made and answered.
        while (callsOf("/") != listing + 1 || callsOf("/home") != listing + 1 || statistics.pending() != 1)
            std::this_thread::yield();
        // The listing has to be asleep on the clock before the time moves; advancing earlier could
        // spend the 1500 ms before its wait had begun.
        clock.waitForSleepers(1);
        clock.advance(std::chrono::milliseconds(1500));
        const auto sizes = result.get();
        ASSERT_EQ(sizes.size(), 3);
        // One slow mount costs only its own entry: positions 0 and 2 have sizes and position 1 is
        // empty, in the order of the points asked for.
        EXPECT_TRUE(sizes[0] && sizes[2]);
        EXPECT_FALSE(sizes[1]);
        // The hung mount point still has its first call, and only that one.
        EXPECT_EQ(callsOf("/hung"), 1);
        EXPECT_EQ(callsOf("/"), listing + 1);
    }

    // A listing waiting on the pending call takes its answer when it comes.
    auto waiting = std::async(std::launch::async, [&] { return statistics.sizes({"/hung"}); });
    // The clock isn't advanced this time, so the result can only come from the released call and
    // not from the limit.
    clock.waitForSleepers(1);
    release.set_value();
    const auto answered = waiting.get();
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered[0]->totalBlocks, 100u);
    // The finished call must have left the pending set first, or the next listing could join it
    // and the count would stay at 1.
    waitForPending(0);
    EXPECT_EQ(callsOf("/hung"), 1);
    // Once answered, the next listing asks again.
    EXPECT_TRUE(statistics.sizes({"/hung"})[0]);
    EXPECT_EQ(callsOf("/hung"), 2);
}

TEST(FileTreeTest, WalksWithoutEnteringLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    test::writeFile(root + QStringLiteral("/a.txt"), "hello");
    test::writeFile(root + QStringLiteral("/sub/b.txt"), QByteArray(10'000, 'x'));
    test::writeFile(root + QStringLiteral("/skipped/c.txt"), "c");
    test::writeFile(outside + QStringLiteral("/hidden.txt"), "h");
    // The link leads to a folder outside the root, so a walk that entered it would add
    // "link/hidden.txt" to the result.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));

    const FileTree& tree = FileTree::system();
    EXPECT_EQ(tree.isDirectory(root), true);
    EXPECT_EQ(tree.isDirectory(root + QStringLiteral("/a.txt")), false);
    EXPECT_EQ(tree.isDirectory(root + QStringLiteral("/link")), true); // a final link is followed
    EXPECT_FALSE(tree.isDirectory(root + QStringLiteral("/missing")));

    int errors = 0;
    auto walk = tree.walk(root, [&] { ++errors; });
    ASSERT_TRUE(walk);
    QMap<QString, FileProperties> seen;
    while (auto item = walk->next()) {
        ASSERT_TRUE(item->properties) << item->path.toStdString();
        const QString relative = QDir(root).relativeFilePath(item->path);
        seen.insert(relative, *item->properties);
        // The folder itself has already been returned and recorded; the call only keeps its
        // content, "skipped/c.txt", out of the walk.
        if (relative == QLatin1String("skipped"))
            walk->skipDescendants();
    }
    EXPECT_EQ(errors, 0);
    // The comparison is exact, so it also shows that the root isn't returned as an item.
    EXPECT_EQ(QSet<QString>(seen.keyBegin(), seen.keyEnd()),
              (QSet<QString>{QStringLiteral("a.txt"), QStringLiteral("sub"), QStringLiteral("sub/b.txt"),
                             QStringLiteral("skipped"), QStringLiteral("link")}));
    // Within a walk the link describes itself and not its target, unlike the isDirectory query
    // above, which follows it.
    EXPECT_TRUE(seen[QStringLiteral("link")].isSymbolicLink);
    EXPECT_FALSE(seen[QStringLiteral("link")].isDirectory);
    EXPECT_TRUE(seen[QStringLiteral("sub")].isDirectory);
    EXPECT_TRUE(seen[QStringLiteral("a.txt")].isRegularFile);
    EXPECT_GE(seen[QStringLiteral("sub/b.txt")].allocatedSize.value_or(0), 10'000);
}

TEST(FileTreeTest, RootMayBeALinkToAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::writeFile(dir.filePath(QStringLiteral("real/f")), "f");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("alias"))));
    auto walk = FileTree::system().walk(dir.filePath(QStringLiteral("alias")), {});
    ASSERT_TRUE(walk);
    auto item = walk->next();
    ASSERT_TRUE(item);
    // The root link is followed, but paths keep the name the caller gave and aren't resolved to
    // "real/f".
    EXPECT_EQ(item->path, dir.filePath(QStringLiteral("alias/f")));
    EXPECT_FALSE(walk->next());
    // Asking again after the end gives nothing once more, so callers may repeat the call.
    EXPECT_FALSE(walk->next());
}
