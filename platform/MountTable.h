#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ov {

// One mounted file system as the kernel lists it. Sizes are in blocks of
// `blockSize` bytes; a file system whose sizes could not be read has 0 blocks.
struct MountEntry {
    QString fileSystemType;
    QString mountPoint;
    QString device;
    quint64 blockSize = 0;
    quint64 totalBlocks = 0;
    quint64 availableBlocks = 0; // available to unprivileged users
    bool local = true;           // false for storage reached over the network

    bool operator==(const MountEntry&) const = default;
};

// Capacity of the volume holding a path, in bytes; a figure the system does
// not give is absent.
struct VolumeCapacity {
    std::optional<qint64> total;
    std::optional<qint64> available;
};

// One line of the kernel's mount details (/proc/self/mountinfo): where a mount
// sits, what it is and where it comes from, octal escapes undone.
struct MountInfoEntry {
    int mountId = -1;
    int parentId = -1;
    quint64 device = 0;     // the device number that files on the mount report
    QString root;           // the folder of the source that is mounted
    QString mountPoint;
    QString fileSystemType; // with its subtype, as "fuse.sshfs"
    QString source;         // "//PC01/share" for an SMB mount

    bool operator==(const MountInfoEntry&) const = default;
};

// The mount list and volume capacities. Production code uses
// MountTable::system(); tests hand in a fake.
class MountTable {
public:
    virtual ~MountTable() = default;

    // Every mounted file system in the kernel's order; empty when the system
    // refuses the list. Never waits long for an unresponsive mount (a dead
    // network server, a stalled FUSE daemon, an automount point): its sizes
    // are then left at 0.
    virtual QList<MountEntry> mountedFileSystems() const = 0;
    virtual VolumeCapacity capacity(const QString& path) const = 0;

    // The kernel's mount details in its order; empty when they cannot be read.
    virtual QList<MountInfoEntry> mountDetails() const { return {}; }
    // The mount that holds the open folder `directory`, found at `path` (its
    // links resolved); none when that cannot be told. The kernel names the
    // mount of the descriptor itself, so a path that changes meanwhile does
    // not mislead.
    virtual std::optional<MountInfoEntry> mountHolding(int directory, const QString& path) const;

    static const MountTable& system();
};

class Clock;

namespace mounttable {

struct Sizes {
    quint64 blockSize = 0;
    quint64 totalBlocks = 0;
    quint64 availableBlocks = 0;
};

// Reads the sizes of one mount point; may block for good.
using StatFunction = std::function<std::optional<Sizes>(const QByteArray& mountPoint)>;

// The statistics calls of mount points, each run on a thread of its own so
// that a call the kernel never answers blocks nobody. A mount point has at
// most one call pending: later listings wait on that one, within their own
// limit, instead of starting another thread.
class StatisticsCalls {
public:
    StatisticsCalls(StatFunction stat, const Clock& clock, std::chrono::milliseconds wait);
    ~StatisticsCalls();
    StatisticsCalls(const StatisticsCalls&) = delete;
    StatisticsCalls& operator=(const StatisticsCalls&) = delete;

    // The sizes of every mount point, in order; absent for a call that failed
    // or had not answered when the shared wait ran out.
    QList<std::optional<Sizes>> sizes(const QList<QByteArray>& mountPoints);
    // Calls started and not answered yet.
    int pending() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Whether a file system of this type, mounted from this device, is reached
// over the network (exposed for tests).
bool isNetworkFileSystem(const QString& type, const QString& device);

// One line of /proc/self/mountinfo; none when it is malformed.
std::optional<MountInfoEntry> parseMountInfoLine(QByteArrayView line);
// Every well-formed line of a whole mountinfo text.
QList<MountInfoEntry> parseMountInfo(QByteArrayView text);
// The mount with this id, or, when the kernel gives no mount id (0), the
// innermost mount of `device` whose mount point holds `path`; the later of two
// mounts on one point wins.
std::optional<MountInfoEntry> findMount(const QList<MountInfoEntry>& mounts, int mountId, quint64 device,
                                        const QString& path);

} // namespace mounttable

} // namespace ov
