#include "operations/model/RemediationCleanup.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "service/OVError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace ov {

namespace {

QString outsideFolder()
{
    return QStringLiteral("Select files directly inside the selected cleanup folder.");
}

[[noreturn]] void failSystem(const QString& name, int error)
{
    throw PlatformError(QStringLiteral("The file “%1” could not be read: %2.")
                            .arg(name, QString::fromLocal8Bit(std::strerror(error))));
}

// A path with its links resolved; as it stands when it does not resolve.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

struct Checked {
    RemediationCandidate candidate;
    // Where the file lies, links resolved, and its name there.
    QString folder;
    QString name;
};

Checked check(const QUrl& chosen, const QString& directory)
{
    const QUrl url = chosen.adjusted(QUrl::NormalizePathSegments);
    if (!url.isLocalFile())
        throw OVError::invalid(outsideFolder());
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        throw OVError::invalid(outsideFolder());
    const QString folder = resolved(info.path());
    if (folder != resolved(directory))
        throw OVError::invalid(outsideFolder());

    // The folder is opened once and the file examined inside it, so a link
    // swapped in for the file or the folder's last component is seen as such.
    const FileDescriptor fd(::open(QFile::encodeName(folder).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        failSystem(name, errno);
    struct stat status {};
    if (::fstatat(fd.get(), QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        failSystem(name, errno);
    if (!S_ISREG(status.st_mode))
        throw OVError::invalid(QStringLiteral("Only regular files can be included in this preview."));

    RemediationCandidate candidate;
    candidate.url = QUrl::fromLocalFile(path);
    candidate.size = qint64(status.st_size);
    candidate.identity = {status.st_dev, status.st_ino};
    candidate.modified = {qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
    return {candidate, folder, name};
}

// The Trash of the user's data folder, with its two folders, made when
// missing. Qt's move falls back to this one and, when it cannot be set up,
// would move the file into the working folder instead: so it must stand
// before any move is asked for.
void prepareTrash()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + QStringLiteral("/Trash");
    const auto usable = [](const QString& path) {
        if (QFileInfo(path).isDir())
            return true;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        return QFileInfo(path).isDir();
    };
    if (data.isEmpty() || !QDir().mkpath(data) || !usable(trash) || !usable(trash + QStringLiteral("/files"))
        || !usable(trash + QStringLiteral("/info")))
        throw PlatformError(QStringLiteral("The Trash folder “%1” is not available.").arg(trash));
}

bool exists(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

const std::array<RemediationMacAction, 2>& RemediationMacAction::allCases()
{
    static const std::array<RemediationMacAction, 2> cases{downloads, temporary};
    return cases;
}

QString RemediationMacAction::title() const
{
    return value_ == downloads ? QStringLiteral("Clean User Downloads") : QStringLiteral("Clean User Temporary Files");
}

QString RemediationMacAction::directory() const
{
    if (value_ == downloads)
        return QDir::homePath() + QStringLiteral("/Downloads");
    return QDir::tempPath();
}

RemediationCandidate RemediationCandidate::make(const QUrl& url, const QString& directory)
{
    return check(url, directory).candidate;
}

void RemediationCandidate::moveToTrash(const QString& directory) const
{
    const Checked fresh = check(url, directory);
    if (fresh.candidate.identity != identity || fresh.candidate.modified != modified || fresh.candidate.size != size)
        throw OVError::invalid(QStringLiteral("The file changed after preview. Select it again."));

    prepareTrash();
    QFile file(fresh.folder + u'/' + fresh.name);
    if (!file.moveToTrash()) {
        QString reason = file.errorString();
        if (reason.isEmpty() || file.error() == QFileDevice::NoError || reason == u"Unknown error")
            reason = QStringLiteral("The Trash could not take the file.");
        throw PlatformError(reason);
    }
    const QString trashed = file.fileName();
    const QString original = QDir::cleanPath(url.toLocalFile());
    if (trashed.isEmpty() || QFileInfo(trashed).isRelative() || trashed == fresh.folder + u'/' + fresh.name || !exists(trashed) || exists(original))
        throw OVError::invalid(QStringLiteral("Finder did not confirm the move. Check the Trash."));
}

QString RemediationCandidate::name() const
{
    return QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName();
}

} // namespace ov
