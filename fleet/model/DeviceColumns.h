#pragma once

#include "service/FleetDevice.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace ov {

// The columns of the device table, in order.
enum class DeviceColumn {
    device,
    status,
    agentVersion,
    lastSeen,
    client,
    platform,
    deviceUser,
    health,
    alerts,
    pendingAction,
    memory,
    support,
};
inline constexpr int deviceColumnCount = 12;

struct DeviceColumnInfo {
    DeviceColumn column;
    QString title;
    int minimumWidth;
    int idealWidth;
};
const std::array<DeviceColumnInfo, deviceColumnCount>& deviceColumns();

// The small label beside the agent version.
struct AgentVersionBadge {
    enum class Tone { secondary, orange };
    QString text;
    Tone tone;
};

// The em dash that stands for an absent value.
inline const QString absentValue = QStringLiteral("—");

// The text of one cell.
QString cellText(const FleetDevice& device, DeviceColumn column, const QLocale& locale = QLocale());
// The help text of a cell, where the column has one.
std::optional<QString> cellHelp(const FleetDevice& device, DeviceColumn column, const QLocale& locale = QLocale());
std::optional<AgentVersionBadge> agentVersionBadge(const FleetDevice& device);

// Shared with the device panel.
// A count in the locale's digits with grouping, or "—".
QString countText(const std::optional<qint64>& count, const QLocale& locale = QLocale());
// A byte count in the memory style; values beyond the signed 64-bit range are
// written as its largest value.
QString memoryText(quint64 bytes, const QLocale& locale = QLocale());
// "Agent update" while an update is under way, else the pending action, or "—".
QString pendingText(const FleetDevice& device);
QString textOrAbsent(const std::optional<QString>& text);

} // namespace ov
