#pragma once

#include <QList>
#include <QString>

#include <QtGlobal>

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

// The mount list and volume capacities. Production code uses
// MountTable::system(); tests hand in a fake.
class MountTable {
public:
    virtual ~MountTable() = default;

    // Every mounted file system in the kernel's order; empty when the system
    // refuses the list. Never waits long for an unresponsive network mount:
    // its sizes are then left at 0.
    virtual QList<MountEntry> mountedFileSystems() const = 0;
    virtual VolumeCapacity capacity(const QString& path) const = 0;

    static const MountTable& system();
};

namespace mounttable {

// Whether a file system of this type, mounted from this device, is reached
// over the network (exposed for tests).
bool isNetworkFileSystem(const QString& type, const QString& device);

} // namespace mounttable

} // namespace ov
