#pragma once

#include <QString>

#include <QtGlobal>

#include <optional>

namespace ov {

// Cumulative processor time of all processors, in clock ticks.
struct ProcessorTicks {
    quint64 user = 0;
    quint64 nice = 0;
    quint64 system = 0;
    quint64 idle = 0;
};

// Figures of this machine read from the kernel rather than from a tool.
// Production code uses HostStatistics::system(); tests hand in a fake.
class HostStatistics {
public:
    virtual ~HostStatistics() = default;

    // Seconds since boot, time spent suspended included.
    virtual double secondsSinceBoot() const = 0;
    // Installed physical memory in bytes.
    virtual quint64 physicalMemory() const = 0;
    // Memory that can be handed out without paging: free plus inactive pages,
    // in bytes; nullopt when the kernel does not say.
    virtual std::optional<quint64> reclaimableMemory() const = 0;
    // nullopt when the counters cannot be read.
    virtual std::optional<ProcessorTicks> processorTicks() const = 0;
    virtual int processorCount() const = 0;
    // The operating system's version text, e.g. "Debian GNU/Linux 12 (bookworm)".
    virtual QString operatingSystemVersion() const = 0;
    // The serial number the firmware gives the machine, when it can be read.
    virtual std::optional<QString> platformSerialNumber() const = 0;

    static const HostStatistics& system();
};

namespace hoststats {

// Parsers of the kernel's text files, exposed for tests.
// MemFree + Inactive of /proc/meminfo, in bytes.
std::optional<quint64> reclaimableFromMeminfo(const QByteArray& meminfo);
// The first "cpu" line of /proc/stat.
std::optional<ProcessorTicks> ticksFromStat(const QByteArray& stat);

} // namespace hoststats

} // namespace ov
