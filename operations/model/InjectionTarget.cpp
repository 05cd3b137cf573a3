#include "operations/model/InjectionTarget.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/ProcessRunner.h"
#include "service/OVError.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fcntl.h>

namespace ov {

std::optional<QUrl> InjectionTarget::shareURL() const
{
    if (kind_ != Kind::share)
        return std::nullopt;
    return SupportFileTransfer::shareURL(host_);
}

void checkLocalVolume(const QString& folder, const MountTable& mounts)
{
    const FileDescriptor fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        throw PlatformError(QStringLiteral("Couldn’t read “%1”: %2.").arg(folder, systemErrorText(errno)));
    const std::optional<MountInfoEntry> mount = mounts.mountHolding(fd.get(), folder);
    if (!mount || mounttable::isNetworkFileSystem(mount->fileSystemType, mount->source))
        throw OVError::invalid(QStringLiteral("Choose a local folder for This Mac."));
}

SupportFileTransfer::Receipt InjectionTarget::transfer(const QString& source, const QString& destination,
                                                       std::stop_token stop, const MountTable& mounts) const
{
    if (kind_ == Kind::share)
        return SupportFileTransfer::upload(source, destination, host_, stop, mounts);

    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(destination).constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        throw PlatformError(QStringLiteral("Couldn’t read “%1”: %2.").arg(destination, systemErrorText(errno)));
    const QString folder = QFile::decodeName(resolved.get());
    checkLocalVolume(folder, mounts);
    return SupportFileTransfer::copy(source, folder, [&] { checkLocalVolume(folder, mounts); }, stop);
}

} // namespace ov
