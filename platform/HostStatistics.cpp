/*
 * Gathers uptime, memory, processor and identity figures of a Linux host from system calls and
 * kernel text files. LinuxHostStatistics fetches the text and the hoststats functions parse it, so
 * the parsers can be run on any text without touching the system. Memory and tick figures that
 * cannot be read or parsed become nullopt or 0, not a partial value.
 */
#include "platform/HostStatistics.h"

#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <ctime>
#include <unistd.h>

namespace ov {

namespace {

// /proc and /sys files report a size of 0, so they are read to their end.
std::optional<QByteArray> readKernelFile(const QString& path, qint64 cap = 1 << 20)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data;
    // One read() may deliver less than was asked for, so chunks are joined until an empty one
    // marks the end. The cap bounds the memory used.
    while (data.size() < cap) {
        const QByteArray chunk = file.read(cap - data.size());
        if (chunk.isEmpty())
            break;
        data += chunk;
    }
    return data;
}

bool multiplyFits(quint64 a, quint64 b, quint64* out)
{
    // The builtin returns true on overflow, hence the negation; `out` is meaningful only when this
    // returns true.
    return !__builtin_mul_overflow(a, b, out);
}

class LinuxHostStatistics final : public HostStatistics {
public:
    double secondsSinceBoot() const override
    {
        // CLOCK_BOOTTIME also counts time spent suspended, which CLOCK_MONOTONIC leaves out on
        // Linux.
        timespec ts{};
        if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
            return 0;
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1'000'000'000.0;
    }

    quint64 physicalMemory() const override
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        quint64 bytes = 0;
        // sysconf() reports failure as -1, which must be caught before the cast to unsigned makes
        // it a huge number. With 2,097,152 pages of 4,096 bytes the result is 8,589,934,592 bytes.
        if (pages <= 0 || pageSize <= 0 || !multiplyFits(quint64(pages), quint64(pageSize), &bytes))
            return 0;
        return bytes;
    }

    std::optional<quint64> reclaimableMemory() const override
    {
        const auto meminfo = readKernelFile(QStringLiteral("/proc/meminfo"));
        return meminfo ? hoststats::reclaimableFromMeminfo(*meminfo) : std::nullopt;
    }

    std::optional<ProcessorTicks> processorTicks() const override
    {
        const auto stat = readKernelFile(QStringLiteral("/proc/stat"));
        return stat ? hoststats::ticksFromStat(*stat) : std::nullopt;
    }

    int processorCount() const override
    {
        // Counts the configured processors, including those currently offline.
        const long count = sysconf(_SC_NPROCESSORS_CONF);
        return count > 0 ? int(count) : QThread::idealThreadCount();
    }

    QString operatingSystemVersion() const override { return QSysInfo::prettyProductName(); }

    std::optional<QString> platformSerialNumber() const override
    {
        const auto serial = readKernelFile(QStringLiteral("/sys/class/dmi/id/product_serial"), 4096);
        if (!serial)
            return std::nullopt;
        // Only a file that cannot be opened gives nullopt; an empty one gives an empty string.
        return QString::fromUtf8(*serial).trimmed();
    }
};

// The entire text must be a number: "12kB" gives nullopt, not 12.
std::optional<quint64> number(QByteArrayView text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

const HostStatistics& HostStatistics::system()
{
    static const LinuxHostStatistics host;
    return host;
}

namespace hoststats {

std::optional<quint64> reclaimableFromMeminfo(const QByteArray& meminfo)
{
    std::optional<quint64> free;
    std::optional<quint64> inactive;
    for (const QByteArray& line : meminfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        // The whole key is compared, so "Inactive(anon)" and "Inactive(file)" are passed over; the
        // "Inactive" line already includes them.
        if (key != "MemFree" && key != "Inactive")
            continue;
        // simplified() collapses the column padding, leaving the number and its unit. A line with
        // "2048 kB" gives 2048 * 1024 = 2,097,152 bytes.
        const QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
        // A wanted line in an unexpected form fails the whole result, because a sum without it
        // would be too small.
        if (words.size() != 2 || words[1] != "kB")
            return std::nullopt;
        const auto kib = number(words[0]);
        quint64 bytes = 0;
        if (!kib || !multiplyFits(*kib, 1024, &bytes))
            return std::nullopt;
        (key == "MemFree" ? free : inactive) = bytes;
    }
    // Both lines must have been seen; one alone is not reported as the total.
    if (!free || !inactive)
        return std::nullopt;
    quint64 sum = 0;
    if (__builtin_add_overflow(*free, *inactive, &sum))
        return std::nullopt;
    return sum;
}

std::optional<ProcessorTicks> ticksFromStat(const QByteArray& stat)
{
    for (const QByteArray& line : stat.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // The exact match picks the line that totals all processors and passes over "cpu0", "cpu1"
        // and so on.
        if (words.value(0) != "cpu")
            continue;
        // The label and the first four counters are required, and later columns are ignored: "cpu
        // 100 5 40 900 12" yields 100, 5, 40 and 900.
        if (words.size() < 5)
            return std::nullopt;
        const auto user = number(words[1]);
        const auto nice = number(words[2]);
        const auto system = number(words[3]);
        const auto idle = number(words[4]);
        if (!user || !nice || !system || !idle)
            return std::nullopt;
        return ProcessorTicks{*user, *nice, *system, *idle};
    }
    return std::nullopt;
}

} // namespace hoststats

} // namespace ov
