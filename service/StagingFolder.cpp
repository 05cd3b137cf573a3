#include "service/StagingFolder.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

PlatformError fileError(const QString& path, int error)
{
    return PlatformError(QStringLiteral("“%1”: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

StagingFolder::StagingFolder(const QString& parent)
{
    const QString name = QStringLiteral(".orvane-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = QDir(parent).filePath(name);
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0)
        throw fileError(path, errno);
    // The umask can only narrow the mode; make it exactly 0700.
    if (::chmod(native.constData(), 0700) != 0) {
        const int error = errno;
        ::rmdir(native.constData());
        throw fileError(path, error);
    }
    path_ = path;
}

StagingFolder::~StagingFolder()
{
    QDir(path_).removeRecursively();
}

QString StagingFolder::writePrivateFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = QDir(path_).filePath(name);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw fileError(path, errno);
    int error = 0;
    if (::fchmod(fd, 0600) != 0)
        error = errno;
    for (qsizetype done = 0; !error && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else
            done += n;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (error)
        throw fileError(path, error);
    return path;
}

void StagingFolder::moveIntoPlace(const QString& file, const QString& destination)
{
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(destination).constData()) != 0)
        throw fileError(destination, errno);
}

} // namespace ov
