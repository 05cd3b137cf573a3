#include "platform/MountTable.h"

#include <QSet>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <mntent.h>
#include <sys/statvfs.h>

namespace ov {

namespace {

// How long the whole list waits for the sizes of network mounts. A hard NFS
// mount whose server is gone blocks statvfs for good; such a mount is listed
// without sizes instead of stalling the page.
constexpr auto networkStatWait = std::chrono::milliseconds(1500);

struct Sizes {
    quint64 blockSize = 0;
    quint64 totalBlocks = 0;
    quint64 availableBlocks = 0;
};

std::optional<Sizes> statSizes(const QByteArray& path)
{
    struct statvfs st {};
    if (statvfs(path.constData(), &st) != 0)
        return std::nullopt;
    return Sizes{quint64(st.f_frsize), quint64(st.f_blocks), quint64(st.f_bavail)};
}

// Runs statvfs for several paths on threads of their own and waits for them
// until one shared deadline. Threads still blocked are left to finish on their
// own; they only touch their shared result.
class BoundedStats {
public:
    void start(qsizetype index, QByteArray path)
    {
        auto result = std::make_shared<Result>();
        results_.emplace_back(index, result);
        std::thread([state = state_, result, path = std::move(path)] {
            const auto sizes = statSizes(path);
            std::lock_guard lock(state->mutex);
            result->sizes = sizes;
            result->done = true;
            state->changed.notify_all();
        }).detach();
    }

    void collect(QList<MountEntry>& entries)
    {
        const auto deadline = std::chrono::steady_clock::now() + networkStatWait;
        std::unique_lock lock(state_->mutex);
        for (const auto& [index, result] : results_) {
            state_->changed.wait_until(lock, deadline, [&] { return result->done; });
            if (result->done && result->sizes) {
                MountEntry& entry = entries[index];
                entry.blockSize = result->sizes->blockSize;
                entry.totalBlocks = result->sizes->totalBlocks;
                entry.availableBlocks = result->sizes->availableBlocks;
            }
        }
    }

private:
    struct Result {
        bool done = false;
        std::optional<Sizes> sizes;
    };
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<std::pair<qsizetype, std::shared_ptr<Result>>> results_;
};

// Trees through which the kernel offers its own interfaces (processes, devices,
// control groups). They are not storage.
bool isKernelInterface(const QString& mountPoint)
{
    for (const QLatin1String tree : {QLatin1String("/proc"), QLatin1String("/sys")}) {
        if (mountPoint == tree || mountPoint.startsWith(tree + QLatin1Char('/')))
            return true;
    }
    return mountPoint.startsWith(QLatin1String("/dev/"));
}

class LinuxMountTable final : public MountTable {
public:
    QList<MountEntry> mountedFileSystems() const override
    {
        FILE* table = setmntent("/proc/self/mounts", "re");
        if (!table)
            return {};
        QList<MountEntry> entries;
        BoundedStats networkStats;
        mntent entry{};
        char buffer[8192];
        while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
            MountEntry mount;
            mount.fileSystemType = QString::fromUtf8(entry.mnt_type);
            mount.mountPoint = QString::fromUtf8(entry.mnt_dir);
            mount.device = QString::fromUtf8(entry.mnt_fsname);
            if (isKernelInterface(mount.mountPoint))
                continue;
            mount.local = !mounttable::isNetworkFileSystem(mount.fileSystemType, mount.device);
            if (mount.local) {
                if (const auto sizes = statSizes(entry.mnt_dir)) {
                    mount.blockSize = sizes->blockSize;
                    mount.totalBlocks = sizes->totalBlocks;
                    mount.availableBlocks = sizes->availableBlocks;
                }
            } else {
                networkStats.start(entries.size(), QByteArray(entry.mnt_dir));
            }
            entries.append(std::move(mount));
        }
        endmntent(table);
        networkStats.collect(entries);
        return entries;
    }

    VolumeCapacity capacity(const QString& path) const override
    {
        const auto sizes = statSizes(path.toUtf8());
        if (!sizes)
            return {};
        quint64 total = 0;
        quint64 available = 0;
        VolumeCapacity capacity;
        if (!__builtin_mul_overflow(sizes->totalBlocks, sizes->blockSize, &total) && total <= quint64(INT64_MAX))
            capacity.total = qint64(total);
        if (!__builtin_mul_overflow(sizes->availableBlocks, sizes->blockSize, &available)
            && available <= quint64(INT64_MAX))
            capacity.available = qint64(available);
        return capacity;
    }
};

} // namespace

const MountTable& MountTable::system()
{
    static const LinuxMountTable table;
    return table;
}

namespace mounttable {

bool isNetworkFileSystem(const QString& type, const QString& device)
{
    static const QSet<QString> networkTypes{
        QStringLiteral("nfs"),       QStringLiteral("nfs4"),    QStringLiteral("cifs"),
        QStringLiteral("smb3"),      QStringLiteral("smbfs"),   QStringLiteral("afpfs"),
        QStringLiteral("webdav"),    QStringLiteral("davfs"),   QStringLiteral("ncpfs"),
        QStringLiteral("afs"),       QStringLiteral("ceph"),    QStringLiteral("glusterfs"),
        QStringLiteral("9p"),        QStringLiteral("lustre"),  QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.davfs"), QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"),
    };
    if (networkTypes.contains(type))
        return true;
    // "//server/share" and "server:/export" name storage on another machine.
    if (device.startsWith(QLatin1String("//")))
        return true;
    const qsizetype colon = device.indexOf(QLatin1Char(':'));
    return colon > 0 && !device.left(colon).contains(QLatin1Char('/'))
        && device.mid(colon + 1).startsWith(QLatin1Char('/'));
}

} // namespace mounttable

} // namespace ov
