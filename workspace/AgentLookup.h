#pragma once

#include "service/API.h"
#include "service/FleetDevice.h"
#include "service/Identifier.h"
#include "targets/Detection.h"

#include <QString>

#include <optional>
#include <stop_token>

namespace ov {

// The result of one look among the operator's managed devices.
struct AgentMatch {
    // The one matching enrolled device; absent when none or several matched,
    // or when no device list was obtained.
    std::optional<FleetDevice> device;
    // The agent row the lookup proposes.
    DetectionResult evidence;
    // More than one device matched.
    bool ambiguous = false;

    // Nothing was found: no device, and not because several matched.
    bool foundNone() const { return !device && !ambiguous; }
};

// Looks for the enrolled device of `host`, or of `selectedID` when one is
// selected, among the non-revoked devices of GET /v1/devices. Never throws
// but Cancelled: a missing API value or a failed request become evidence.
AgentMatch findAgent(const QString& host, const std::optional<Identifier>& selectedID, const std::optional<API>& api,
                     std::stop_token stop);

} // namespace ov
