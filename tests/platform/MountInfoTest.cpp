/*
 * Checks the reading of Linux mountinfo text and the search for the mount that holds a path. Most
 * expectations rest on a recorded table or on lines written out here, so their ids and devices are
 * fixed; the last test asks the running system about a folder it has just made. The recorded table
 * is parsed anew for each test that needs it, and entries are looked up in that test's own list.
 */
#include "platform/MountTable.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ov {
namespace {

QList<MountInfoEntry> recorded()
{
    return mounttable::parseMountInfo(test::fixture(QStringLiteral("mountinfo/mountinfo.txt")));
}

// The result points into mounts, so the list must outlive it and stay unchanged. If two entries
// share a mount point, the first one is returned; null means that none matched.
const MountInfoEntry* byPoint(const QList<MountInfoEntry>& mounts, const QString& point)
{
    for (const MountInfoEntry& entry : mounts) {
        if (entry.mountPoint == point)
            return &entry;
    }
    return nullptr;
}

TEST(MountInfo, ParsesEveryWellFormedRecordedLine)
{
    const QList<MountInfoEntry> mounts = recorded();
    ASSERT_EQ(mounts.size(), 14); // the two malformed lines are left out

    struct Case {
        const char* point;
        const char* type;
        const char* source;
        const char* root;
    };
    const Case cases[] = {
        {"/", "ext4", "/dev/vda", "/"},
        {"/dev/shm", "tmpfs", "tmpfs", "/"},
        {"/run/lock", "tmpfs", "-", "/"},
        {"/sys", "sysfs", "sysfs", "/"},
        {"/mnt/pc01", "cifs", "//PC01/C$", "/"},
        {"/mnt/pc02 temp", "smb3", "//pc02.corp.example/Share/", "/Temp"},
        {"/mnt/byaddress", "cifs", "//192.168.1.20/C$", "/"},
        {"/mnt/nfs", "nfs4", "nas01:/export/home", "/"},
        {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse", "/"},
        {"/home/tech/remote", "fuse.sshfs", "tech@PC01:/", "/"},
        {"/var/lib/docker/overlay2/3f1c/merged", "overlay", "overlay", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        const MountInfoEntry* entry = byPoint(mounts, QString::fromUtf8(c.point));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->fileSystemType, QString::fromUtf8(c.type));
        EXPECT_EQ(entry->source, QString::fromUtf8(c.source));
        EXPECT_EQ(entry->root, QString::fromUtf8(c.root));
    }
    // The loop has already asserted that /mnt/pc01 and / are present, so neither lookup below
    // gives null.
    const MountInfoEntry* share = byPoint(mounts, QStringLiteral("/mnt/pc01"));
    EXPECT_EQ(share->mountId, 412);
    EXPECT_EQ(share->parentId, 32);
    EXPECT_EQ(share->device, makedev(0, 63));
    EXPECT_EQ(byPoint(mounts, QStringLiteral("/"))->device, makedev(254, 0));
}

TEST(MountInfo, RefusesMalformedLines)
{
    // In order: an empty line, nothing after the separator, no separator, an id that is not a
    // number, a device without a colon, and a line with too few fields.
    for (const char* line : {"", "1 2 0:1 / /x rw - ", "1 2 0:1 / /x rw tmpfs tmpfs rw", "a 2 0:1 / /x rw - tmpfs t rw",
                             "1 2 01 / /x rw - tmpfs t rw", "1 2 0:1 / /x - tmpfs"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(mounttable::parseMountInfoLine(QByteArrayView(line)).has_value());
    }
    // Octal escapes: only three octal digits make one.
    const auto entry = mounttable::parseMountInfoLine("1 2 0:1 / /a\\134b\\011c\\9x rw - tmpfs t rw");
    ASSERT_TRUE(entry);
    // Octal 134 is 92, a backslash, and 011 is 9, a tab. The text \9x stays as it is, since 9 is
    // not an octal digit.
    EXPECT_EQ(entry->mountPoint, QStringLiteral("/a\\b\tc\\9x"));
}

TEST(MountInfo, FindsAMountByIdOrElseByDeviceAndInnermostPoint)
{
    const QList<MountInfoEntry> mounts = recorded();
    // The id is enough by itself, with no device or path to help.
    EXPECT_EQ(mounttable::findMount(mounts, 413, 0, QString())->mountPoint, QStringLiteral("/mnt/pc02 temp"));
    // An unknown id gives no mount although device and path fit entry 412, so the search does not
    // fall back on them.
    EXPECT_FALSE(mounttable::findMount(mounts, 999, makedev(0, 63), QStringLiteral("/mnt/pc01")));

    // Without an id: the device picks the mounts, the deepest point holding the path wins.
    EXPECT_EQ(mounttable::findMount(mounts, 0, makedev(0, 63), QStringLiteral("/mnt/pc01/Users/tech"))->mountId, 419);
    // Entry 419 has the same device but does not hold this path, so the outer mount 412 is the
    // answer.
    EXPECT_EQ(mounttable::findMount(mounts, 0, makedev(0, 63), QStringLiteral("/mnt/pc01/Windows"))->mountId, 412);
    EXPECT_EQ(mounttable::findMount(mounts, 0, makedev(254, 0), QStringLiteral("/home/tech"))->mountId, 32);
    // The text starts with /mnt/pc01, but the folder is a sibling: a match has to end at a path
    // separator or at the end of the path.
    EXPECT_FALSE(mounttable::findMount(mounts, 0, makedev(0, 63), QStringLiteral("/mnt/pc01x")));
}

TEST(MountInfo, SystemTableNamesTheMountOfAnOpenFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may be reached through a symbolic link, while the mount table holds
    // resolved paths.
    const QString path = QDir(dir.path()).canonicalPath();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto mount = MountTable::system().mountHolding(fd, path);
    struct stat st {};
    // A successful fstat shows that mountHolding left the caller's descriptor open.
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    ASSERT_TRUE(mount);
    EXPECT_FALSE(mount->fileSystemType.isEmpty());
    // The root needs its own case, because adding a slash to it would give "//", which the path
    // does not start with.
    EXPECT_TRUE(mount->mountPoint == QLatin1String("/") || path == mount->mountPoint
                || path.startsWith(mount->mountPoint + QLatin1Char('/')))
        << mount->mountPoint.toStdString();
    EXPECT_FALSE(MountTable::system().mountDetails().isEmpty());
    EXPECT_FALSE(MountTable::system().mountHolding(-1, path));
}

} // namespace
} // namespace ov
