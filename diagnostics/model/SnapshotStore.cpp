/*
 * Keeps snapshots as JSON files in one folder and reads the newest ones back. Saving creates the
 * folder and puts a private file in place under the snapshot's id. Listing works in stages: filter
 * by name and file data, sort by modification time, cut to the limit, and only then read and
 * decode. The stages share the descriptor of the opened folder, so they keep to that folder even
 * if its path changes meanwhile. A failure of the folder itself throws, while a file that fails a
 * check is skipped.
 */
#include "diagnostics/model/SnapshotStore.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ov {

namespace {

constexpr mode_t kFolderMode = 0700;

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The error number is passed in, because later calls may overwrite errno before the message is
// built.
[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw PlatformError(QStringLiteral("%1 “%2”: %3.").arg(what, path, systemMessage(error)));
}

// System calls take bytes in the file name encoding. The result must outlive any pointer taken
// from it with constData().
QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Creates the folder and its missing parents; each folder made here gets
// exactly 0700, folders that exist keep their mode.
void createFolders(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat st {};
    // The usual case: the folder exists and its mode stays untouched.
    if (::stat(nativePath(absolute).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        // Grows the path from the root: "/home/a/b" is tried as "/home", "/home/a" and
        // "/home/a/b". This is why it had to be made absolute first.
        path += u'/' + part;
        const QByteArray native = nativePath(path);
        // Creating first and looking at the error afterwards also covers a folder that another
        // process makes at the same moment.
        if (::mkdir(native.constData(), kFolderMode) == 0) {
            // The umask may have taken bits away.
            if (::chmod(native.constData(), kFolderMode) != 0)
                fail(QStringLiteral("Couldn’t set the permissions of the folder"), path, errno);
            continue;
        }
        const int error = errno;
        if (error != EEXIST)
            fail(QStringLiteral("Couldn’t create the folder"), path, error);
        // stat follows links, so a link to a folder counts as a folder; a plain file in the way
        // ends in ENOTDIR below.
        if (::stat(native.constData(), &st) != 0)
            fail(QStringLiteral("Couldn’t create the folder"), path, errno);
        if (!S_ISDIR(st.st_mode))
            fail(QStringLiteral("Couldn’t create the folder"), path, ENOTDIR);
    }
}

// What history() notes about a file before reading it: the raw name for opening, the decoded stem
// for the comparison with the id, and the time for sorting.
struct Candidate {
    QByteArray name;
    QString stem;
    timespec modified;
};

// Nanoseconds count only when the seconds are equal.
bool newerThan(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The whole file, or nothing when it is not a regular file within the size
// limit (also when it changed since it was listed).
std::optional<QByteArray> readSnapshotFile(int folder, const QByteArray& name)
{
    // A link as the last part of the name is refused, opening a pipe does not wait for a writer,
    // and a terminal does not become the controlling one.
    FileDescriptor file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid())
        return std::nullopt;
    struct stat st {};
    // Asks the open descriptor, not the name, so the answer is about the very file that is read
    // below.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > SnapshotStore::maximumFileSize)
        return std::nullopt;
    constexpr qsizetype limit = SnapshotStore::maximumFileSize;
    QByteArray bytes;
    // The extra byte leaves room for the read that reports the end: a file of 100 bytes gets 101,
    // the first read fills 100 and the second returns 0 without growing the buffer.
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        // A full buffer means the file grew after fstat. The buffer doubles, but only to one byte
        // above the limit; filling that byte proves the file too large.
        if (filled == bytes.size()) {
            if (filled > limit)
                return std::nullopt;
            bytes.resize(std::min(limit + 1, filled * 2));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > limit)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

} // namespace

SnapshotStore::SnapshotStore(QString root) : root_(std::move(root)) {}

SnapshotStore SnapshotStore::local()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        throw PlatformError(QStringLiteral("The user’s data folder couldn’t be found."));
    createFolders(data);
    return SnapshotStore(data + QStringLiteral("/Orvane/Scan History"));
}

void SnapshotStore::save(const LocalSnapshot& snapshot) const
{
    createFolders(root_);
    // The name comes from the id, so saving the same snapshot again replaces its file.
    const QString name = canonicalUUIDText(snapshot.id) + QStringLiteral(".json");
    // The file is 0600 from its creation, before the rename. Nothing touches
    // it by path afterwards: in a folder that others can write, the name may
    // by then lead somewhere else.
    files::replaceWithPrivateFile(root_, name, json::write(json::encode(snapshot)));
}

QList<LocalSnapshot> SnapshotStore::history() const
{
    DIR* listing = ::opendir(nativePath(root_).constData());
    if (!listing) {
        // No folder means that nothing was saved yet, which is an empty history and not an error.
        if (errno == ENOENT)
            return {};
        fail(QStringLiteral("Couldn’t list the folder"), root_, errno);
    }
    // Closes the listing on every way out, exceptions included. The descriptor below belongs to it
    // and must not be closed separately.
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    const int folder = ::dirfd(listing);

    std::vector<Candidate> candidates;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0)
                fail(QStringLiteral("Couldn’t list the folder"), root_, errno);
            break;
        }
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || !name.endsWith(".json"))
            continue;
        const QString stem = QFile::decodeName(name.left(name.size() - 5));
        if (!parseUUIDText(stem))
            continue;
        struct stat st {};
        // Links are not followed, so a link is seen as itself and fails the regular file test
        // below.
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_size > maximumFileSize)
            continue;
        candidates.push_back({name, stem, st.st_mtim});
    }

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return newerThan(a.modified, b.modified); });
    // Cut before reading, so at most historyLimit files are opened. A file skipped later is not
    // replaced by an older one.
    if (candidates.size() > size_t(historyLimit))
        candidates.resize(historyLimit);

    QList<LocalSnapshot> snapshots;
    for (const Candidate& candidate : candidates) {
        const auto bytes = readSnapshotFile(folder, candidate.name);
        if (!bytes)
            continue;
        try {
            LocalSnapshot snapshot = json::decodeBytes<LocalSnapshot>(*bytes);
            // The name must be the canonical text of the id inside, so a copy under another id
            // does not show up as a second entry.
            if (snapshot.schemaVersion == LocalSnapshot::currentSchemaVersion
                && canonicalUUIDText(snapshot.id) == candidate.stem)
                snapshots.append(std::move(snapshot));
        } catch (const json::DecodingError&) {
            // A damaged or foreign file is skipped.
        }
    }
    // Modification time chose the files, collection time orders the result; equal times keep the
    // order from before.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const LocalSnapshot& a, const LocalSnapshot& b) { return a.collectedAt > b.collectedAt; });
    return snapshots;
}

} // namespace ov
