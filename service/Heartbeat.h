#pragma once

#include "service/FleetDevice.h"
#include "service/Identifier.h"
#include "service/Json.h"
#include "service/SessionState.h"

#include <QString>

#include <optional>

namespace ov {

// A diagnostic collection the service offers an agent. `expires` is the
// service's own value.
struct ScanOffer {
    Identifier id;
    QString section;
    double expires = 0;
    bool elevated = false;

    static ScanOffer decodeJson(const json::Object& o);
    bool operator==(const ScanOffer&) const = default;
};

// The service's reply to an agent's heartbeat; every part is optional.
struct Heartbeat {
    // An agent update the service asks for.
    struct AgentUpdate {
        Identifier id;
        std::optional<QString> targetVersion;

        static AgentUpdate decodeJson(const json::Object& o);
        bool operator==(const AgentUpdate&) const = default;
    };

    std::optional<AgentUpdate> agentUpdate;
    std::optional<SummaryCommand> command;
    std::optional<ScanOffer> diagnostic;
    std::optional<SessionState> support;
    std::optional<QString> observedIp;

    static Heartbeat decodeJson(const json::Object& o);
};

} // namespace ov
