#pragma once

#include "service/Identifier.h"
#include "service/Json.h"

#include <QString>

namespace ov {

// One client organisation as the service lists it; its identity is `id`.
struct FleetClient {
    Identifier id;
    QString name;
    // The client's type word, carried and shown as the service sends it.
    QString type;

    static FleetClient decodeJson(const json::Object& o);
    bool operator==(const FleetClient&) const = default;
};

} // namespace ov
