/*
 * Turns a FleetDevice into the strings the device table shows. A static table gives the titles and
 * widths, while cellText picks the text for a device and column and passes missing values through
 * small helpers that put a dash in their place. The helpers keep no state, and the device panel
 * uses some of them too, so a change of wording here reaches both views. The badge and help text
 * are separate lookups that return nothing when there is nothing to add.
 */
#include "fleet/model/DeviceColumns.h"

#include "platform/Formatters.h"

namespace ov {

const std::array<DeviceColumnInfo, deviceColumnCount>& deviceColumns()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The rows follow the enum's order, so the row at index n describes the enumerator with
    // value n. A row left out would still compile and leave an entry with an empty title and zero
    // widths at the end.
    static const std::array<DeviceColumnInfo, deviceColumnCount> columns{{
        {DeviceColumn::device, QStringLiteral("Device"), 105, 160},
        {DeviceColumn::status, QStringLiteral("Status"), 62, 75},
        {DeviceColumn::agentVersion, QStringLiteral("Agent Version"), 186, 204},
        {DeviceColumn::lastSeen, QStringLiteral("Last Seen (Local)"), 143, 166},
        {DeviceColumn::client, QStringLiteral("Client"), 75, 125},
        {DeviceColumn::platform, QStringLiteral("Platform"), 70, 85},
        {DeviceColumn::deviceUser, QStringLiteral("Device User"), 90, 105},
        {DeviceColumn::health, QStringLiteral("Health"), 73, 90},
        {DeviceColumn::alerts, QStringLiteral("Alerts"), 48, 60},
        {DeviceColumn::pendingAction, QStringLiteral("Pending Action"), 104, 134},
        {DeviceColumn::memory, QStringLiteral("Free / Total Memory"), 122, 142},
        {DeviceColumn::support, QStringLiteral("Support"), 85, 105},
    }};
    return columns;
}

QString textOrAbsent(const std::optional<QString>& text)
{
    // Only a missing text becomes the dash; a text that is present but empty is returned empty.
    return text ? *text : absentValue;
}

QString countText(const std::optional<qint64>& count, const QLocale& locale)
{
    // Zero is a present count and reads "0", not the dash. In an English locale 1234 reads
    // "1,234".
    return count ? locale.toString(*count) : absentValue;
}

QString memoryText(quint64 bytes, const QLocale& locale)
{
    // The cap comes before formatting because byteCount works on signed values; a count above
    // 9223372036854775807 could otherwise turn negative.
    return format::byteCount(format::cappedToInt64(bytes), format::ByteCountStyle::memory, locale);
}

QString pendingText(const FleetDevice& device)
{
    // An update under way hides whatever pendingAction holds. Otherwise that text is passed on as
    // it is, so "None" is shown as "None".
    if (device.agentUpdate && device.agentUpdate->pending())
        return QStringLiteral("Agent update");
    return textOrAbsent(device.pendingAction);
}

std::optional<AgentVersionBadge> agentVersionBadge(const FleetDevice& device)
{
    if (!device.agentUpdate)
        return std::nullopt;
    // Tested before the outdated case, so a device that is outdated and already has a request
    // reads "Update requested". Being revoked suppresses the orange badge but not this one.
    if (device.agentUpdate->pending())
        return AgentVersionBadge{QStringLiteral("Update requested"), AgentVersionBadge::Tone::secondary};
    if (device.agentUpdate->outdated == true && !device.revoked)
        return AgentVersionBadge{QStringLiteral("Updated agent available"), AgentVersionBadge::Tone::orange};
    return std::nullopt;
}

QString cellText(const FleetDevice& d, DeviceColumn column, const QLocale& locale)
{
    // Without a default case, compilers can warn when a new column has no branch. The empty string
    // at the end serves values outside the enum.
    switch (column) {
    case DeviceColumn::device:
        return d.name;
    case DeviceColumn::status:
        return d.connectionState();
    case DeviceColumn::agentVersion:
        return d.agentVersion;
    case DeviceColumn::lastSeen:
        return d.lastSeenDisplay(locale);
    case DeviceColumn::client:
        return d.clientName;
    case DeviceColumn::platform:
        return d.platformName();
    case DeviceColumn::deviceUser:
        return textOrAbsent(d.deviceUser);
    case DeviceColumn::health:
        return textOrAbsent(d.health);
    case DeviceColumn::alerts:
        return countText(d.alertCount, locale);
    case DeviceColumn::pendingAction:
        return pendingText(d);
    case DeviceColumn::memory:
        // Missing telemetry gives a single dash for the whole cell, not one on either side of the
        // slash.
        if (!d.telemetry)
            return absentValue;
        return memoryText(d.telemetry->freeMemory, locale) + QStringLiteral(" / ")
            + memoryText(d.telemetry->totalMemory, locale);
    case DeviceColumn::support:
        // Being revoked outranks the capabilities. Unattended support is then tested before
        // attended, so a device with both reads "Pre-authorised".
        if (d.revoked || !d.capabilities)
            return absentValue;
        if (d.capabilities->unattendedSupport == true)
            return QStringLiteral("Pre-authorised");
        if (d.capabilities->attendedSupport == true)
            return QStringLiteral("Attended");
        return absentValue;
    }
    return {};
}

std::optional<QString> cellHelp(const FleetDevice& d, DeviceColumn column, const QLocale& locale)
{
    switch (column) {
    case DeviceColumn::agentVersion:
        return QStringLiteral("Published agent version ")
            + (d.agentUpdate && d.agentUpdate->latestVersion ? *d.agentUpdate->latestVersion : d.agentVersion);
    case DeviceColumn::lastSeen:
        return d.lastSeenDisplay(locale);
    // A column without its own case has no help, and because of this default compilers stay silent
    // about a new one.
    default:
        return std::nullopt;
    }
}

} // namespace ov
