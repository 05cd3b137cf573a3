/*
 * Fills task entries and snapshots from JSON objects, key by key; the keys read with optional go
 * to fields that can stay empty.
 */
#include "operations/records/ScheduledTaskSnapshot.h"

namespace ov {

ScheduledTaskEntry ScheduledTaskEntry::decodeJson(const json::Object& o)
{
    ScheduledTaskEntry e;
    e.id = o.get<QString>(u"id");
    e.name = o.get<QString>(u"name");
    e.state = o.get<QString>(u"state");
    e.lastRun = o.optional<QString>(u"lastRun");
    e.nextRun = o.optional<QString>(u"nextRun");
    e.result = o.optional<QString>(u"result");
    e.approved = o.get<bool>(u"approved");
    // Hour and minute are read independently, so code that uses them must expect one without the
    // other.
    e.hour = o.optional<qint64>(u"hour");
    e.minute = o.optional<qint64>(u"minute");
    return e;
}

ScheduledTaskSnapshot ScheduledTaskSnapshot::decodeJson(const json::Object& o)
{
    ScheduledTaskSnapshot s;
    s.tasks = o.get<QList<ScheduledTaskEntry>>(u"tasks");
    s.message = o.optional<QString>(u"message");
    s.reserved = o.get<bool>(u"reserved");
    return s;
}

} // namespace ov
