#pragma once

#include "service/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace ov {

// The last readings of a device: reported by agents, and built locally for
// This Mac by the system-information reader.
struct Telemetry {
    // One volume. Also the element of the storage payload agents return.
    struct Disk {
        QString name;    // volume name or mount point
        qint64 total = 0; // capacity in bytes
        qint64 free = 0;  // available bytes; agents can report it negative

        static Disk decodeJson(const json::Object& o);
        void encodeJson(json::Writer& w) const;
        bool operator==(const Disk&) const = default;
    };

    double uptime = 0; // seconds since start
    quint64 freeMemory = 0;
    quint64 totalMemory = 0;
    std::optional<double> cpuPercent; // 0 to 100
    std::optional<QList<Disk>> disks;

    static Telemetry decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const Telemetry&) const = default;
};

} // namespace ov
