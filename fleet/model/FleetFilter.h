#pragma once

#include "service/FleetDevice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace ov {

// The two tabs of the Managed Devices page; the labels are the tab control's.
enum class FleetTab { devices, deployment };
QString label(FleetTab tab);
inline constexpr std::array<FleetTab, 2> allFleetTabs{FleetTab::devices, FleetTab::deployment};

// The quick filter of the device list.
enum class FleetFilter { all, attention, offline, unassigned, pending, maintenance, updates };
QString label(FleetFilter filter);
inline constexpr std::array<FleetFilter, 7> allFleetFilters{
    FleetFilter::all,     FleetFilter::attention,   FleetFilter::offline, FleetFilter::unassigned,
    FleetFilter::pending, FleetFilter::maintenance, FleetFilter::updates,
};
// Whether a device passes the quick filter. Texts compare exactly.
bool passes(FleetFilter filter, const FleetDevice& device);

// What narrows the device list.
struct DeviceFilters {
    static inline const QString allStates = QStringLiteral("All states");
    static inline const QString attentionState = QStringLiteral("Attention");
    // The texts of the state picker, in order.
    static const QStringList& stateTexts();

    QString search;
    FleetFilter filter = FleetFilter::all;
    QString connectionState = allStates;
    QString clientFilter; // empty: every client
};

// A device's health reads "Attention".
bool needsAttention(const FleetDevice& device);

// Positions in `devices` of the devices that pass every filter, in list order.
QList<qsizetype> visibleDeviceIndices(const QList<FleetDevice>& devices, const DeviceFilters& filters);
QList<FleetDevice> visibleDevices(const QList<FleetDevice>& devices, const DeviceFilters& filters);

// The distinct client names, ascending by code point (not by locale).
QStringList clientNames(const QList<FleetDevice>& devices);

// "<n> devices · <n> online · <n> need attention", counted over the whole list.
QString fleetHeadline(const QList<FleetDevice>& devices);

// The devices a batch agent update may include, in list order.
QList<FleetDevice> batchUpdateCandidates(const QList<FleetDevice>& visible);

} // namespace ov
