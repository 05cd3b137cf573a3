/*
 * Copies a file or folder into a destination folder so that the item appears under its name only
 * once it is complete. upload and copy resolve and open the destination, and copyInto checks the
 * source, fills a private staging folder inside the destination through Copier, repeats the
 * caller's validation and then moves the item into place. Work goes through open folder
 * descriptors and names relative to them, so a path changed meanwhile does not redirect it. Links
 * and special files end the copy. Failures and cancellation are thrown, and the staging folder is
 * removed as the exception unwinds.
 */
#include "support/model/SupportFileTransfer.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/ProcessRunner.h"
#include "service/OVError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ov {

namespace {

using Receipt = SupportFileTransfer::Receipt;

const QString symbolicLinkSource = QStringLiteral("Choose a regular file or folder without symbolic links.");
const QString separateDestination = QStringLiteral("Choose a separate destination folder.");
const QString itemExists = QStringLiteral("An item with this name already exists in the destination folder.");
const QString notFileOrFolder = QStringLiteral("Choose a regular file or folder.");
const QString folderHoldsLink = QStringLiteral("The selected folder contains a symbolic link.");
const QString folderHoldsSpecialFile = QStringLiteral("The selected folder contains a special file.");

[[noreturn]] void invalid(const QString& message)
{
    throw OVError::invalid(message);
}

// The error number is an argument so that errno is read at the failing call, before building the
// message can change it.
[[noreturn]] void platformFailure(const QString& what, const QString& path, int error)
{
    throw PlatformError(
        QStringLiteral("%1 “%2”: %3.").arg(what, path, systemErrorText(error)));
}

// Cancellation is an exception, so it unwinds through the descriptors and the StagingGuard, which
// clean up on the way.
void checkCancelled(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw Cancelled();
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Inode numbers repeat across file systems, so two items are the same only when the device matches
// as well.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

// Gives the absolute path with its links resolved, or nothing with errno left by realpath. The
// path must exist. The buffer comes from malloc, hence std::free as its deleter.
std::optional<QString> resolvedPath(const QString& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

// Opens a folder at a path whose links are already resolved. Where the kernel
// allows, no component may be a link, so a folder swapped for a link between
// the resolution and the open is refused.
FileDescriptor openResolvedFolder(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    open_how how{};
    how.flags = flags;
    // O_NOFOLLOW alone looks at the last component; these flags extend the refusal to the folders
    // above it.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, encoded.constData(), &how, sizeof how);
    // Only a kernel without the call falls back to open. Retrying after another error would undo a
    // refusal made for a link on the way.
    if (fd < 0 && errno == ENOSYS)
        fd = ::open(encoded.constData(), flags);
    return FileDescriptor(int(fd));
}

FileDescriptor openFolderAt(int at, const QByteArray& name)
{
    return FileDescriptor(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Holds its own copy of the name, since readdir may reuse its record on the next call. The type is
// a hint from the file system and can be DT_UNKNOWN.
struct Entry {
    QByteArray name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of an open folder in the file system's order, without "." and
// "..". False with errno set when the listing fails.
bool listFolder(int folder, std::vector<Entry>& entries)
{
    // closedir also closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's stays open. Both share one read position, which is why the listing is rewound
    // before it is read.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return false;
    }
    ::rewinddir(listing);
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // must be zero before each call.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        entries.push_back({QByteArray(entry->d_name), entry->d_type});
    }
    // closedir may change errno, so the result of the listing is saved first and put back for the
    // caller.
    const int error = errno;
    ::closedir(listing);
    errno = error;
    return error == 0;
}

// Removes an item and everything below it without following any link; what
// cannot be removed stays.
void removeTree(int at, const QByteArray& name)
{
    // Looks at the item itself, so a link is unlinked and its target is left alone.
    struct stat st {};
    if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(at, name.constData(), 0);
        return;
    }
    const FileDescriptor folder = openFolderAt(at, name);
    if (folder.valid()) {
        std::vector<Entry> entries;
        // A failed listing is not reported: the entries gathered so far are still removed, and the
        // final removal simply fails if the folder is not empty.
        listFolder(folder.get(), entries);
        for (const Entry& entry : entries) {
            // An unknown type goes through removeTree, which finds out by fstatat; the known
            // non-folders are unlinked without that extra call.
            if (entry.type == DT_DIR || entry.type == DT_UNKNOWN)
                removeTree(folder.get(), entry.name);
            else
                ::unlinkat(folder.get(), entry.name.constData(), 0);
        }
    }
    ::unlinkat(at, name.constData(), AT_REMOVEDIR);
}

// Removes the staging folder when the copy ends, by return or by exception. After a successful
// move little more than the empty folder is left to remove. The parent descriptor is borrowed and
// must stay open until the guard is gone.
class StagingGuard {
public:
    StagingGuard(int parent, QByteArray name) : parent_(parent), name_(std::move(name)) {}
    ~StagingGuard() { removeTree(parent_, name_); }
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;

private:
    int parent_;
    QByteArray name_;
};

bool writeAll(int fd, const char* data, size_t size)
{
    // write may take less than it was given. Of 1,000 bytes with 600 written, the pointer moves on
    // by 600 and 400 remain for the next turn.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Refuses a destination that is the source folder or lies inside it, told by
// device and inode rather than by path text, which a case-insensitive share
// or a second path to one folder would mislead.
void refuseDestinationInside(int destination, Identity source)
{
    // The walk replaces its current folder at each step, so it starts from a duplicate and leaves
    // the caller's descriptor open.
    FileDescriptor current(::fcntl(destination, F_DUPFD_CLOEXEC, 0));
    struct stat st {};
    if (!current.valid() || ::fstat(current.get(), &st) != 0)
        return;
    // Climbs through ".." and compares each folder with the source. For a source /a/b and a
    // destination /a/b/c/d it visits d and c, then meets b and refuses. The bound ends the climb
    // on a tree that never reaches its root.
    for (int depth = 0; depth < 4096; ++depth) {
        if (identityOf(st) == source)
            invalid(separateDestination);
        FileDescriptor parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat parentStat {};
        if (!parent.valid() || ::fstat(parent.get(), &parentStat) != 0)
            return;
        if (identityOf(parentStat) == identityOf(st))
            return; // the root is its own parent
        current = std::move(parent);
        st = parentStat;
    }
}

// Does the reading and writing for one copyInto call and keeps the running totals for the receipt.
// It lives for a single copy: after an exception path_ is not unwound, so the object must not be
// used again. The stop token is held by reference and must outlive it.
class Copier {
public:
    explicit Copier(const std::stop_token& stop) : stop_(stop) {}

    // Counts regular files; folders are created without being counted.
    qint64 files = 0;
    quint64 bytes = 0;

    // `sourceAt`/`sourceName` name the file to read (an absolute path with
    // AT_FDCWD); `label` is its name in messages.
    void putFile(int sourceAt, const QByteArray& sourceName, const QString& label, int targetAt,
                 const QByteArray& targetName, const QString& targetPath)
    {
        checkCancelled(stop_);
        // Never blocks: a pipe or device that took the file's place opens
        // without waiting and is refused below.
        FileDescriptor input(
            ::openat(sourceAt, sourceName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!input.valid())
            invalid(QStringLiteral("Could not open %1.").arg(label));
        // Tests the open descriptor rather than the name, so the file checked is the very one that
        // is read.
        struct stat st {};
        if (::fstat(input.get(), &st) != 0 || !S_ISREG(st.st_mode))
            invalid(QStringLiteral("Could not copy %1 as a regular file.").arg(label));
        // O_EXCL makes this fail if the name is already there instead of overwriting it. The new
        // file gets mode 0666 less the umask; the source's own mode is not carried over.
        FileDescriptor output(::openat(targetAt, targetName.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!output.valid())
            invalid(QStringLiteral("Could not copy %1 as a regular file.").arg(label));

        const quint64 written = stream(input.get(), output.get(), targetPath);
        // Closing can report a write error that was held back until then, as network file systems
        // do, so the result counts. After EINTR Linux has already released the descriptor, and
        // closing again could hit another file.
        if (output.close() != 0 && errno != EINTR)
            platformFailure(QStringLiteral("Couldn’t write"), targetPath, errno);
        // The size is read back by name after the close and compared with the bytes streamed,
        // before the file is counted.
        struct stat result {};
        if (::fstatat(targetAt, targetName.constData(), &result, AT_SYMLINK_NOFOLLOW) != 0)
            platformFailure(QStringLiteral("Couldn’t read"), targetPath, errno);
        if (result.st_size < 0 || quint64(result.st_size) != written)
            invalid(QStringLiteral("The destination size did not match %1.").arg(label));
        files += 1;
        bytes += written;
    }

    // Copies the open folder `source` (at `sourcePath`) as `targetName` into
    // `targetAt`.
    void putDirectory(const FileDescriptor& source, const QString& sourcePath, int targetAt,
                      const QByteArray& targetName, const QString& targetPath)
    {
        struct stat st {};
        if (::fstat(source.get(), &st) != 0)
            platformFailure(QStringLiteral("Couldn’t read"), sourcePath, errno);
        // A folder met again on its own way down (a bind mount of an
        // ancestor) would be copied without end.
        const Identity identity = identityOf(st);
        // Compares with the folders on the way down, not with those finished earlier. The same
        // folder met in two separate branches is therefore copied twice, and that is allowed.
        for (const Identity& ancestor : path_) {
            if (ancestor == identity)
                invalid(separateDestination);
        }
        if (::mkdirat(targetAt, targetName.constData(), 0777) != 0)
            platformFailure(QStringLiteral("Couldn’t create the folder"), targetPath, errno);
        // Children are created relative to this descriptor. Together with the source folder it
        // stays open during the recursion, so each level of depth holds two descriptors.
        const FileDescriptor target = openFolderAt(targetAt, targetName);
        if (!target.valid())
            platformFailure(QStringLiteral("Couldn’t open the folder"), targetPath, errno);
        std::vector<Entry> entries;
        // The whole listing is read before an entry is copied, so later changes to the folder do
        // not disturb the loop.
        if (!listFolder(source.get(), entries))
            platformFailure(QStringLiteral("Couldn’t list the folder"), sourcePath, errno);

        path_.push_back(identity);
        for (const Entry& entry : entries) {
            checkCancelled(stop_);
            const QString name = QFile::decodeName(entry.name);
            const QString entryPath = joined(sourcePath, name);
            unsigned char type = entry.type;
            // Some file systems do not fill in the type. fstatat then decides, and what is neither
            // link, folder nor regular file stays DT_UNKNOWN and is refused below as a special
            // file.
            if (type == DT_UNKNOWN) {
                struct stat entryStat {};
                if (::fstatat(source.get(), entry.name.constData(), &entryStat, AT_SYMLINK_NOFOLLOW) != 0)
                    platformFailure(QStringLiteral("Couldn’t read"), entryPath, errno);
                type = S_ISLNK(entryStat.st_mode) ? DT_LNK
                    : S_ISDIR(entryStat.st_mode)  ? DT_DIR
                    : S_ISREG(entryStat.st_mode)  ? DT_REG
                                                  : DT_UNKNOWN;
            }
            if (type == DT_LNK)
                invalid(folderHoldsLink);
            if (type == DT_DIR) {
                const FileDescriptor child = openFolderAt(source.get(), entry.name);
                if (!child.valid()) {
                    // The entry may have changed since it was listed. These two errors mean it is
                    // no longer a folder, so they get the message for such an entry rather than a
                    // system failure.
                    if (errno == ELOOP)
                        invalid(folderHoldsLink);
                    if (errno == ENOTDIR)
                        invalid(folderHoldsSpecialFile);
                    platformFailure(QStringLiteral("Couldn’t open the folder"), entryPath, errno);
                }
                putDirectory(child, entryPath, target.get(), entry.name, joined(targetPath, name));
            } else if (type != DT_REG) {
                invalid(folderHoldsSpecialFile);
            } else {
                putFile(source.get(), entry.name, name, target.get(), entry.name, joined(targetPath, name));
            }
        }
        // Leaves path_ as it was on entry, so that a sibling is compared with its own ancestors
        // only.
        path_.pop_back();
    }

private:
    // Returns the number of bytes copied. Both loops add to the same total, so a copy begun in the
    // kernel can be finished through the buffer.
    quint64 stream(int input, int output, const QString& targetPath)
    {
        quint64 total = 0;
        // The kernel copies chunk by chunk without the data passing through
        // here; where it cannot (another file system, an old kernel), the
        // chunks go through the buffer.
        bool inKernel = true;
        while (inKernel) {
            checkCancelled(stop_);
            // With null offsets the call uses and advances the descriptors' own positions. If it
            // copies 3 chunks and then declines, the read loop goes on at the fourth and nothing
            // is copied twice.
            const ssize_t n = ::copy_file_range(input, nullptr, output, nullptr, size_t(SupportFileTransfer::chunkSize), 0);
            if (n > 0) {
                total += quint64(n);
                continue;
            }
            // Zero after some data is the end of the file. Zero at the very start is not trusted
            // and leads to the read loop, which returns 0 at once for a truly empty file.
            if (n == 0 && total > 0)
                return total;
            if (n < 0 && errno == EINTR)
                continue;
            // The listed errors mean that this call cannot serve these files, so the buffer takes
            // over. Others, such as a full disk, would fail there as well and are reported now.
            if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP
                && errno != EBADF && errno != EPERM && errno != ETXTBSY)
                platformFailure(QStringLiteral("Couldn’t write"), targetPath, errno);
            // Nothing copied yet, or the kernel declined: a file whose size
            // the kernel does not know reads as empty here, so read it.
            inKernel = false;
        }
        // Allocated at the first file that needs it and kept for the files after it.
        if (buffer_.empty())
            buffer_.resize(size_t(SupportFileTransfer::chunkSize));
        for (;;) {
            const ssize_t n = ::read(input, buffer_.data(), buffer_.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                platformFailure(QStringLiteral("Couldn’t read"), targetPath, errno);
            }
            if (n == 0)
                return total;
            checkCancelled(stop_);
            if (!writeAll(output, buffer_.data(), size_t(n)))
                platformFailure(QStringLiteral("Couldn’t write"), targetPath, errno);
            total += quint64(n);
        }
    }

    // Checked before each file and folder entry and around each chunk, so a large file can be
    // stopped midway.
    const std::stop_token& stop_;
    // The folders from the copied root down to the current one, outermost first.
    std::vector<Identity> path_;
    std::vector<char> buffer_;
};

// Moves the finished item to its name, never over an item that appeared
// meanwhile.
void moveIntoPlace(int staging, int destination, const QByteArray& name, bool isDirectory, const QString& targetPath)
{
    // RENAME_NOREPLACE makes the test for a taken name and the move one step, so no other process
    // can come in between.
    if (::renameat2(staging, name.constData(), destination, name.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        invalid(itemExists);
    // The errors let through say that the flag is not supported here; another error would be no
    // different with the next method.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        platformFailure(QStringLiteral("Couldn’t move the item into place"), targetPath, errno);
    // The volume refuses the flag. A file gets a second name, which fails
    // when the name is taken, and loses its staging one.
    if (!isDirectory) {
        if (::linkat(staging, name.constData(), destination, name.constData(), 0) == 0) {
            ::unlinkat(staging, name.constData(), 0);
            return;
        }
        if (errno == EEXIST)
            invalid(itemExists);
        // These errors mean that the volume cannot link this file, so it goes on to the plain
        // rename like a folder.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK && errno != EXDEV)
            platformFailure(QStringLiteral("Couldn’t move the item into place"), targetPath, errno);
    }
    // A folder, or a volume without links: a last look just before the rename.
    struct stat st {};
    if (::fstatat(destination, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        invalid(itemExists);
    // ENOENT is the wanted answer. With another error it is unknown whether the name is free, so
    // nothing is moved.
    if (errno != ENOENT)
        platformFailure(QStringLiteral("Couldn’t move the item into place"), targetPath, errno);
    if (::renameat(staging, name.constData(), destination, name.constData()) != 0)
        platformFailure(QStringLiteral("Couldn’t move the item into place"), targetPath, errno);
}

// An open folder with the resolved path it was opened from. The descriptor does the work; the path
// serves for messages, for comparison with the source and for the mount lookup.
struct Folder {
    FileDescriptor fd;
    QString path;
};

Receipt copyInto(const QString& source, const Folder& destination, const std::function<void()>& validateDestination,
                 const std::stop_token& stop)
{
    // cleanPath drops a trailing slash. lstat on "/data/link/" would follow the link, while
    // "/data/link" shows the link itself and lets it be refused.
    const QString standardized = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    struct stat sourceStat {};
    if (::lstat(QFile::encodeName(standardized).constData(), &sourceStat) != 0)
        platformFailure(QStringLiteral("Couldn’t read"), standardized, errno);
    if (S_ISLNK(sourceStat.st_mode))
        invalid(symbolicLinkSource);

    // A link was refused only as the last component. Links in the folders above are accepted and
    // resolved here, and the item's name is taken from the result.
    const std::optional<QString> resolvedSource = resolvedPath(standardized);
    if (!resolvedSource)
        platformFailure(QStringLiteral("Couldn’t read"), standardized, errno);
    const QString name = QFileInfo(*resolvedSource).fileName();
    const QString& target = destination.path;
    // The name is empty when the source is the root folder. The added slash keeps /data/photos-old
    // from counting as inside /data/photos.
    if (name.isEmpty() || name == QLatin1String("/") || target == *resolvedSource
        || target.startsWith(*resolvedSource + QLatin1Char('/')))
        invalid(separateDestination);
    if (S_ISDIR(sourceStat.st_mode))
        refuseDestinationInside(destination.fd.get(), identityOf(sourceStat));

    const QByteArray itemName = QFile::encodeName(name);
    struct stat existing {};
    // An early look that saves a long copy for nothing. The name may still be taken while the copy
    // runs, so moveIntoPlace tests it again.
    if (::fstatat(destination.fd.get(), itemName.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        invalid(itemExists);

    checkCancelled(stop);
    // The staging folder lies inside the destination so that the last step is a rename within one
    // folder tree and not another copy. The UUID keeps simultaneous copies apart.
    const QString stagingName =
        SupportFileTransfer::stagingPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray stagingBytes = QFile::encodeName(stagingName);
    const QString stagingPath = joined(target, stagingName);
    if (::mkdirat(destination.fd.get(), stagingBytes.constData(), 0700) != 0)
        platformFailure(QStringLiteral("Couldn’t create the folder"), stagingPath, errno);
    // Created only after mkdirat succeeded, so it cannot remove a folder that this call did not
    // make. It is declared before the staging descriptor, which therefore closes first.
    const StagingGuard guard(destination.fd.get(), stagingBytes);
    const FileDescriptor staging = openFolderAt(destination.fd.get(), stagingBytes);
    if (!staging.valid())
        platformFailure(QStringLiteral("Couldn’t open the folder"), stagingPath, errno);

    Copier copier(stop);
    const QString stagedPath = joined(stagingPath, name);
    // The type comes from the lstat above, and the open that follows tests it again: putFile by
    // fstat, the folder by O_DIRECTORY.
    if (S_ISREG(sourceStat.st_mode)) {
        copier.putFile(AT_FDCWD, QFile::encodeName(*resolvedSource), name, staging.get(), itemName, stagedPath);
    } else if (S_ISDIR(sourceStat.st_mode)) {
        const FileDescriptor folder = openResolvedFolder(*resolvedSource);
        if (!folder.valid())
            platformFailure(QStringLiteral("Couldn’t open the folder"), *resolvedSource, errno);
        copier.putDirectory(folder, *resolvedSource, staging.get(), itemName, stagedPath);
    } else {
        invalid(notFileOrFolder);
    }

    checkCancelled(stop);
    // A long copy leaves time for the destination to change, for example for a share to be
    // unmounted, so the caller's check runs once more before the item gets its final name. If it
    // throws, the staged copy is discarded.
    if (validateDestination)
        validateDestination();
    // The last point at which a stop has an effect; from here the move runs to its end.
    checkCancelled(stop);
    moveIntoPlace(staging.get(), destination.fd.get(), itemName, S_ISDIR(sourceStat.st_mode), joined(target, name));
    return Receipt{name, copier.files, copier.bytes};
}

bool equalIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        // Folds A to Z only, as 'A' is 65 and 'a' is 97. Unicode folding would also equate the
        // Kelvin sign with "k" and so match different names.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

QString mountMessage(const QString& host)
{
    return QStringLiteral("Choose a folder on the SMB share mounted from %1.").arg(host);
}

// Throws unless the folder lies on a kernel SMB mount whose source names the requested host.
// upload runs it before the copy and, through copyInto, again just before the move. The different
// causes give the same message, which tells the user what to choose.
void verifyMount(const Folder& folder, const QString& host, const MountTable& mounts)
{
    const std::optional<MountInfoEntry> mount = mounts.mountHolding(folder.fd.get(), folder.path);
    // Kernel SMB mounts only: a desktop's user-space mount of a share is not
    // one the copy can trust to be that PC's.
    const bool smb = mount
        && (mount->fileSystemType == QLatin1String("cifs") || mount->fileSystemType == QLatin1String("smb3"));
    // mountedHost keeps the spelling of the mount table, so the comparison has to ignore case:
    // "NAS" and "nas" are the same host.
    const std::optional<QString> mountedFrom = smb ? SupportFileTransfer::mountedHost(mount->source) : std::nullopt;
    if (!mountedFrom || !equalIgnoringAsciiCase(*mountedFrom, host))
        invalid(mountMessage(host));
}

} // namespace

std::optional<QUrl> SupportFileTransfer::shareURL(const QString& host)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?")));
    const QString trimmed = host.trimmed();
    // The host must begin and end with an ASCII letter or digit, so "pc-01.local" passes while
    // "-pc", "pc." and "pc/share" do not. That also keeps a user name, port or path out of the
    // URL.
    if (trimmed.toUtf8().size() > maximumHostBytes || !pattern.match(trimmed).hasMatch())
        return std::nullopt;
    QUrl url(QStringLiteral("smb://") + trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Takes the host from a mount source such as "//user@NAS:445/share". The authority is
// "user@NAS:445", the part after the last "@" is "NAS:445", and cutting at the colon leaves "NAS".
// Sources that do not start with "//" give nothing.
std::optional<QString> SupportFileTransfer::mountedHost(const QString& mountedFrom)
{
    if (!mountedFrom.startsWith(QLatin1String("//")))
        return std::nullopt;
    qsizetype end = 2;
    while (end < mountedFrom.size() && !QStringLiteral("/?#").contains(mountedFrom[end]))
        ++end;
    const QString authority = mountedFrom.mid(2, end - 2);
    // Parsed only to reject a malformed authority, including an unclosed bracket, before the text
    // is cut by hand below.
    const QUrl url(QStringLiteral("smb://") + authority, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // The host as the mount names it: the URL parser would fold its case.
    QString host = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    // An IPv6 address holds colons of its own, so it is cut after the bracket instead:
    // "[fe80::1]:445" gives "[fe80::1]".
    if (host.startsWith(QLatin1Char('['))) {
        host = host.left(host.indexOf(QLatin1Char(']')) + 1);
    } else if (const qsizetype colon = host.indexOf(QLatin1Char(':')); colon >= 0) {
        host = host.left(colon);
    }
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

// Copies to a folder that must be on the given host's SMB share. A destination that does not
// resolve or open gets the same message as one on the wrong mount.
SupportFileTransfer::Receipt SupportFileTransfer::upload(const QString& source, const QString& destination,
                                                         const QString& host, std::stop_token stop,
                                                         const MountTable& mounts)
{
    const QString requestedHost = host.trimmed();
    const std::optional<QString> resolved = resolvedPath(destination);
    if (!resolved)
        invalid(mountMessage(requestedHost));
    // Held open for the whole copy, so that both mount checks and the writing concern the same
    // folder, even if its path comes to lead elsewhere.
    Folder folder{openResolvedFolder(*resolved), *resolved};
    if (!folder.fd.valid())
        invalid(mountMessage(requestedHost));
    verifyMount(folder, requestedHost, mounts);
    // The lambda borrows local variables, which is sound because copyInto calls it before
    // returning and does not keep it.
    return copyInto(source, folder, [&] { verifyMount(folder, requestedHost, mounts); }, stop);
}

// Copies without a mount check of its own. An empty validateDestination is skipped; otherwise it
// runs once, after the copy and before the move, and refuses the destination by throwing.
SupportFileTransfer::Receipt SupportFileTransfer::copy(const QString& source, const QString& destination,
                                                       const std::function<void()>& validateDestination,
                                                       std::stop_token stop)
{
    const std::optional<QString> resolved = resolvedPath(destination);
    if (!resolved)
        platformFailure(QStringLiteral("Couldn’t open the folder"), destination, errno);
    Folder folder{openResolvedFolder(*resolved), *resolved};
    if (!folder.fd.valid())
        platformFailure(QStringLiteral("Couldn’t open the folder"), *resolved, errno);
    return copyInto(source, folder, validateDestination, stop);
}

} // namespace ov
