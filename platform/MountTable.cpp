/*
 * Lists mounted file systems with their sizes, and finds the mount that holds a directory. The
 * listing reads the mount table and hands the mount points to StatisticsCalls, which asks for
 * sizes on detached threads and stops waiting at a deadline. Those threads and the listings share
 * one State under its mutex; an unanswered call stays registered there, so later listings join it
 * instead of blocking another thread. mountHolding() goes another way: it parses mountinfo into
 * entries and picks one by mount id, or by device and path.
 */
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

// How long one listing waits for the sizes of its mounts. A hard NFS mount
// whose server is gone, a FUSE daemon that stopped answering or an automount
// point blocks statvfs for good; such a mount is listed without sizes instead
// of stalling the page.
constexpr auto statWait = std::chrono::milliseconds(1500);

// Both counts are in units of f_frsize, and f_bavail leaves out blocks reserved for the superuser.
std::optional<mounttable::Sizes> statSizes(const QByteArray& path)
{
    struct statvfs st {};
    if (statvfs(path.constData(), &st) != 0)
        return std::nullopt;
    return mounttable::Sizes{quint64(st.f_frsize), quint64(st.f_blocks), quint64(st.f_bavail)};
}

} // namespace

namespace mounttable {

// Owned jointly by StatisticsCalls and its threads. The mutex guards the map, the waiters and the
// fields of the calls; stat, clock and wait are set before the first thread exists and are read
// without it.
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

    // Runs on the call's own thread once stat has returned. Leaving the map makes the next listing
    // ask afresh; the comparison avoids removing a different call entered for the same path. The
    // waiters point to locals of sizes(), which takes them out under this mutex before it returns.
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

// Result i belongs to mountPoints[i]. A path that is still pending, or occurs twice in the list,
// shares one call, so a mount that hangs holds one thread however many listings are made.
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
                // The thread has its own references to the state and the call, so it can outlast
                // this object. stat runs outside the mutex, which finish() then takes.
                std::thread([state = state_, path, call] { state->finish(path, call, state->stat(path)); })
                    .detach();
            } catch (const std::system_error&) {
                // No thread to spare: list this mount without sizes.
                call->done = true;
                // Copied before the erase, since call is a reference into the map entry that goes.
                calls.push_back(call);
                state_->pending.erase(path);
                continue;
            }
        }
        calls.push_back(call);
    }
    const auto waiter = state_->waiters.insert(state_->waiters.end(), &wake);
    // With a wait of 1500 ms and answers at 5 ms and 20 ms, the loop wakes for both and, if a
    // third mount stays silent, gives up at 1500 ms.
    while (true) {
        const bool answered = std::all_of(calls.begin(), calls.end(), [](const auto& call) { return call->done; });
        const auto now = clock.now();
        if (answered || now >= deadline)
            break;
        // A requested stop cannot be taken back, so a used source is replaced for the next sleep.
        // The variable keeps its address, and the pointer in waiters stays right.
        if (wake.stop_requested())
            wake = std::stop_source();
        // Taken while locked: an answer that comes between the unlock and the sleep has then
        // already stopped this token and is not missed.
        const std::stop_token token = wake.get_token();
        lock.unlock();
        clock.sleepUntil(token, deadline);
        lock.lock();
    }
    state_->waiters.erase(waiter);
    QList<std::optional<Sizes>> result;
    result.reserve(qsizetype(calls.size()));
    // A late call counts as one without sizes, even if its thread answers afterwards.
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
    // The added slash compares whole names: "/sys" and "/sys/fs" match, "/system" does not. "/dev"
    // itself stays in the listing, while "/dev/shm" is left out.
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
        // The strings of entry lie in buffer and are overwritten by the next round, so the loop
        // copies them.
        while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
            MountEntry mount;
            mount.fileSystemType = QString::fromUtf8(entry.mnt_type);
            mount.mountPoint = QString::fromUtf8(entry.mnt_dir);
            mount.device = QString::fromUtf8(entry.mnt_fsname);
            if (isKernelInterface(mount.mountPoint))
                continue;
            mount.local = !mounttable::isNetworkFileSystem(mount.fileSystemType, mount.device);
            // The raw bytes are kept for statvfs, because a name that is not valid UTF-8 would not
            // survive the way through QString. Both lists grow together, so an index means the
            // same mount in either.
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
            // End of file, an error or the cap ends the loop; what was read until then is still
            // parsed.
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
        // The two figures are independent: one whose product overflows or exceeds the signed range
        // is not set. 1000 blocks of 4096 bytes give 4096000.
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
    // The empty path makes statx describe the open descriptor itself instead of looking a name up
    // again.
    if (::statx(directory, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &st) != 0)
        return std::nullopt;
    // The mask tells whether the kernel filled in the mount id. Without it, 0 makes findMount() go
    // by device and path.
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
    // "nas:/export" has a host without a slash before the colon and a slash right after it.
    // "/srv/a:/b" fails the first test and counts as local.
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
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A sequence that is cut short or above
        // 255, such as "\777" (511), is kept as written.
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
    // toInt accepts a leading sign, so "+5" has to be turned away by its first character.
    if (!ok || value < 0 || field.isEmpty() || field[0] < '0' || field[0] > '9')
        return std::nullopt;
    return value;
}

bool holds(const QString& mountPoint, const QString& path)
{
    // The root needs its own case, as adding a slash would give "//". Elsewhere the slash keeps
    // "/mnt/a" from holding "/mnt/ab".
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

std::optional<MountInfoEntry> parseMountInfoLine(QByteArrayView line)
{
    QList<QByteArrayView> fields;
    qsizetype start = 0;
    // Goes one step past the end to close the last field. Two blanks in a row give an empty field,
    // so later positions do not shift.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            fields.append(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    // id parent major:minor root mount-point options [optional...] - type source super-options
    qsizetype separator = -1;
    // Six fixed fields come first, then a varying number of optional ones. In "25 1 8:2 / /home rw
    // shared:4 - ext4 /dev/sda2 rw" the separator is field 7, the type field 8 and the source
    // field 9.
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
    // Encoded with makedev as in mountHolding(), so the two numbers can be compared.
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
        // A line that does not parse is left out without losing the others.
        if (auto entry = parseMountInfoLine(text.sliced(start, end - start)))
            entries.append(std::move(*entry));
        start = end + 1;
    }
    return entries;
}

std::optional<MountInfoEntry> findMount(const QList<MountInfoEntry>& mounts, int mountId, quint64 device,
                                        const QString& path)
{
    // A known id decides alone: if the table lacks it, there is no falling back to the path, which
    // could name a different mount.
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
        // The longest mount point is the nearest: for "/home/a", "/home" beats "/". On a tie the
        // later entry wins, as a later mount on the same point covers the earlier one.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    return best ? std::optional(*best) : std::nullopt;
}

} // namespace mounttable

} // namespace ov
