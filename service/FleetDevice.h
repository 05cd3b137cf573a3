#pragma once

#include "service/Identifier.h"
#include "service/Json.h"
#include "service/Telemetry.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace ov {

// What an agent supports. The integers are capability levels: compared for
// equality, never ordered.
struct Capabilities {
    std::optional<bool> attendedSupport;
    std::optional<bool> unattendedSupport;
    std::optional<qint64> diagnostics;
    std::optional<qint64> systemUpdates;
    std::optional<qint64> supportProtocol;
    std::optional<qint64> remediation;

    static Capabilities decodeJson(const json::Object& o);
    bool operator==(const Capabilities&) const = default;
};

// State of the agent's own update.
struct FleetAgentUpdate {
    std::optional<QString> latestVersion;
    std::optional<bool> outdated;
    bool supported = false;
    QString state;
    std::optional<QString> targetVersion;

    // An update is under way: "queued", "checking", "downloading", "waiting"
    // or "installing", exactly.
    bool pending() const;

    static FleetAgentUpdate decodeJson(const json::Object& o);
    bool operator==(const FleetAgentUpdate&) const = default;
};

// A command waiting for the agent. `expires` is the service's own value;
// the console does not interpret it.
struct SummaryCommand {
    Identifier id;
    QString action;
    double expires = 0;

    static SummaryCommand decodeJson(const json::Object& o);
    bool operator==(const SummaryCommand&) const = default;
};

// Result of the last agent command: the device's last system summary.
struct SummaryResult {
    Identifier id;
    QString output;

    static SummaryResult decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const SummaryResult&) const = default;
};

// One enrolled device as the management service lists it.
struct FleetDevice {
    Identifier id;
    QString name;
    std::optional<QString> hostname;
    QString platform; // "win32", "darwin", or anything else passed through
    QString clientName;
    bool online = false;
    bool revoked = false;
    QString agentVersion;
    std::optional<Capabilities> capabilities;
    std::optional<Telemetry> telemetry;
    std::optional<SummaryResult> lastResult;
    std::optional<SummaryCommand> pending;
    std::optional<QString> deviceUser;
    std::optional<double> lastSeen; // milliseconds since 1970-01-01 00:00 UTC
    std::optional<QString> health;
    std::optional<qint64> alertCount;
    std::optional<bool> maintenance;
    std::optional<QString> pendingAction;
    std::optional<FleetAgentUpdate> agentUpdate;

    static inline const QString windowsPlatform = QStringLiteral("win32");
    static inline const QString macPlatform = QStringLiteral("darwin");

    // "Windows", "macOS", or `platform` itself.
    QString platformName() const;
    // "Revoked", "Online" or "Offline"; revocation wins over `online`.
    QString connectionState() const;
    // `lastSeen` as an abbreviated date and a short time, or "Never".
    QString lastSeenDisplay(const QLocale& locale = QLocale(),
                            const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    bool supportsUnattendedSupport() const;
    bool canRequestAgentUpdate() const;
    bool canRequestAgentRemediation() const;

    static FleetDevice decodeJson(const json::Object& o);
    bool operator==(const FleetDevice&) const = default;
};

} // namespace ov
