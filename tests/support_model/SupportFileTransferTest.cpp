#include "support/model/SupportFileTransfer.h"

#include "platform/Error.h"
#include "service/OVError.h"
#include "fakes/FakeShareMounts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov {
namespace {

using Receipt = SupportFileTransfer::Receipt;

class FileTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        base = QDir(temp.path()).canonicalPath();
        sourceDir = base + QStringLiteral("/source");
        share = base + QStringLiteral("/share");
        ASSERT_TRUE(QDir().mkpath(sourceDir));
        ASSERT_TRUE(QDir().mkpath(share));
        mounts.root = share;
    }

    Receipt upload(const QString& source, const QString& host = QStringLiteral("PC01"), std::stop_token stop = {})
    {
        return SupportFileTransfer::upload(source, share, host, stop, mounts);
    }

    // The error text an upload ends with, or "" when it succeeds.
    QString uploadFailure(const QString& source, const QString& host = QStringLiteral("PC01"))
    {
        try {
            upload(source, host);
            return QString();
        } catch (const Error& e) {
            return e.description();
        }
    }

    QStringList shareContents() const
    {
        QStringList names;
        QDirIterator it(share, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(QDir(share).relativeFilePath(it.next()));
        names.sort();
        return names;
    }

    QTemporaryDir temp;
    QString base;
    QString sourceDir;
    QString share;
    test::FakeShareMounts mounts;
};

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(ShareAddress, AcceptsHostNamesOnly)
{
    EXPECT_EQ(SupportFileTransfer::shareURL(QStringLiteral(" \tPC01.corp.example\n")), QUrl(QStringLiteral("smb://PC01.corp.example")));
    // 253 bytes in labels of at most 63 (the URL type refuses longer labels, as DNS does).
    const QString label(63, QLatin1Char('a'));
    const QString longest = QStringList{label, label, label, QString(61, QLatin1Char('b'))}.join(QLatin1Char('.'));
    ASSERT_EQ(longest.size(), 253);
    EXPECT_EQ(SupportFileTransfer::shareURL(longest), QUrl(QStringLiteral("smb://") + longest));
    EXPECT_FALSE(SupportFileTransfer::shareURL(longest + QLatin1Char('c')));
    EXPECT_FALSE(SupportFileTransfer::shareURL(QString(64, QLatin1Char('a'))));
    EXPECT_EQ(SupportFileTransfer::shareURL(QStringLiteral("10.0.0.5")), QUrl(QStringLiteral("smb://10.0.0.5")));
    for (const QString& host : {QString(), QStringLiteral("  "), QStringLiteral("-pc"), QStringLiteral("pc-"),
                                QStringLiteral(".pc"), QStringLiteral("pc."), QStringLiteral("pc_01"),
                                QStringLiteral("pc 01"), QStringLiteral("pc:445"), QStringLiteral("pc/share"),
                                QStringLiteral("pc@x"), QStringLiteral("pç"), QString(254, QLatin1Char('a'))}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_FALSE(SupportFileTransfer::shareURL(host));
    }
}

TEST(ShareAddress, NamesTheServerOfAnSmbMountSource)
{
    struct Case {
        const char* source;
        std::optional<QString> host;
    };
    const Case cases[] = {
        {"//PC01/C$", QStringLiteral("PC01")},
        {"//tech@PC01/C$/Temp", QStringLiteral("PC01")},
        {"//PC01", QStringLiteral("PC01")},
        {"//pc02.corp.example/Share/", QStringLiteral("pc02.corp.example")},
        {"//192.168.1.20/C$", QStringLiteral("192.168.1.20")},
        {"//PC01:445/C$", QStringLiteral("PC01")},
        {"/dev/disk2s1", std::nullopt},
        {"/dev/vda", std::nullopt},
        {"PC01:/export", std::nullopt},
        {"//", std::nullopt},
        {"///share", std::nullopt},
        {"//PC 01/share", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(SupportFileTransfer::mountedHost(QString::fromUtf8(c.source)), c.host);
    }
}

TEST_F(FileTransfer, UploadsAFolderTreeThroughStaging)
{
    test::writeFile(sourceDir + QStringLiteral("/Tools/a.txt"), "alpha");
    test::writeFile(sourceDir + QStringLiteral("/Tools/.hidden"), "h");
    test::writeFile(sourceDir + QStringLiteral("/Tools/empty.bin"), QByteArray());
    test::writeFile(sourceDir + QStringLiteral("/Tools/deep/er/big.bin"), pattern(2'621'440));
    ASSERT_TRUE(QDir().mkpath(sourceDir + QStringLiteral("/Tools/deep/void")));

    // The case of the host does not count, and blanks around it are trimmed once for every use.
    const Receipt receipt = upload(sourceDir + QStringLiteral("/Tools"), QStringLiteral(" pc01\n"));
    EXPECT_EQ(receipt, (Receipt{QStringLiteral("Tools"), 4, 2'621'440 + 5 + 1}));
    EXPECT_EQ(shareContents(), (QStringList{"Tools", "Tools/.hidden", "Tools/a.txt", "Tools/deep", "Tools/deep/er",
                                            "Tools/deep/er/big.bin", "Tools/deep/void", "Tools/empty.bin"}));
    EXPECT_EQ(readAll(share + QStringLiteral("/Tools/deep/er/big.bin")), pattern(2'621'440));
    EXPECT_EQ(readAll(share + QStringLiteral("/Tools/a.txt")), "alpha");
    EXPECT_EQ(mounts.lookups, 2); // before the copy and before the move
}

TEST_F(FileTransfer, CountsFilesAndBytesOfSingleItems)
{
    test::writeFile(sourceDir + QStringLiteral("/big.bin"), pattern(2'621'440));
    test::writeFile(sourceDir + QStringLiteral("/empty.txt"), QByteArray());
    ASSERT_TRUE(QDir().mkpath(sourceDir + QStringLiteral("/Empty")));

    EXPECT_EQ(upload(sourceDir + QStringLiteral("/big.bin")), (Receipt{QStringLiteral("big.bin"), 1, 2'621'440}));
    EXPECT_EQ(upload(sourceDir + QStringLiteral("/empty.txt")), (Receipt{QStringLiteral("empty.txt"), 1, 0}));
    EXPECT_EQ(upload(sourceDir + QStringLiteral("/Empty")), (Receipt{QStringLiteral("Empty"), 0, 0}));
    EXPECT_EQ(shareContents(), (QStringList{"Empty", "big.bin", "empty.txt"}));
    EXPECT_EQ(readAll(share + QStringLiteral("/big.bin")), pattern(2'621'440));
}

TEST_F(FileTransfer, RefusesDestinationsNotOnAShareFromTheHost)
{
    test::writeFile(sourceDir + QStringLiteral("/a.txt"), "a");
    const QString message = QStringLiteral("Choose a folder on the SMB share mounted from PC01.");

    struct Case {
        const char* type;
        const char* source;
    };
    const Case cases[] = {
        {"ext4", "/dev/vda"},              // a local disk
        {"cifs", "//192.168.1.20/C$"},     // the same PC by address
        {"cifs", "//PC02/C$"},             // another PC
        {"cifs", "//PC01.corp.example/C$"}, // never a fuzzy match
        {"fuse.gvfsd-fuse", "gvfsd-fuse"}, // the desktop's own share mount
        {"nfs4", "PC01:/export"},
        {"smbfs", "//PC01/C$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        mounts.type = QString::fromUtf8(c.type);
        mounts.source = QString::fromUtf8(c.source);
        mounts.lookups = 0;
        EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/a.txt")), message);
        EXPECT_EQ(mounts.lookups, 1);
    }
    mounts.type = QStringLiteral("smb3");
    mounts.source = QStringLiteral("//pc01/share");
    EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/a.txt")), QString());

    // A folder outside the share, and one that does not exist, name the host as given (trimmed).
    const QString outside = base + QStringLiteral("/local");
    ASSERT_TRUE(QDir().mkpath(outside));
    try {
        SupportFileTransfer::upload(sourceDir + QStringLiteral("/a.txt"), outside, QStringLiteral(" pc01 "), {}, mounts);
        ADD_FAILURE();
    } catch (const OVError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Choose a folder on the SMB share mounted from pc01."));
    }
    EXPECT_THROW(SupportFileTransfer::upload(sourceDir + QStringLiteral("/a.txt"), share + QStringLiteral("/nope"),
                                             QStringLiteral("PC01"), {}, mounts),
                 OVError);
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(FileTransfer, AMountThatVanishesBeforeTheMoveLeavesNothing)
{
    test::writeFile(sourceDir + QStringLiteral("/Tools/a.txt"), "alpha");
    mounts.vanishAfter = 1;
    EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/Tools")),
              QStringLiteral("Choose a folder on the SMB share mounted from PC01."));
    EXPECT_EQ(mounts.lookups, 2);
    EXPECT_EQ(shareContents(), QStringList());
}

TEST_F(FileTransfer, RefusesLinksAndSpecialFilesAnywhereWithoutATrace)
{
    test::writeFile(sourceDir + QStringLiteral("/Linked/one/two/three/a.txt"), "a");
    test::writeFile(sourceDir + QStringLiteral("/Linked/b.txt"), pattern(3'000'000));
    ASSERT_EQ(::symlink("../../../b.txt", QFile::encodeName(sourceDir + QStringLiteral("/Linked/one/two/three/link")).constData()), 0);
    test::writeFile(sourceDir + QStringLiteral("/Piped/a.txt"), "a");
    ASSERT_EQ(::mkfifo(QFile::encodeName(sourceDir + QStringLiteral("/Piped/pipe")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(sourceDir + QStringLiteral("/pipe")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("Piped", QFile::encodeName(sourceDir + QStringLiteral("/alias")).constData()), 0);

    // Nobody ever opens the other end of the pipes: an open of them would block for good.
    EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/Linked")),
              QStringLiteral("The selected folder contains a symbolic link."));
    EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/Piped")),
              QStringLiteral("The selected folder contains a special file."));
    EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/pipe")), QStringLiteral("Choose a regular file or folder."));
    EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/alias")),
              QStringLiteral("Choose a regular file or folder without symbolic links."));
    EXPECT_EQ(shareContents(), QStringList());
}

TEST_F(FileTransfer, RefusesDestinationsInsideTheSourceAndTakenNames)
{
    test::writeFile(sourceDir + QStringLiteral("/Tools/sub/a.txt"), "a");
    test::writeFile(sourceDir + QStringLiteral("/file.txt"), "f");
    const QString separate = QStringLiteral("Choose a separate destination folder.");
    const auto failure = [](const QString& source, const QString& destination) {
        try {
            SupportFileTransfer::copy(source, destination);
            return QString();
        } catch (const Error& e) {
            return e.description();
        }
    };
    EXPECT_EQ(failure(sourceDir + QStringLiteral("/Tools"), sourceDir + QStringLiteral("/Tools/sub")), separate);
    EXPECT_EQ(failure(sourceDir + QStringLiteral("/Tools"), sourceDir + QStringLiteral("/Tools")), separate);
    EXPECT_EQ(failure(sourceDir + QStringLiteral("/Tools/sub/.."), sourceDir + QStringLiteral("/Tools/sub")), separate);
    EXPECT_EQ(failure(QStringLiteral("/"), share), separate);
    EXPECT_EQ(failure(sourceDir + QStringLiteral("/file.txt"), sourceDir),
              QStringLiteral("An item with this name already exists in the destination folder."));
    EXPECT_EQ(QDir(sourceDir + QStringLiteral("/Tools/sub")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a.txt")});

    // The second upload of one item into one folder finds the first.
    EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/Tools")), QString());
    EXPECT_EQ(uploadFailure(sourceDir + QStringLiteral("/Tools")),
              QStringLiteral("An item with this name already exists in the destination folder."));
}

// A second path to a folder inside the source (here a bind mount, as a
// case-insensitive share gives by another spelling) is told by device and
// inode, not by its text.
TEST_F(FileTransfer, RefusesADestinationInsideTheSourceByAnotherPath)
{
    test::writeFile(sourceDir + QStringLiteral("/Tools/inner/a.txt"), "a");
    const QString alias = base + QStringLiteral("/alias");
    ASSERT_TRUE(QDir().mkpath(alias));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(QFile::encodeName(sourceDir + QStringLiteral("/Tools")).constData(),
                       QFile::encodeName(alias).constData(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        try {
            SupportFileTransfer::copy(sourceDir + QStringLiteral("/Tools"), alias + QStringLiteral("/inner"));
            ::_exit(1);
        } catch (const OVError& e) {
            ::_exit(e.description() == QStringLiteral("Choose a separate destination folder.") ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace for a bind mount here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(QDir(sourceDir + QStringLiteral("/Tools/inner")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a.txt")});
}

TEST_F(FileTransfer, OfTwoConcurrentCopiesOfOneNameExactlyOneLands)
{
    test::writeFile(sourceDir + QStringLiteral("/one/Tools/a.txt"), "first");
    test::writeFile(sourceDir + QStringLiteral("/two/Tools/a.txt"), "second");
    // Both pass every earlier check before either moves.
    std::barrier bothCopied(2);
    std::mutex mutex;
    QStringList outcomes;
    const auto run = [&](const QString& from) {
        QString outcome;
        try {
            outcome = SupportFileTransfer::copy(from, share, [&] { bothCopied.arrive_and_wait(); }).name;
        } catch (const Error& e) {
            outcome = e.description();
        }
        std::lock_guard lock(mutex);
        outcomes.append(outcome);
    };
    std::thread first(run, sourceDir + QStringLiteral("/one/Tools"));
    std::thread second(run, sourceDir + QStringLiteral("/two/Tools"));
    first.join();
    second.join();
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("An item with this name already exists in the destination folder."),
                                     QStringLiteral("Tools")}));
    EXPECT_EQ(shareContents(), (QStringList{"Tools", "Tools/a.txt"}));
    const QByteArray landed = readAll(share + QStringLiteral("/Tools/a.txt"));
    EXPECT_TRUE(landed == "first" || landed == "second") << landed.toStdString();
}

TEST_F(FileTransfer, CancellationStopsBetweenChunksAndRemovesStaging)
{
    // A large sparse file: copying it takes long enough to cancel part-way.
    const QString big = sourceDir + QStringLiteral("/large.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(4) << 30));
    }
    std::stop_source stop;
    std::atomic<bool> done = false;
    std::thread watcher([&] {
        // Cancels as soon as the first chunks have landed in staging.
        while (!done) {
            QDirIterator it(share, {QStringLiteral("large.bin")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            if (it.hasNext() && QFileInfo(it.next()).size() >= SupportFileTransfer::chunkSize) {
                stop.request_stop();
                return;
            }
            std::this_thread::yield();
        }
    });
    EXPECT_THROW(upload(big, QStringLiteral("PC01"), stop.get_token()), Cancelled);
    done = true;
    watcher.join();
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_EQ(shareContents(), QStringList());

    // Cancelled before it starts: nothing is created.
    std::stop_source early;
    early.request_stop();
    test::writeFile(sourceDir + QStringLiteral("/a.txt"), "a");
    EXPECT_THROW(upload(sourceDir + QStringLiteral("/a.txt"), QStringLiteral("PC01"), early.get_token()), Cancelled);
    EXPECT_EQ(shareContents(), QStringList());
}

TEST_F(FileTransfer, ReportsPlatformFailuresWithTheSystemsReason)
{
    try {
        SupportFileTransfer::copy(sourceDir + QStringLiteral("/missing"), share);
        ADD_FAILURE();
    } catch (const PlatformError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("No such file or directory"))) << e.description().toStdString();
    }
    EXPECT_THROW(SupportFileTransfer::copy(sourceDir, base + QStringLiteral("/missing")), PlatformError);
}

} // namespace
} // namespace ov
