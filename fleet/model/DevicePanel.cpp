/*
 * Builds everything the panel shows for one device as a plain value, from the device, the operator
 * and the locale. Nothing is kept between calls, so a changed device or account needs a new call
 * to make. Shared helpers supply several texts, which keeps their wording equal to the table's.
 * Optional sections stay unset when the device lacks the data behind them.
 */
#include "fleet/model/DevicePanel.h"

#include "collect/mac/SystemInformation.h"
#include "fleet/model/DeviceColumns.h"
#include "platform/Formatters.h"

namespace ov {

QString capitalisedWords(const QString& text)
{
    // Lowering everything first removes capitals inside words, so "IN progress" becomes "In
    // Progress". Only white space starts a new word: "in-progress" becomes "In-progress".
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

DevicePanel DevicePanel::make(const FleetDevice& d, const Operator& account, const QLocale& locale)
{
    DevicePanel p;
    p.title = d.name;
    p.line = d.clientName + QStringLiteral(" · ") + d.platformName() + QStringLiteral(" · Agent ") + d.agentVersion;
    p.state = d.connectionState();
    p.online = d.online;

    // Diagnostics and support need a device that is online and not revoked. A probe target only
    // has to be not revoked, so an offline device can still be chosen.
    const bool reachable = d.online && !d.revoked;
    p.useAsProbeTarget = {true, !d.revoked};
    // In these pairs the first flag decides whether the action is shown, here by the operator's
    // rights, and the second whether it is enabled, by the device's condition.
    p.runDiagnostics = {account.canRunDiagnostics(), reachable};
    p.requestSupport = {account.canSupport(), reachable && d.capabilities && d.capabilities->attendedSupport == true};
    // Showing this action also depends on the agent supporting update requests, not on the
    // operator's rights alone.
    p.requestAgentUpdate = {account.canManage() && d.agentUpdate && d.agentUpdate->supported,
                            d.canRequestAgentUpdate()};

    p.details = {
        {QStringLiteral("User"), textOrAbsent(d.deviceUser)},
        {QStringLiteral("Health"), textOrAbsent(d.health)},
        {QStringLiteral("Alerts"), countText(d.alertCount, locale)},
        {QStringLiteral("Pending"), pendingText(d)},
        {QStringLiteral("Last seen"), d.lastSeenDisplay(locale)},
    };

    if (d.agentUpdate && d.agentUpdate->latestVersion) {
        const FleetAgentUpdate& u = *d.agentUpdate;
        // The state is compared exactly with "none"; any other state is shown in capitalised words
        // in place of the release number.
        const QString value = u.state == u"none" ? QStringLiteral("Available release ") + *u.latestVersion
                                                  : capitalisedWords(u.state);
        p.agentUpdate = Row{QStringLiteral("Agent Update"), value};
        // These are the conditions of the orange badge in the table, but the enclosing test also
        // asks for a known latest version. A device can therefore carry the badge without this
        // notice.
        if (u.outdated == true && !u.pending() && !d.revoked) {
            UpdateNotice notice{QStringLiteral("Updated agent available · ") + *u.latestVersion, std::nullopt};
            if (!u.supported) {
                notice.caption = d.platform == FleetDevice::macPlatform
                    ? QStringLiteral("Install the current signed package on this Mac once to enable update requests.")
                    : QStringLiteral(
                          "This version requires the signed Windows installer or the agent’s automatic update.");
            }
            p.updateNotice = notice;
        }
    }

    if (d.telemetry) {
        const Telemetry& t = *d.telemetry;
        // With telemetry present the list holds at least the uptime and free memory rows. A
        // missing CPU value drops its row instead of showing a dash; 12.34 reads "12.3%" in an
        // English locale.
        QList<Row> rows{{QStringLiteral("Uptime at last contact"), SystemInformation::uptimeDisplay(t.uptime)}};
        if (t.cpuPercent)
            rows.append({QStringLiteral("CPU"), locale.toString(*t.cpuPercent, 'f', 1) + QStringLiteral("%")});
        rows.append({QStringLiteral("Memory free"), memoryText(t.freeMemory, locale)});
        if (t.disks) {
            for (const Telemetry::Disk& disk : *t.disks) {
                // Disk sizes arrive here as signed values, so they skip the cap that memoryText
                // applies.
                const auto bytes = [&](qint64 n) {
                    return format::byteCount(n, format::ByteCountStyle::memory, locale);
                };
                rows.append({QStringLiteral("Disk ") + disk.name,
                             bytes(disk.free) + QStringLiteral(" free of ") + bytes(disk.total)});
            }
        }
        p.telemetry = rows;
    }

    if (d.lastResult)
        p.lastSummary = d.lastResult->output;
    return p;
}

} // namespace ov
