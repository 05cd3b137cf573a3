#include "platform/MountTable.h"

#include <QSet>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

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

    QList<MountInfoEntry> mountDetails() const override
    {
        // The table is a few kilobytes; the cap only guards against a kernel
        // that never ends the file.
        constexpr qsizetype cap = 16 * 1024 * 1024;
        const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        QByteArray text;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || text.size() + n > cap)
                break;
            text.append(buffer, n);
        }
        ::close(fd);
        return mounttable::parseMountInfo(text);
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

std::optional<MountInfoEntry> MountTable::mountHolding(int directory, const QString& path) const
{
    struct statx st {};
    if (::statx(directory, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &st) != 0)
        return std::nullopt;
    const int mountId = (st.stx_mask & STATX_MNT_ID) && st.stx_mnt_id <= quint64(INT_MAX) ? int(st.stx_mnt_id) : 0;
    return mounttable::findMount(mountDetails(), mountId, makedev(st.stx_dev_major, st.stx_dev_minor), path);
}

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

namespace {

// The kernel writes blank, tab, line feed and backslash as "\ooo".
QString unescapeField(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        const auto octal = [&](qsizetype at) { return field[at] >= '0' && field[at] <= '7'; };
        if (c == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xff) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

std::optional<int> parseId(QByteArrayView field)
{
    bool ok = false;
    const int value = field.toInt(&ok);
    if (!ok || value < 0 || field.isEmpty() || field[0] < '0' || field[0] > '9')
        return std::nullopt;
    return value;
}

bool holds(const QString& mountPoint, const QString& path)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

std::optional<MountInfoEntry> parseMountInfoLine(QByteArrayView line)
{
    QList<QByteArrayView> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            fields.append(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    // id parent major:minor root mount-point options [optional...] - type source super-options
    qsizetype separator = -1;
    for (qsizetype i = 6; i < fields.size(); ++i) {
        if (fields[i] == "-") {
            separator = i;
            break;
        }
    }
    if (separator < 0 || fields.size() < separator + 3)
        return std::nullopt;
    const auto id = parseId(fields[0]);
    const auto parent = parseId(fields[1]);
    const QByteArrayView numbers = fields[2];
    const qsizetype colon = numbers.indexOf(':');
    if (!id || !parent || colon <= 0)
        return std::nullopt;
    const auto major = parseId(numbers.first(colon));
    const auto minor = parseId(numbers.sliced(colon + 1));
    if (!major || !minor || fields[3].isEmpty() || fields[4].isEmpty() || fields[separator + 1].isEmpty())
        return std::nullopt;
    MountInfoEntry entry;
    entry.mountId = *id;
    entry.parentId = *parent;
    entry.device = makedev(unsigned(*major), unsigned(*minor));
    entry.root = unescapeField(fields[3]);
    entry.mountPoint = unescapeField(fields[4]);
    entry.fileSystemType = unescapeField(fields[separator + 1]);
    entry.source = unescapeField(fields[separator + 2]);
    return entry;
}

QList<MountInfoEntry> parseMountInfo(QByteArrayView text)
{
    QList<MountInfoEntry> entries;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        if (auto entry = parseMountInfoLine(text.sliced(start, end - start)))
            entries.append(std::move(*entry));
        start = end + 1;
    }
    return entries;
}

std::optional<MountInfoEntry> findMount(const QList<MountInfoEntry>& mounts, int mountId, quint64 device,
                                        const QString& path)
{
    if (mountId > 0) {
        for (const MountInfoEntry& entry : mounts) {
            if (entry.mountId == mountId)
                return entry;
        }
        return std::nullopt;
    }
    const MountInfoEntry* best = nullptr;
    for (const MountInfoEntry& entry : mounts) {
        if (entry.device != device || !holds(entry.mountPoint, path))
            continue;
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    return best ? std::optional(*best) : std::nullopt;
}

} // namespace mounttable

} // namespace ov
