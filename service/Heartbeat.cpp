#include "service/Heartbeat.h"

namespace ov {

ScanOffer ScanOffer::decodeJson(const json::Object& o)
{
    return ScanOffer{o.get<Identifier>(u"id"), o.get<QString>(u"section"), o.get<double>(u"expires"),
                     o.get<bool>(u"elevated")};
}

Heartbeat::AgentUpdate Heartbeat::AgentUpdate::decodeJson(const json::Object& o)
{
    return AgentUpdate{o.get<Identifier>(u"id"), o.optional<QString>(u"targetVersion")};
}

Heartbeat Heartbeat::decodeJson(const json::Object& o)
{
    return Heartbeat{o.optional<AgentUpdate>(u"agentUpdate"), o.optional<SummaryCommand>(u"command"),
                     o.optional<ScanOffer>(u"diagnostic"), o.optional<SessionState>(u"support"),
                     o.optional<QString>(u"observedIp")};
}

} // namespace ov
