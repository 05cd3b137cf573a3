/*
 * Writes files and folders open only to their owner, and swaps finished files into place by
 * rename. A replacement goes through the same exclusive creation as a new file, under a temporary
 * name beside the target, so rename stays within one folder. Each failing step removes what it had
 * made before the error is thrown.
 */
#include "platform/PrivateFile.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::files {

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw PlatformError(
        QStringLiteral("%1 “%2”: %3.").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Returns false with errno still set by the failed write, which the caller reports. Empty input
// succeeds without a write.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part: of 10000 bytes, if 4096 go out, the next call starts at
        // offset 4096 with 5904 left.
        written += n;
    }
    return true;
}

} // namespace

void createPrivateFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    FileDescriptor file(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Nothing is unlinked here, since a file already at the path belongs to someone else.
    if (!file.valid())
        fail(QStringLiteral("Couldn’t save the file"), path, errno);
    // Takes the error by value because closing and unlinking can change errno; never returns, as
    // fail throws.
    auto abandon = [&](int error) {
        file.reset();
        ::unlink(native.constData());
        fail(QStringLiteral("Couldn’t save the file"), path, error);
    };
    // The umask can only narrow the mode; make it exactly 0600.
    if (::fchmod(file.get(), 0600) != 0 || !writeAll(file.get(), bytes) || ::fsync(file.get()) != 0)
        abandon(errno);
    if (file.close() != 0 && errno != EINTR)
        abandon(errno);
}

void replaceWithPrivateFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString target = folder + u'/' + name;
    // Should the random name already exist, the exclusive open fails rather than overwriting it.
    const QString temporary = folder + QStringLiteral("/.") + name + u'.'
        + QString::number(QRandomGenerator::system()->generate64(), 16) + QStringLiteral(".tmp");
    // A throw here leaves the target untouched.
    createPrivateFile(temporary, bytes);
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        fail(QStringLiteral("Couldn’t save the file"), target, error);
    }
    // Best effort: the file is in place and on disk once the rename is done,
    // so a folder that cannot be flushed fails nothing.
    FileDescriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        (void)::fsync(directory.get());
}

void createPrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0)
        fail(QStringLiteral("Couldn’t create the folder"), path, errno);
    // The umask may have taken bits away.
    if (::chmod(native.constData(), 0700) != 0) {
        // Saved before rmdir can overwrite it.
        const int error = errno;
        ::rmdir(native.constData());
        fail(QStringLiteral("Couldn’t set the permissions of the folder"), path, error);
    }
}

void moveIntoPlace(const QString& from, const QString& to)
{
    // Rename cannot cross file systems; it then fails and both paths stay as they were.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("Couldn’t move the file into place"), to, errno);
}

} // namespace ov::files
