/*
 * Exercises SnapshotStore on a temporary folder: save() writes a snapshot as a JSON file named
 * after its id, and history() reads the newest files back. Many tests look at bytes, modes, inodes
 * and names on disk directly instead of trusting what the store reads back. The fsync defined here
 * lets a test step in between the rename and the end of save() through the shared folderFlush,
 * which has to be cleared again afterwards. The last tests decode and construct LocalSnapshot
 * without a store and check the folder that SnapshotStore::local() picks.
 */
#include "diagnostics/model/SnapshotStore.h"

#include "platform/HostInfo.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ov;

namespace {

// Runs when the store flushes a folder, after the snapshot was renamed into
// place; returns the flush's result (-1 with errno set to fail it).
std::function<int()> folderFlush;

} // namespace

// Stands in for the system's fsync so a test can act in the moment a folder
// is flushed, or make the flush fail. Files are flushed as usual.
extern "C" int fsync(int fd)
{
    // A plain call to fsync would come back to this function. RTLD_NEXT finds the next definition
    // after this one, the C library's, and the static keeps it after the first call.
    static const auto system = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    // Only folders are diverted, and only while folderFlush is set. Without the folder check the
    // flush of the snapshot file itself would run the hook, before the rename.
    if (folderFlush && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return folderFlush();
    return system(fd);
}

namespace {

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type: a
// regular file with mode 0600 gives 0600.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Tells a file that was replaced from one that was overwritten in place, which name and content
// alone cannot show.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_ino;
}

// Fixes the time to a whole second, so the order of files does not depend on how fast they were
// saved. A failing ASSERT leaves only this helper; the calling test goes on.
void setModified(const QString& path, qint64 seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QDateTime instant(qint64 seconds)
{
    return fromReferenceSeconds(double(seconds));
}

// Each call gives a new id and so a new file name, even for the same host and time. The content
// has uneven table rows, quotes, markup characters, a line break and an issue that is set but
// empty, all of which must survive the way to disk and back.
LocalSnapshot sampleSnapshot(const QString& host = QStringLiteral("Lab-Mac"), qint64 seconds = 780'000'000)
{
    DiagnosticBlock volumes{QStringLiteral("Volumes"),
                            {{QStringLiteral("Free"), QStringLiteral("12 GB")},
                             {QStringLiteral("Path"), QStringLiteral("/Volumes/Data")}},
                            QStringLiteral("raw output\nwith \"quotes\" & <tags>"),
                            QString(),
                            DiagnosticTable{{QStringLiteral("Device"), QStringLiteral("Type")},
                                            {{QStringLiteral("disk1")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}}};
    LocalSnapshot snapshot({LocalReading{DiagnosticPage::storage, instant(seconds - 5), {volumes}},
                            LocalReading{DiagnosticPage::logs, instant(seconds - 3), {}}},
                           host);
    // The extra quarter second makes the time fractional; storing whole seconds would fail the
    // equality checks.
    snapshot.collectedAt = QDateTime::fromMSecsSinceEpoch(instant(seconds).toMSecsSinceEpoch() + 250, Qt::UTC);
    return snapshot;
}

QString fileName(const LocalSnapshot& s)
{
    return canonicalUUIDText(s.id) + QStringLiteral(".json");
}

// The exact bytes a saved file must hold. Cut short or padded, they also make the damaged and
// oversized files further down.
QByteArray encoded(const LocalSnapshot& s)
{
    return json::write(json::encode(s));
}

// Neither folder of root() exists when a test starts, so save() has to make both unless the test
// does. QTemporaryDir removes everything with the fixture.
class SnapshotStoreTest : public testing::Test {
protected:
    QTemporaryDir temp;
    QString root() const { return temp.path() + QStringLiteral("/Orvane/Scan History"); }
    QString path(const QString& name) const { return root() + u'/' + name; }
};

} // namespace

TEST_F(SnapshotStoreTest, SavedSnapshotComesBackEqualAsAPrivateFile)
{
    // With a umask that takes write bits away the modes must still come out exact.
    const mode_t previous = ::umask(0277);
    const LocalSnapshot snapshot = sampleSnapshot();
    SnapshotStore store(root());
    // Under the mask 0277 a file asked for with 0600 comes out as 0400 and a folder asked for with
    // 0700 as 0500, so the store cannot leave the modes to the creating calls. The mask belongs to
    // the whole process and is put back right after the save.
    store.save(snapshot);
    ::umask(previous);

    EXPECT_EQ(modeOf(temp.path() + QStringLiteral("/Orvane")), 0700u);
    EXPECT_EQ(modeOf(root()), 0700u);
    // Hidden entries are listed too, so a temporary file left behind by the save would show up.
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{fileName(snapshot)});
    EXPECT_EQ(fileName(snapshot), snapshot.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
    EXPECT_EQ(modeOf(path(fileName(snapshot))), 0600u);

    const QList<LocalSnapshot> history = store.history();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0], snapshot);
    EXPECT_EQ(history[0].collectedAt, snapshot.collectedAt);
    EXPECT_EQ(history[0].host, snapshot.host);
}

TEST_F(SnapshotStoreTest, FileIsCompactWithSortedKeys)
{
    LocalSnapshot snapshot({LocalReading{DiagnosticPage::logs, instant(100),
                                         {DiagnosticBlock{QStringLiteral("B"), {{QStringLiteral("l"), QStringLiteral("v")}},
                                                          QStringLiteral("d"), QStringLiteral("i"),
                                                          DiagnosticTable{{QStringLiteral("c")}, {{QStringLiteral("r")}}}}}}},
                           QStringLiteral("Host"));
    // Given in lower case; the file name and the id inside the file must both come out in upper
    // case.
    snapshot.id = QUuid::fromString(u"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9");
    // 200 seconds and 500 milliseconds are written as 200.5, while the reading's whole 100 seconds
    // appear as 100 without a fraction.
    snapshot.collectedAt = QDateTime::fromMSecsSinceEpoch(instant(200).toMSecsSinceEpoch() + 500, Qt::UTC);
    SnapshotStore(root()).save(snapshot);

    QFile file(path(QStringLiteral("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray(R"({"collectedAt":200.5,"host":"Host","id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9",)"
                         R"("readings":[{"blocks":[{"detail":"d","fields":[{"label":"l","value":"v"}],"issue":"i",)"
                         R"("table":{"columns":["c"],"rows":[["r"]]},"title":"B"}],"collectedAt":100,"page":"logs"}],)"
                         R"("schemaVersion":1})"));
}

TEST_F(SnapshotStoreTest, ExistingFolderKeepsItsMode)
{
    ASSERT_TRUE(QDir().mkpath(root()));
    // The mode is set by chmod because what mkpath gives depends on the umask. The private 0700 is
    // for folders that save() creates; one that is already there keeps its own mode.
    ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0755), 0);
    SnapshotStore(root()).save(sampleSnapshot());
    EXPECT_EQ(modeOf(root()), 0755u);
}

TEST_F(SnapshotStoreTest, ReplacesAnExistingWorldReadableFile)
{
    LocalSnapshot snapshot = sampleSnapshot();
    const QString target = path(fileName(snapshot));
    test::writeFile(target, "stale content", 0644);
    // Taken before the save. The old file still exists while its replacement is written, so the
    // two inode numbers cannot be the same.
    const ino_t before = inodeOf(target);

    SnapshotStore store(root());
    store.save(snapshot);

    EXPECT_EQ(modeOf(target), 0600u);
    // A new file took the name: the old one's readers never see the new data.
    EXPECT_NE(inodeOf(target), before);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), encoded(snapshot));
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(SnapshotStoreTest, SavedOnceRenamedEvenWhenTheFolderCannotBeFlushed)
{
    const LocalSnapshot snapshot = sampleSnapshot();
    // By the time the folder is flushed the snapshot already has its final name, so save() must
    // not report a failure for it.
    folderFlush = [] {
        errno = EIO;
        return -1;
    };
    EXPECT_NO_THROW(SnapshotStore(root()).save(snapshot));
    // The hook is global; left set, it would also act on the folder flushes of later tests.
    folderFlush = nullptr;
    EXPECT_EQ(modeOf(path(fileName(snapshot))), 0600u);
    const QList<LocalSnapshot> history = SnapshotStore(root()).history();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first(), snapshot);
}

TEST_F(SnapshotStoreTest, NameSwappedForALinkAfterTheRenameChangesNothingElsewhere)
{
    // In a history folder that others can write, the saved name is swapped
    // for a link to another file of the user's right after the rename.
    ASSERT_TRUE(QDir().mkpath(root()));
    ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0777), 0);
    const QString victim = temp.path() + QStringLiteral("/notes.txt");
    test::writeFile(victim, "mine", 0644);
    const LocalSnapshot snapshot = sampleSnapshot();
    const QByteArray target = QFile::encodeName(path(fileName(snapshot)));
    // Runs inside save(). Changing the mode by path after this point would follow the link and
    // turn the 0644 of notes.txt into 0600.
    folderFlush = [&] {
        EXPECT_EQ(::unlink(target.constData()), 0);
        EXPECT_EQ(::symlink(QFile::encodeName(victim).constData(), target.constData()), 0);
        return 0;
    };
    EXPECT_NO_THROW(SnapshotStore(root()).save(snapshot));
    // The hook refers to locals of this test, so it must not outlive them.
    folderFlush = nullptr;
    EXPECT_EQ(modeOf(victim), 0644u);
    EXPECT_EQ(modeOf(root()), 0777u);
}

TEST_F(SnapshotStoreTest, SaveFailsWhenTheFolderCannotBeMade)
{
    const QString blocker = temp.path() + QStringLiteral("/Orvane");
    // A regular file takes the place of the parent folder. The save must fail and leave that file
    // as it was.
    test::writeFile(blocker, "not a folder");
    EXPECT_THROW(SnapshotStore(root()).save(sampleSnapshot()), ov::Error);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a folder"));
}

TEST_F(SnapshotStoreTest, MissingFolderGivesEmptyHistoryAndCreatesNothing)
{
    // A missing folder means an empty history, not an error, and reading must not create it.
    EXPECT_TRUE(SnapshotStore(root()).history().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/Orvane")));
}

TEST_F(SnapshotStoreTest, ListingAFileInsteadOfAFolderFails)
{
    test::writeFile(root(), "file");
    // Unlike a missing folder, a path that cannot be listed is reported, so it is not mistaken for
    // an empty history.
    EXPECT_THROW(SnapshotStore(root()).history(), ov::Error);
}

TEST_F(SnapshotStoreTest, FiftyNewestFilesOrderedByCollectionTime)
{
    SnapshotStore store(root());
    QList<LocalSnapshot> saved;
    for (int i = 0; i < 60; ++i) {
        // Modification times rise with i; collection times fall with it.
        LocalSnapshot s = sampleSnapshot(QStringLiteral("host %1").arg(i), 800'000'000 - i * 60);
        store.save(s);
        // Has to follow the save, which gives the file the current time.
        setModified(path(fileName(s)), 1'700'000'000 + i);
        saved.append(s);
    }
    // Selection and order use different times. File 10, collected at 800,000,000 - 600, comes
    // first and file 59 last; selecting by collection time would have returned files 0 to 49.
    const QList<LocalSnapshot> history = store.history();
    ASSERT_EQ(history.size(), 50);
    // Files 10..59 are the newest; by collection time 10 comes first.
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(history[k].id, saved[10 + k].id) << k;
}

TEST_F(SnapshotStoreTest, DamagedFileAmongTheNewestIsNotReplaced)
{
    SnapshotStore store(root());
    QList<LocalSnapshot> saved;
    for (int i = 0; i < 51; ++i) {
        LocalSnapshot s = sampleSnapshot(QStringLiteral("host %1").arg(i), 800'000'000 + i);
        store.save(s);
        saved.append(s);
    }
    const QString damaged = path(fileName(saved[50]));
    // Leaves an unclosed JSON object. Rewriting also changes the modification time, so the times
    // are set after this.
    test::writeFile(damaged, encoded(saved[50]).left(100));
    for (int i = 0; i < 51; ++i)
        setModified(path(fileName(saved[i])), 1'700'000'000 + i);

    const QList<LocalSnapshot> history = store.history();
    // The newest 50 are files 1 to 50, selected before their content counts. File 50 then drops
    // out because it cannot be decoded, and file 0 does not move up in its place.
    ASSERT_EQ(history.size(), 49);
    EXPECT_EQ(history.front().id, saved[49].id);
    EXPECT_EQ(history.back().id, saved[1].id);
}

TEST_F(SnapshotStoreTest, OnlyProperSnapshotFilesAreListed)
{
    SnapshotStore store(root());
    const LocalSnapshot valid = sampleSnapshot(QStringLiteral("valid"));
    store.save(valid);
    const QByteArray validBytes = encoded(valid);

    // A file of exactly the size limit is read; one byte more is not.
    auto padded = [](LocalSnapshot s, qsizetype size) {
        QByteArray bytes = encoded(s);
        // JSON allows blanks after the value, so the padding changes the size and nothing else.
        // The wanted size must not be below the encoded length.
        bytes.append(QByteArray(size - bytes.size(), ' '));
        return bytes;
    };
    const LocalSnapshot atLimit = sampleSnapshot(QStringLiteral("at limit"), 780'000'100);
    test::writeFile(path(fileName(atLimit)), padded(atLimit, SnapshotStore::maximumFileSize));
    const LocalSnapshot overLimit = sampleSnapshot(QStringLiteral("over limit"), 780'000'200);
    test::writeFile(path(fileName(overLimit)), padded(overLimit, SnapshotStore::maximumFileSize + 1));

    LocalSnapshot version2 = sampleSnapshot(QStringLiteral("v2"));
    // The name and the JSON are in order, so only the version number keeps this file out.
    version2.schemaVersion = 2;
    test::writeFile(path(fileName(version2)), encoded(version2));

    const QString otherId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString lowerName = valid.id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".json");
    const QString upperExtension = canonicalUUIDText(QUuid::createUuid()) + QStringLiteral(".JSON");
    const QString bracedName = QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + QStringLiteral(".json");
    const QString hiddenName = u'.' + fileName(sampleSnapshot());
    struct Foreign {
        QString name;
        QByteArray bytes;
    };
    // The first seven entries hold a valid snapshot's bytes, so it is the name that rules them
    // out. One of them is as long as a UUID text, so checking the length would not do. The last
    // two have proper names and incomplete content.
    const QList<Foreign> foreign = {
        {otherId + QStringLiteral(".json"), validBytes},     // id does not match the name
        {lowerName, validBytes},                             // its own id in lower case
        {upperExtension, validBytes},                        // extension in upper case
        {bracedName, validBytes},                            // not the plain UUID form
        {QStringLiteral("report.json"), validBytes},         // not a UUID
        {QStringLiteral("not-a-uuid-at-all-000000000000000000.json"), validBytes},
        {hiddenName, validBytes},                            // hidden
        {canonicalUUIDText(QUuid::createUuid()) + QStringLiteral(".json"), "{\"schemaVersion\":1"},
        {canonicalUUIDText(QUuid::createUuid()) + QStringLiteral(".json"), ""},
    };
    for (const auto& f : foreign)
        test::writeFile(path(f.name), f.bytes);

    // A link named like a snapshot, to a valid snapshot file elsewhere.
    const LocalSnapshot linked = sampleSnapshot(QStringLiteral("linked"));
    test::writeFile(temp.path() + QStringLiteral("/elsewhere.json"), encoded(linked));
    // The name matches the id in the target file, so being a link is the only reason to leave this
    // entry out.
    ASSERT_EQ(::symlink(QFile::encodeName(temp.path() + QStringLiteral("/elsewhere.json")).constData(),
                        QFile::encodeName(path(fileName(linked))).constData()),
              0);
    // A folder and a pipe named like snapshots.
    ASSERT_TRUE(QDir().mkpath(path(fileName(sampleSnapshot()))));
    // Opening a pipe for reading can block until a writer comes, so history() must not wait on it
    // or this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(fileName(sampleSnapshot()))).constData(), 0600), 0);

    const QList<LocalSnapshot> history = store.history();
    QStringList hosts;
    for (const auto& s : history)
        hosts.append(s.host);
    // "at limit" was collected 100 seconds after "valid", so it comes first.
    EXPECT_EQ(hosts, (QStringList{QStringLiteral("at limit"), QStringLiteral("valid")}));
}

TEST_F(SnapshotStoreTest, ReadsFilesOfAnotherJSONWriter)
{
    const QString name = QStringLiteral("5C1E0F3A-9B2D-4E6F-8A10-3D4C5B6A7F80.json");
    // The fixture keeps its name, because history() leaves out a file whose name does not match
    // the id inside.
    test::writeFile(path(name), test::fixture(QStringLiteral("snapshots/") + name));
    const QList<LocalSnapshot> history = SnapshotStore(root()).history();
    ASSERT_EQ(history.size(), 1);
    const LocalSnapshot& s = history[0];
    EXPECT_EQ(s.schemaVersion, 1);
    EXPECT_EQ(s.host, QStringLiteral("Lab/Mac \U0001F600"));
    EXPECT_EQ(s.collectedAt, instant(750'000'001));
    ASSERT_EQ(s.readings.size(), 2);
    EXPECT_EQ(s.readings[0].page, DiagnosticPage::storage);
    EXPECT_EQ(s.readings[0].collectedAt, instant(750'000'000));
    EXPECT_EQ(s.readings[1].collectedAt.toMSecsSinceEpoch(), instant(750'000'000).toMSecsSinceEpoch() + 250);
    const DiagnosticBlock& block = s.readings[0].blocks.at(0);
    EXPECT_EQ(block.fields.at(0).label, QStringLiteral("Mount Point"));
    EXPECT_EQ(block.fields.at(0).value, QStringLiteral("/System/Volumes/Data"));
    EXPECT_FALSE(block.issue);
    EXPECT_EQ(block.detail, QStringLiteral("line 1\nline 2\t\u00e9"));
    ASSERT_TRUE(block.table);
    // The empty second row stays a row and is not dropped.
    EXPECT_EQ(block.table->rows, (QList<QStringList>{{QStringLiteral("disk1s1"), QStringLiteral("APFS")}, {}}));
}

TEST(LocalSnapshotTest, NumberFormsAndRequiredKeys)
{
    const QByteArray base = R"({"collectedAt":%T,"host":"h","id":"5C1E0F3A-9B2D-4E6F-8A10-3D4C5B6A7F80","readings":[],"schemaVersion":%V})";
    auto with = [&](const char* t, const char* v) {
        QByteArray b = base;
        return b.replace("%T", t).replace("%V", v);
    };
    struct Row {
        const char* time;
        const char* version;
        double seconds;
    };
    // 1.0, 1e0 and 10E-1 all stand for the whole number 1 and pass as a version, while the 1.5
    // below is refused and not rounded.
    for (const Row& r : {Row{"1", "1", 1}, Row{"1.5e1", "1.0", 15}, Row{"-2E-1", "1e0", -0.2}, Row{"0.001", "10E-1", 0.001}}) {
        const auto s = json::decodeBytes<LocalSnapshot>(with(r.time, r.version));
        EXPECT_EQ(s.schemaVersion, 1) << r.version;
        EXPECT_EQ(s.collectedAt, fromReferenceSeconds(r.seconds)) << r.time;
    }
    EXPECT_THROW(json::decodeBytes<LocalSnapshot>(with("1", "1.5")), json::DecodingError);
    EXPECT_THROW(json::decodeBytes<LocalSnapshot>(with("\"1\"", "1")), json::DecodingError);

    const QJsonObject complete = json::parse(with("1", "1")).toObject();
    // Removes one key at a time, each from a fresh copy, so each top-level key is shown to be
    // required.
    for (const QString& key : complete.keys()) {
        QJsonObject o = complete;
        o.remove(key);
        EXPECT_THROW(json::decodeBytes<LocalSnapshot>(json::write(o)), json::DecodingError) << key.toStdString();
    }
    // In order: no hyphens, braces, a G that is not a hexadecimal digit, and nothing at all.
    for (const char* id : {"5C1E0F3A9B2D4E6F8A103D4C5B6A7F80", "{5C1E0F3A-9B2D-4E6F-8A10-3D4C5B6A7F80}",
                           "5C1E0F3A-9B2D-4E6F-8A10-3D4C5B6A7F8G", ""}) {
        QJsonObject o = complete;
        o.insert(QStringLiteral("id"), QString::fromLatin1(id));
        EXPECT_THROW(json::decodeBytes<LocalSnapshot>(json::write(o)), json::DecodingError) << id;
    }
    QJsonObject lower = complete;
    // Decoding accepts lower case and the canonical text turns it into upper case. A lower-case
    // file name, by contrast, is not listed.
    lower.insert(QStringLiteral("id"), QStringLiteral("5c1e0f3a-9b2d-4e6f-8a10-3d4c5b6a7f80"));
    EXPECT_EQ(canonicalUUIDText(json::decodeBytes<LocalSnapshot>(json::write(lower)).id),
              QStringLiteral("5C1E0F3A-9B2D-4E6F-8A10-3D4C5B6A7F80"));
}

TEST(LocalSnapshotTest, NewSnapshot)
{
    const QList<LocalReading> readings = {LocalReading{DiagnosticPage::health, instant(5), {}},
                                          LocalReading{DiagnosticPage::storage, instant(9), {}}};
    // The two clock readings enclose the constructors, so the collection time can be checked
    // without knowing it exactly.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const LocalSnapshot named(readings, QStringLiteral("PC-42"));
    const LocalSnapshot mine(readings);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(named.schemaVersion, 1);
    EXPECT_EQ(named.host, QStringLiteral("PC-42"));
    EXPECT_EQ(named.readings, readings);
    EXPECT_GE(named.collectedAt, before);
    EXPECT_LE(named.collectedAt, after);
    EXPECT_FALSE(named.id.isNull());
    EXPECT_NE(named.id, mine.id);
    // This computer's own name, which is never empty.
    EXPECT_EQ(mine.host, host::computerName());
    EXPECT_FALSE(mine.host.isEmpty());
}

TEST(SnapshotStoreLocalTest, HistoryFolderUnderTheUserDataFolder)
{
    QTemporaryDir temp;
    const QString data = temp.path() + QStringLiteral("/home/data");
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // local() reads the variable when it is called, so the old value can go back right after. An
    // unset variable comes back as an empty one, which the XDG rules treat alike.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const SnapshotStore store = SnapshotStore::local();
    qputenv("XDG_DATA_HOME", previous);

    EXPECT_EQ(store.root(), data + QStringLiteral("/Orvane/Scan History"));
    EXPECT_TRUE(QFileInfo(data).isDir());
    // local() itself creates the data folder, private and with its missing parent, but leaves the
    // store's own folders to a later save.
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Orvane")));
}
