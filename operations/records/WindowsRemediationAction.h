#pragma once

#include "platform/Bundle.h"
#include "service/Json.h"

#include <QList>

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

    // The bundle's catalog ("Windows/RemediationCatalog.json") in file order,
    // as it stands: nothing sorted, merged or dropped. Throws OVError when the
    // bundle lacks it, PlatformError when it cannot be read, and
    // json::DecodingError when it is not an array of complete entries.
    static QList<WindowsRemediationAction> catalog(const Bundle& bundle = Bundle::main());

    static WindowsRemediationAction decodeJson(const json::Object& o);
    bool operator==(const WindowsRemediationAction&) const = default;
};

} // namespace ov
