#include "collect/mac/SystemInformation.h"

#include "collect/mac/CommandRunner.h"
#include "platform/Error.h"
#include "platform/Formatters.h"
#include "platform/ProcessRunner.h"
#include "service/ModuleValues.h"
#include "service/OVError.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace ov {

SystemInformation::SystemInformation(const HostStatistics& host, const MountTable& volumes)
    : host_(&host), volumes_(&volumes)
{
}

double SystemInformation::uptime()
{
    return HostStatistics::system().secondsSinceBoot();
}

QString SystemInformation::uptimeDisplay(double seconds)
{
    // 2^63 is exactly representable; anything from there on has no whole
    // number of seconds that fits.
    constexpr double limit = 9'223'372'036'854'775'808.0;
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= limit)
        return QStringLiteral("\u2014");
    return format::abbreviatedDuration(quint64(std::trunc(seconds)));
}

Telemetry SystemInformation::telemetry()
{
    Telemetry t;
    t.totalMemory = host_->physicalMemory();
    t.freeMemory = std::min(host_->reclaimableMemory().value_or(0), t.totalMemory);

    const VolumeCapacity startup = volumes_->capacity(QStringLiteral("/"));
    if (startup.total && *startup.total > 0 && startup.available)
        t.disks = QList<Telemetry::Disk>{{QStringLiteral("/"), *startup.total, std::clamp<qint64>(*startup.available, 0, *startup.total)}};

    t.uptime = host_->secondsSinceBoot();

    if (const auto ticks = host_->processorTicks()) {
        const quint64 idle = ticks->idle;
        const quint64 total = ticks->user + ticks->system + ticks->idle + ticks->nice;
        if (previousCPU && previousCPU->second < total && previousCPU->first <= idle) {
            const double busy = 1.0 - double(idle - previousCPU->first) / double(total - previousCPU->second);
            const double percent = busy * 100.0;
            t.cpuPercent = percent >= 0 ? std::min(percent, 100.0) : 0.0; // NaN gives 0 as well
        }
        previousCPU = std::pair{idle, total};
    }
    return t;
}

QJsonObject SystemInformation::summary() const
{
    return QJsonObject{
        {QStringLiteral("platform"), QStringLiteral("darwin")},
        {QStringLiteral("release"), host_->operatingSystemVersion()},
        {QStringLiteral("architecture"), QStringLiteral("x64")},
        {QStringLiteral("cpus"), host_->processorCount()},
    };
}

QByteArray SystemInformation::scan(const QString& section, const Telemetry& telemetry) const
{
    QJsonObject result = summary();
    if (section == QLatin1String("Probe")) {
        result.insert(QStringLiteral("agentVersion"), appVersion());
    } else if (section == QLatin1String("Hardware")) {
        result.insert(QStringLiteral("physicalMemoryBytes"), json::encode(telemetry.totalMemory));
        result.insert(QStringLiteral("manufacturer"), QStringLiteral("Apple"));
        if (const auto serial = host_->platformSerialNumber())
            result.insert(QStringLiteral("serialNumber"), *serial);
    } else if (section == QLatin1String("Storage")) {
        result.insert(QStringLiteral("disks"), json::encode(telemetry.disks.value_or(QList<Telemetry::Disk>{})));
    } else if (section == QLatin1String("Performance")) {
        result.insert(QStringLiteral("telemetry"), json::encode(telemetry));
    } else {
        throw OVError::invalid(QStringLiteral("This macOS agent does not implement that diagnostic section."));
    }
    return json::write(result);
}

QByteArray SystemInformation::availableSoftwareUpdates(std::stop_token stop, const QString& toolRoot)
{
    constexpr qsizetype retained = 48'000;
    ProcessRequest request;
    request.executable = LocalDiagnostics::toolPath(toolRoot, QStringLiteral("/usr/sbin/softwareupdate"));
    request.arguments = QStringList{QStringLiteral("--list")};
    request.environment = QByteArrayList{"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C", "LC_ALL=C"};
    request.timeLimit = std::chrono::seconds(110);
    request.outputCap = retained;
    const ProcessResult result = runProcess(request, stop);
    if (result.cancelled || result.status == ProcessResult::Status::notStarted)
        throw Cancelled();
    if (result.status != ProcessResult::Status::exited || result.exitCode != 0 || result.timedOut)
        throw OVError::invalid(QStringLiteral("Apple Software Update did not complete on the target Mac."));
    QString text = QString::fromUtf8(result.output).trimmed();
    if (result.output.size() == retained)
        text += QStringLiteral("\nUpdate output truncated.");
    return json::write(QJsonValue(text));
}

} // namespace ov
