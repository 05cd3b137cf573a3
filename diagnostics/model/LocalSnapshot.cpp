/*
 * Creates, saves, restores and compares the record of one scan. A new snapshot gets a random id
 * and the current time, while a decoded one takes every member from the file. The UUID helpers fix
 * one written form, upper case without braces, and accept either case when reading.
 */
#include "diagnostics/model/LocalSnapshot.h"

#include "platform/HostInfo.h"
#include "platform/Text.h"

namespace ov {

LocalSnapshot::LocalSnapshot(QList<LocalReading> readings, std::optional<QString> host)
    : id(QUuid::createUuid()),
      host(host ? std::move(*host) : host::computerName()),
      collectedAt(QDateTime::currentDateTimeUtc()),
      readings(std::move(readings))
{
}

LocalSnapshot LocalSnapshot::decodeJson(const json::Object& o)
{
    LocalSnapshot snapshot;
    snapshot.schemaVersion = o.get<int>(u"schemaVersion");
    const QString idText = o.get<QString>(u"id");
    const auto id = parseUUIDText(idText);
    // fail() must not return, because the id is dereferenced right after it.
    if (!id)
        o.fail(u"id", QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    snapshot.id = *id;
    snapshot.host = o.get<QString>(u"host");
    snapshot.collectedAt = fromReferenceSeconds(o.get<double>(u"collectedAt"));
    snapshot.readings = o.get<QList<LocalReading>>(u"readings");
    return snapshot;
}

void LocalSnapshot::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("schemaVersion"), schemaVersion)
        .set(QStringLiteral("id"), canonicalUUIDText(id))
        .set(QStringLiteral("host"), host)
        .set(QStringLiteral("collectedAt"), referenceSeconds(collectedAt))
        .set(QStringLiteral("readings"), readings);
}

bool LocalSnapshot::operator==(const LocalSnapshot& other) const
{
    return schemaVersion == other.schemaVersion && id == other.id && text::canonicallyEqual(host, other.host)
        && collectedAt == other.collectedAt && readings == other.readings;
}

QString canonicalUUIDText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUUIDText(QStringView text)
{
    // The shape is checked first because QUuid::fromString signals bad text only by a null UUID.
    // The braced form has 38 characters and is refused here.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The groups of 8-4-4-4-12 put the hyphens at 8, 8+1+4 = 13, 18 and 23.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace ov
