/*
 * Reads one client organisation from JSON, filling the fields by position.
 */
#include "service/FleetClient.h"

namespace ov {

FleetClient FleetClient::decodeJson(const json::Object& o)
{
    return FleetClient{o.get<Identifier>(u"id"), o.get<QString>(u"name"), o.get<QString>(u"type")};
}

} // namespace ov
