#pragma once

#include "service/FleetDevice.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace ov {

// The item of the device work sheet: a snapshot of the device taken when the
// technician asked, and whether support (true) or diagnostics (false) is wanted.
// A new id for every item, so asking again opens a fresh sheet.
struct DeviceWork {
    QUuid id = QUuid::createUuid();
    FleetDevice device;
    bool support = false;
};

// The item of the agent update sheet: the candidate devices, in the
// presenter's order.
struct AgentUpdateSelection {
    explicit AgentUpdateSelection(QList<FleetDevice> devices) : devices(std::move(devices)) {}
    QUuid id = QUuid::createUuid();
    QList<FleetDevice> devices;
};

// The reason given for work on a managed device: trimmed of white space and
// line breaks, then 5 to 256 UTF-16 units.
namespace WorkReason {
inline constexpr qsizetype minimumLength = 5;
inline constexpr qsizetype maximumLength = 256;
inline QString trimmed(const QString& reason)
{
    return reason.trimmed();
}
inline bool isValid(const QString& reason)
{
    const qsizetype length = trimmed(reason).size();
    return length >= minimumLength && length <= maximumLength;
}
} // namespace WorkReason

} // namespace ov
