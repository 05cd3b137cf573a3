/*
 * Converts a device identity and its stored form to and from JSON, with the same keys in both
 * directions so that what is written can be read back.
 */
#include "service/DeviceIdentity.h"

namespace ov {

DeviceIdentity DeviceIdentity::decodeJson(const json::Object& o)
{
    // The values are matched to the fields by position; `key` and `tenant` share a type, so
    // swapping them would still compile.
    return DeviceIdentity{o.get<Identifier>(u"id"), o.get<QString>(u"key"), o.get<QString>(u"tenant")};
}

void DeviceIdentity::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("id"), id).set(QStringLiteral("key"), key).set(QStringLiteral("tenant"), tenant);
}

StoredIdentity StoredIdentity::decodeJson(const json::Object& o)
{
    const QUrl endpoint(o.get<QString>(u"endpoint"), QUrl::StrictMode);
    if (!endpoint.isValid() || endpoint.isEmpty())
        o.fail(u"endpoint", QStringLiteral("Invalid URL string."));
    return StoredIdentity{o.get<DeviceIdentity>(u"device"), endpoint};
}

void StoredIdentity::encodeJson(json::Writer& w) const
{
    // The full encoding keeps the address in ASCII, which the strict parse in decodeJson()
    // accepts.
    w.set(QStringLiteral("device"), device).set(QStringLiteral("endpoint"), endpoint.toString(QUrl::FullyEncoded));
}

} // namespace ov
