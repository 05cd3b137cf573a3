/*
 * Works out the optional name for a workspace target and passes it, with the other arguments
 * unchanged, to the publish() overload that takes a name.
 */
#include "workspace/TargetInventory.h"

namespace ov::PortalInventory {

void publish(const QList<LocalReading>& readings, const ProbeTarget& target, const std::optional<FleetDevice>& managed,
             bool windows, const API& api, std::stop_token stop)
{
    std::optional<QString> name;
    if (const ProbeTarget::Remote* remote = target.remote())
        name = remote->host;
    else if (const ProbeTarget::Managed* device = target.managed())
        name = device->label;
    // The std::optional<QString> argument selects the other overload, so this is no recursion. For
    // a local target it is empty.
    publish(readings, name, managed, windows, api, std::move(stop));
}

} // namespace ov::PortalInventory
