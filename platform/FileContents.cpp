/*
 * Reads a file to its end with POSIX calls and turns each system error into a PlatformError. The
 * descriptor's owner closes it on every way out, including a throw.
 */
#include "platform/FileContents.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::files {

namespace {

[[noreturn]] void fail(const QString& path, int error)
{
    throw PlatformError(QStringLiteral("The file “%1” could not be read: %2.")
                            .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

QByteArray readWhole(const QString& path)
{
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        fail(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail(path, errno);
    // Opening a folder read-only succeeds, so it is refused here.
    if (S_ISDIR(info.st_mode))
        fail(path, EISDIR);
    QByteArray content;
    // The size is only a hint for reserving memory; the loop below runs until read() returns 0, so
    // a file that reports size 0 is still read whole.
    if (info.st_size > 0)
        content.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            return content;
        if (got < 0) {
            // An interrupting signal is no failure, so the read is repeated.
            if (errno == EINTR)
                continue;
            fail(path, errno);
        }
        content.append(buffer, qsizetype(got));
    }
}

} // namespace ov::files
