#pragma once

#include "diagnostics/model/PortalInventory.h"
#include "targets/ProbeTarget.h"

namespace ov::PortalInventory {

// publish() for a workspace target: a remote target is named by its host
// (without any SSH account), a managed one by its label, This Mac by the
// computer's own name.
void publish(const QList<LocalReading>& readings, const ProbeTarget& target, const std::optional<FleetDevice>& managed,
             bool windows, const API& api, std::stop_token stop);

} // namespace ov::PortalInventory
