/*
 * Decides which devices the list shows and derives the client names, the headline and the batch
 * update candidates from device lists. visibleDeviceIndices is the centre: a device has to pass
 * the quick filter, the client, the state and the search together. visibleDevices returns copies
 * for the same positions, so both agree on what is visible. The functions work on their arguments
 * alone and leave the list unchanged.
 */
#include "fleet/model/FleetFilter.h"

#include <QSet>

#include <algorithm>

namespace ov {

QString label(FleetTab tab)
{
    switch (tab) {
    case FleetTab::devices:
        return QStringLiteral("Managed Devices");
    case FleetTab::deployment:
        return QStringLiteral("Deployment & Clients");
    }
    return {};
}

QString label(FleetFilter filter)
{
    switch (filter) {
    case FleetFilter::all:
        return QStringLiteral("All devices");
    case FleetFilter::attention:
        return QStringLiteral("Needs attention");
    case FleetFilter::offline:
        return QStringLiteral("Offline devices");
    case FleetFilter::unassigned:
        return QStringLiteral("Unassigned devices");
    case FleetFilter::pending:
        return QStringLiteral("Pending actions");
    case FleetFilter::maintenance:
        return QStringLiteral("Maintenance");
    case FleetFilter::updates:
        return QStringLiteral("Agent updates available");
    }
    return {};
}

bool needsAttention(const FleetDevice& device)
{
    // The comparison is case-sensitive, and a device without a health value does not need
    // attention.
    return device.health && *device.health == u"Attention";
}

bool passes(FleetFilter filter, const FleetDevice& d)
{
    switch (filter) {
    case FleetFilter::all:
        return true;
    case FleetFilter::attention:
        return needsAttention(d);
    case FleetFilter::offline:
        // Revoked devices are left out here and under updates, even when they are not online.
        return !d.online && !d.revoked;
    case FleetFilter::unassigned:
        return d.clientName == u"Unassigned";
    case FleetFilter::pending:
        // Either an update under way or a pending action is enough. The text "None" counts as no
        // action, though pendingText still displays it.
        return (d.agentUpdate && d.agentUpdate->pending()) || (d.pendingAction && *d.pendingAction != u"None");
    case FleetFilter::maintenance:
        return d.maintenance == true;
    case FleetFilter::updates:
        return !d.revoked && d.agentUpdate && d.agentUpdate->outdated == true;
    }
    return false;
}

const QStringList& DeviceFilters::stateTexts()
{
    // The two shared constants are the same ones passesState compares with, so these picker
    // entries keep their special meaning if their wording changes.
    static const QStringList texts{allStates, QStringLiteral("Online"), QStringLiteral("Offline"), attentionState,
                                   QStringLiteral("Revoked")};
    return texts;
}

namespace {

bool passesState(const QString& state, const FleetDevice& d)
{
    if (state == DeviceFilters::allStates)
        return true;
    if (state == d.connectionState())
        return true;
    // "Attention" is a health value offered among the connection states, so it needs its own test.
    // An online device in need of attention passes under both "Online" and "Attention". A text
    // that matches no state lets no device through.
    return state == DeviceFilters::attentionState && needsAttention(d);
}

bool matchesSearch(const QString& needle, const FleetDevice& d)
{
    // Finds the needle anywhere in a field, so "mac" matches "iMac-01". An empty needle would
    // match every device, which is why the caller skips the search then.
    const auto has = [&](const QString& field) { return field.contains(needle, Qt::CaseInsensitive); };
    return has(d.name) || (d.hostname && has(*d.hostname)) || has(d.clientName) || (d.deviceUser && has(*d.deviceUser));
}

} // namespace

QList<qsizetype> visibleDeviceIndices(const QList<FleetDevice>& devices, const DeviceFilters& filters)
{
    // Trimmed once before the loop; a search of nothing but spaces therefore filters nothing.
    const QString needle = filters.search.trimmed();
    QList<qsizetype> kept;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const FleetDevice& d = devices[i];
        if (!passes(filters.filter, d))
            continue;
        if (!filters.clientFilter.isEmpty() && d.clientName != filters.clientFilter)
            continue;
        if (!passesState(filters.connectionState, d))
            continue;
        if (!needle.isEmpty() && !matchesSearch(needle, d))
            continue;
        // The position refers to the list passed in and loses its meaning once that list changes.
        kept.append(i);
    }
    return kept;
}

QList<FleetDevice> visibleDevices(const QList<FleetDevice>& devices, const DeviceFilters& filters)
{
    QList<FleetDevice> result;
    for (const qsizetype i : visibleDeviceIndices(devices, filters))
        result.append(devices[i]);
    return result;
}

QStringList clientNames(const QList<FleetDevice>& devices)
{
    QSet<QString> seen;
    QStringList names;
    // The set answers whether a name was seen without searching the list. The order of first
    // appearance does not matter, since the sort follows.
    for (const FleetDevice& d : devices) {
        if (!seen.contains(d.clientName)) {
            seen.insert(d.clientName);
            names.append(d.clientName);
        }
    }
    // Code-point order: UTF-16 order differs only where a surrogate pair meets
    // a unit above U+D7FF, so compare the decoded code points.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // For example, U+1F600 is stored as D83D DE00 and would sort before U+FF5E by UTF-16
        // units; decoded, 1F600 is greater than FF5E and comes after it. Capitals precede lower
        // case, so "Zeta" comes before "alpha".
        const QList<uint> left = a.toUcs4();
        const QList<uint> right = b.toUcs4();
        return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
    });
    return names;
}

QString fleetHeadline(const QList<FleetDevice>& devices)
{
    qint64 online = 0;
    qint64 attention = 0;
    // Adding a bool adds 0 or 1. An online device that needs attention counts in both figures, so
    // they need not add up to the total.
    for (const FleetDevice& d : devices) {
        online += d.online;
        attention += needsAttention(d);
    }
    // Plain markers format numbers without grouping, so 1234 reads "1234" here whatever the
    // locale.
    return QStringLiteral("%1 devices · %2 online · %3 need attention")
        .arg(qint64(devices.size()))
        .arg(online)
        .arg(attention);
}

// Takes the list already narrowed by the filters, so a hidden device is not offered for the batch.
QList<FleetDevice> batchUpdateCandidates(const QList<FleetDevice>& visible)
{
    QList<FleetDevice> eligible;
    for (const FleetDevice& d : visible)
        if (d.canRequestAgentUpdate())
            eligible.append(d);
    return eligible;
}

} // namespace ov
