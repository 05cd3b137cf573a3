#pragma once

#include "platform/HostStatistics.h"
#include "platform/MountTable.h"
#include "service/Telemetry.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stop_token>
#include <utility>

namespace ov {

// Figures of this machine that do not come from a tool: time since boot,
// memory, processor load and the startup volume. A caller that wants a
// processor percentage keeps one value and calls telemetry() on it again:
// each call measures the load since the previous call on the same value.
class SystemInformation {
public:
    explicit SystemInformation(const HostStatistics& host = HostStatistics::system(),
                               const MountTable& volumes = MountTable::system());

    // Seconds since boot.
    static double uptime();
    // "—" for a value that is not finite, negative or at least 2^63; otherwise
    // the whole seconds as an abbreviated duration ("1d 2h 3m").
    static QString uptimeDisplay(double seconds);

    Telemetry telemetry();

    // This machine as the managed-device agent describes it to the service.
    // The console's own flows do not call these.
    QJsonObject summary() const;
    // The agent's reply to a diagnostic section: JSON with sorted keys. Throws
    // OVError for a section the agent does not implement.
    QByteArray scan(const QString& section, const Telemetry& telemetry) const;
    // The software update tool's list as a JSON string. Throws OVError when
    // the tool does not finish with status 0, ov::Cancelled when stopped.
    static QByteArray availableSoftwareUpdates(std::stop_token stop = {}, const QString& toolRoot = QStringLiteral("/"));

    // Processor counters (idle ticks, total ticks) of the previous successful
    // reading; absent until the first one.
    std::optional<std::pair<quint64, quint64>> previousCPU;

private:
    const HostStatistics* host_;
    const MountTable* volumes_;
};

} // namespace ov
