#include "platform/MountTable.h"

#include "platform/Clock.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#include <mntent.h>
#include <sys/statvfs.h>

namespace ov {

namespace {

// How long one listing waits for the sizes of its mounts. A hard NFS mount
// whose server is gone, a FUSE daemon that stopped answering or an automount
// point blocks statvfs for good; such a mount is listed without sizes instead
// of stalling the page.
constexpr auto statWait = std::chrono::milliseconds(1500);

std::optional<mounttable::Sizes> statSizes(const QByteArray& path)
{
    struct statvfs st {};
    if (statvfs(path.constData(), &st) != 0)
        return std::nullopt;
    return mounttable::Sizes{quint64(st.f_frsize), quint64(st.f_blocks), quint64(st.f_bavail)};
}

} // namespace

namespace mounttable {

struct StatisticsCalls::State {
    struct Call {
        bool done = false;
        std::optional<Sizes> sizes;
    };
    StatFunction stat;
    const Clock* clock;
    std::chrono::milliseconds wait;
    mutable std::mutex mutex;
    // The calls not answered yet, by mount point.
    std::map<QByteArray, std::shared_ptr<Call>> pending;
    // Requested whenever a call answers, to wake the listings that wait.
    std::list<std::stop_source*> waiters;

    void finish(const QByteArray& path, const std::shared_ptr<Call>& call, std::optional<Sizes> sizes)
    {
        std::lock_guard lock(mutex);
        call->sizes = sizes;
        call->done = true;
        const auto found = pending.find(path);
        if (found != pending.end() && found->second == call)
            pending.erase(found);
        for (std::stop_source* waiter : waiters)
            waiter->request_stop();
    }
};

StatisticsCalls::StatisticsCalls(StatFunction stat, const Clock& clock, std::chrono::milliseconds wait)
    : state_(std::make_shared<State>())
{
    state_->stat = std::move(stat);
    state_->clock = &clock;
    state_->wait = wait;
}

// Threads still blocked keep the state alive; they only touch it.
StatisticsCalls::~StatisticsCalls() = default;

QList<std::optional<Sizes>> StatisticsCalls::sizes(const QList<QByteArray>& mountPoints)
{
    const Clock& clock = *state_->clock;
    const auto deadline = clock.now() + state_->wait;
    std::vector<std::shared_ptr<State::Call>> calls;
    calls.reserve(size_t(mountPoints.size()));
    std::stop_source wake;
    std::unique_lock lock(state_->mutex);
    for (const QByteArray& path : mountPoints) {
        std::shared_ptr<State::Call>& call = state_->pending[path];
        if (!call) {
            call = std::make_shared<State::Call>();
            try {
                std::thread([state = state_, path, call] { state->finish(path, call, state->stat(path)); })
                    .detach();
            } catch (const std::system_error&) {
                // No thread to spare: list this mount without sizes.
                call->done = true;
                calls.push_back(call);
                state_->pending.erase(path);
                continue;
            }
        }
        calls.push_back(call);
    }
    const auto waiter = state_->waiters.insert(state_->waiters.end(), &wake);
    while (true) {
        const bool answered = std::all_of(calls.begin(), calls.end(), [](const auto& call) { return call->done; });
        const auto now = clock.now();
        if (answered || now >= deadline)
            break;
        if (wake.stop_requested())
            wake = std::stop_source();
        const std::stop_token token = wake.get_token();
        lock.unlock();
        clock.sleepUntil(token, deadline);
        lock.lock();
    }
    state_->waiters.erase(waiter);
    QList<std::optional<Sizes>> result;
    result.reserve(qsizetype(calls.size()));
    for (const auto& call : calls)
        result.append(call->done ? call->sizes : std::nullopt);
    return result;
}

int StatisticsCalls::pending() const
{
    std::lock_guard lock(state_->mutex);
    return int(state_->pending.size());
}

} // namespace mounttable

namespace {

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

mounttable::StatisticsCalls& statisticsCalls()
{
    // Never destroyed: calls still blocked in the kernel may outlive main().
    static auto* calls = new mounttable::StatisticsCalls(statSizes, Clock::system(), statWait);
    return *calls;
}

class LinuxMountTable final : public MountTable {
public:
    QList<MountEntry> mountedFileSystems() const override
    {
        FILE* table = setmntent("/proc/self/mounts", "re");
        if (!table)
            return {};
        QList<MountEntry> entries;
        QList<QByteArray> mountPoints;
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
            mountPoints.append(QByteArray(entry.mnt_dir));
            entries.append(std::move(mount));
        }
        endmntent(table);
        const QList<std::optional<mounttable::Sizes>> sizes = statisticsCalls().sizes(mountPoints);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (const auto& found = sizes[i]) {
                entries[i].blockSize = found->blockSize;
                entries[i].totalBlocks = found->totalBlocks;
                entries[i].availableBlocks = found->availableBlocks;
            }
        }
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
