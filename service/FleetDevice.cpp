/*
 * Decodes the service's record of a device and derives from it what the console shows and which
 * actions it may offer. The nested records for capabilities, updates, commands and results are
 * decoded as part of FleetDevice. Optional fields stay absent when they are not reported, and the
 * checks that permit an action treat absence as a no.
 */
#include "service/FleetDevice.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace ov {

namespace {

// The locale's long date without the weekday and with abbreviated month
// names: "Jan 1, 1970", "1. Jan. 1970".
QString abbreviatedDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Four d's stand for the weekday name, so the day number, "d" or "dd", stays. "dddd, MMMM d,
    // yyyy" becomes "MMMM d, yyyy" here and "MMM d, yyyy" after the next replacement.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // A format that ends with the weekday keeps the space before it, which is cut here.
    return format.trimmed();
}

} // namespace

Capabilities Capabilities::decodeJson(const json::Object& o)
{
    Capabilities c;
    c.attendedSupport = o.optional<bool>(u"attendedSupport");
    c.unattendedSupport = o.optional<bool>(u"unattendedSupport");
    c.diagnostics = o.optional<qint64>(u"diagnostics");
    c.systemUpdates = o.optional<qint64>(u"systemUpdates");
    c.supportProtocol = o.optional<qint64>(u"supportProtocol");
    c.remediation = o.optional<qint64>(u"remediation");
    return c;
}

bool FleetAgentUpdate::pending() const
{
    // Any state outside these five, including one this code does not know, counts as not pending
    // and so does not block a new request in canRequestAgentUpdate().
    return state == u"queued" || state == u"checking" || state == u"downloading" || state == u"waiting"
        || state == u"installing";
}

FleetAgentUpdate FleetAgentUpdate::decodeJson(const json::Object& o)
{
    FleetAgentUpdate u;
    u.latestVersion = o.optional<QString>(u"latestVersion");
    u.outdated = o.optional<bool>(u"outdated");
    u.supported = o.get<bool>(u"supported");
    u.state = o.get<QString>(u"state");
    u.targetVersion = o.optional<QString>(u"targetVersion");
    return u;
}

SummaryCommand SummaryCommand::decodeJson(const json::Object& o)
{
    return SummaryCommand{o.get<Identifier>(u"id"), o.get<QString>(u"action"), o.get<double>(u"expires")};
}

SummaryResult SummaryResult::decodeJson(const json::Object& o)
{
    return SummaryResult{o.get<Identifier>(u"id"), o.get<QString>(u"output")};
}

void SummaryResult::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("id"), id).set(QStringLiteral("output"), output);
}

FleetDevice FleetDevice::decodeJson(const json::Object& o)
{
    // Designated initializers must follow the order in which the fields are declared.
    return FleetDevice{
        .id = o.get<Identifier>(u"id"),
        .name = o.get<QString>(u"name"),
        .hostname = o.optional<QString>(u"hostname"),
        .platform = o.get<QString>(u"platform"),
        .clientName = o.get<QString>(u"clientName"),
        .online = o.get<bool>(u"online"),
        .revoked = o.get<bool>(u"revoked"),
        .agentVersion = o.get<QString>(u"agentVersion"),
        .capabilities = o.optional<Capabilities>(u"capabilities"),
        .telemetry = o.optional<Telemetry>(u"telemetry"),
        .lastResult = o.optional<SummaryResult>(u"lastResult"),
        .pending = o.optional<SummaryCommand>(u"pending"),
        .deviceUser = o.optional<QString>(u"deviceUser"),
        .lastSeen = o.optional<double>(u"lastSeen"),
        .health = o.optional<QString>(u"health"),
        .alertCount = o.optional<qint64>(u"alertCount"),
        .maintenance = o.optional<bool>(u"maintenance"),
        .pendingAction = o.optional<QString>(u"pendingAction"),
        .agentUpdate = o.optional<FleetAgentUpdate>(u"agentUpdate"),
    };
}

QString FleetDevice::platformName() const
{
    if (platform == windowsPlatform)
        return QStringLiteral("Windows");
    if (platform == macPlatform)
        return QStringLiteral("macOS");
    // An unknown platform is shown by the word the service sent.
    return platform;
}

QString FleetDevice::connectionState() const
{
    // Revocation outranks the connection: a revoked device that is still online shows as
    // "Revoked".
    if (revoked)
        return QStringLiteral("Revoked");
    return online ? QStringLiteral("Online") : QStringLiteral("Offline");
}

QString FleetDevice::lastSeenDisplay(const QLocale& locale, const QTimeZone& zone) const
{
    // These checks must come before the cast to qint64 below, which is undefined for NaN, infinity
    // and values out of range.
    if (!lastSeen || !std::isfinite(*lastSeen) || *lastSeen <= 0)
        return QStringLiteral("Never");
    // Beyond the range QDateTime holds there is no instant to show.
    constexpr double maxMilliseconds = 8.0e15;
    if (*lastSeen > maxMilliseconds)
        return QStringLiteral("Never");
    // The value counts milliseconds since 1970 in UTC, and the zone decides the date shown:
    // 86400000 is midnight on Jan 2, 1970 in UTC, but 19:00 on Jan 1 five hours further west.
    const QDateTime seen = QDateTime::fromMSecsSinceEpoch(qint64(*lastSeen), QTimeZone::utc()).toTimeZone(zone);
    return locale.toString(seen.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ")
        + locale.toString(seen.time(), QLocale::ShortFormat);
}

bool FleetDevice::supportsUnattendedSupport() const
{
    if (platform != windowsPlatform && platform != macPlatform)
        return false;
    if (!online || revoked || !capabilities)
        return false;
    // Comparing an optional with a value is false when it is empty, so a capability that was not
    // reported refuses support. The protocol must match exactly: 3 fails as 1 does.
    return capabilities->attendedSupport == true && capabilities->supportProtocol == 2
        && capabilities->unattendedSupport == true;
}

bool FleetDevice::canRequestAgentUpdate() const
{
    // A device without update data, or with `outdated` absent, gets no request; an update already
    // under way blocks a second one.
    return online && !revoked && agentUpdate && agentUpdate->outdated == true && agentUpdate->supported
        && !agentUpdate->pending();
}

bool FleetDevice::canRequestAgentRemediation() const
{
    // Unlike unattended support, this is limited to Windows, and only the remediation value 1
    // qualifies.
    return platform == windowsPlatform && online && !revoked && capabilities && capabilities->remediation == 1;
}

} // namespace ov
