#pragma once

#include "platform/MountTable.h"

#include <atomic>
#include <functional>

namespace ov::test {

// Reports every folder below `root` as lying on a kernel SMB mount of
// `source` (by default a share of PC01), until `vanishAfter` lookups have been
// answered; everything else lies on no known mount.
class FakeShareMounts final : public MountTable {
public:
    QString root;
    QString type = QStringLiteral("cifs");
    QString source = QStringLiteral("//PC01/C$");
    int vanishAfter = -1;
    mutable std::atomic<int> lookups = 0;
    // Runs on the copying thread at every lookup, with its number (from 1).
    std::function<void(int)> onLookup;

    QList<MountEntry> mountedFileSystems() const override { return {}; }
    VolumeCapacity capacity(const QString&) const override { return {}; }
    std::optional<MountInfoEntry> mountHolding(int, const QString& path) const override
    {
        const int call = ++lookups;
        if (onLookup)
            onLookup(call);
        if ((vanishAfter >= 0 && call > vanishAfter) || !(path == root || path.startsWith(root + QLatin1Char('/'))))
            return std::nullopt;
        MountInfoEntry entry;
        entry.mountId = 412;
        entry.mountPoint = root;
        entry.root = QStringLiteral("/");
        entry.fileSystemType = type;
        entry.source = source;
        return entry;
    }
};

} // namespace ov::test
