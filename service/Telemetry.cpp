/*
 * Converts device readings from and to JSON, disks through their own pair of functions. The key
 * names are spelled out in both directions, so renaming one means changing decodeJson and
 * encodeJson together.
 */
#include "service/Telemetry.h"

namespace ov {

Telemetry::Disk Telemetry::Disk::decodeJson(const json::Object& o)
{
    // Total comes before free, as declared; both are qint64, so the compiler would not notice a
    // swap.
    return Disk{o.get<QString>(u"name"), o.get<qint64>(u"total"), o.get<qint64>(u"free")};
}

void Telemetry::Disk::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("name"), name).set(QStringLiteral("total"), total).set(QStringLiteral("free"), free);
}

Telemetry Telemetry::decodeJson(const json::Object& o)
{
    Telemetry t;
    t.uptime = o.get<double>(u"uptime");
    t.freeMemory = o.get<quint64>(u"freeMemory");
    t.totalMemory = o.get<quint64>(u"totalMemory");
    t.cpuPercent = o.optional<double>(u"cpuPercent");
    t.disks = o.optional<QList<Disk>>(u"disks");
    return t;
}

void Telemetry::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("uptime"), uptime)
        .set(QStringLiteral("freeMemory"), freeMemory)
        .set(QStringLiteral("totalMemory"), totalMemory)
        .set(QStringLiteral("cpuPercent"), cpuPercent)
        .set(QStringLiteral("disks"), disks);
}

} // namespace ov
