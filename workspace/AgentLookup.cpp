/*
 * Matches a host, or a selected enrollment id, against the operator's managed devices and words
 * the outcome as an evidence row. findAgent fetches the list, compares names in a normalised form,
 * tries a looser comparison for short hosts and then decides by the number of matches: one gives
 * the device, several an ambiguous answer, none a message. Revoked devices take no part in either
 * comparison.
 */
#include "workspace/AgentLookup.h"

#include "platform/Error.h"

#include <QList>

namespace ov {

namespace {

// Dots only come off the ends: "PC01." and "pc01" are one name.
QString nameKey(const QString& name)
{
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && name[start] == u'.')
        ++start;
    // For a name such as ".." the first loop already moves start to the end, so this one stops at
    // once and the key is empty.
    while (end > start && name[end - 1] == u'.')
        --end;
    return name.sliced(start, end - start).toLower();
}

// The first non-empty dot-separated label; none for a name of dots only.
std::optional<QString> firstLabel(const QString& hostname)
{
    for (const QString& label : hostname.split(u'.', Qt::SkipEmptyParts))
        return label.toLower();
    return std::nullopt;
}

AgentMatch unmatched(QString detail, bool ambiguous = false)
{
    return AgentMatch{std::nullopt, DetectionResult(DetectionState::notTested, std::move(detail)), ambiguous};
}

} // namespace

AgentMatch findAgent(const QString& host, const std::optional<Identifier>& selectedID, const std::optional<API>& api,
                     std::stop_token stop)
{
    if (!api)
        return unmatched(QStringLiteral("Sign in to Managed Devices to look for an enrolled agent."));
    QList<FleetDevice> devices;
    try {
        devices = api->json<QList<FleetDevice>>(stop, QStringLiteral("/v1/devices"));
    } catch (const Cancelled&) {
        // Passed on, so that a cancelled lookup is not reported as a failed one.
        throw;
    } catch (const Error& error) {
        return unmatched(QStringLiteral("Managed Devices lookup did not complete: ") + error.description());
    }

    const QString key = nameKey(host);
    QList<FleetDevice> matches;
    for (const FleetDevice& device : devices) {
        if (device.revoked)
            continue;
        // A selected id decides alone, whatever the names say. Otherwise the hostname is compared,
        // and the device name only where there is no hostname.
        const bool match = selectedID ? device.id == *selectedID
                                      : nameKey(device.hostname.value_or(device.name)) == key;
        if (match)
            matches.append(device);
    }
    // A host without inner dots may stand for a full name: "pc01" finds "PC01.example.com" here.
    // "pc01.other.com" never gets this far, since its domain has to agree.
    if (!selectedID && matches.isEmpty() && !key.contains(u'.')) {
        for (const FleetDevice& device : devices)
            if (!device.revoked && device.hostname && firstLabel(*device.hostname) == key)
                matches.append(device);
    }

    if (matches.size() > 1)
        return unmatched(QStringLiteral("More than one managed device matches. Select the intended device in Managed "
                                        "Devices or configure direct WinRM."),
                         true);
    if (matches.size() == 1) {
        const FleetDevice& device = matches.first();
        const QString word = device.online ? QStringLiteral("Online") : QStringLiteral("Offline");
        return AgentMatch{device,
                          DetectionResult(DetectionState::pass,
                                          word + QStringLiteral(" enrolled device · Agent ") + device.agentVersion
                                              + u'.',
                                          word),
                          false};
    }
    if (selectedID)
        return unmatched(
            QStringLiteral("The selected enrollment is unavailable. Refresh Managed Devices and select it again."));
    return unmatched(QStringLiteral("No matching enrollment in this operator’s Managed Devices scope."));
}

} // namespace ov
