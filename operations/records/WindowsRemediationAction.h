#pragma once

#include "service/Json.h"

#include <QString>

namespace ov {

// One entry of the bundled catalog of Windows remediation actions. Its
// identity is `id`. Only decoded, never encoded.
struct WindowsRemediationAction {
    QString id;
    QString name;
    QString category;
    QString risk;
    QString reboot;
    QString description;

    // The actions that run only after a preview found eligible items.
    bool requiresEligibleItems() const;
    // The actions an enrolled Windows agent can run.
    bool supportsAgentExecution() const;

    static WindowsRemediationAction decodeJson(const json::Object& o);
    bool operator==(const WindowsRemediationAction&) const = default;
};

} // namespace ov
