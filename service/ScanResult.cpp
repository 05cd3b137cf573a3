#include "service/ScanResult.h"

#include "platform/Text.h"
#include "service/Encoding.h"
#include "service/OVError.h"

namespace ov {

namespace {

[[noreturn]] void integrityFailure()
{
    throw OVError::invalid(QStringLiteral("Diagnostic result integrity check failed."));
}

} // namespace

QByteArray ScanResult::verifiedBytes() const
{
    if (!payload)
        integrityFailure();
    // Size first, so an oversized text is never decoded. Every UTF-16 unit
    // takes at least one UTF-8 byte, so the cheap test comes before the exact one.
    if (payload->size() > maxPayloadCharacters)
        integrityFailure();
    const QByteArray text = payload->toUtf8();
    if (text.size() > maxPayloadCharacters)
        integrityFailure();
    const std::optional<QByteArray> data = text::decodeBase64Strict(text);
    if (!data)
        integrityFailure();
    if (data->size() > maxBytes)
        integrityFailure();
    if (!bytes || *bytes != data->size())
        integrityFailure();
    if (!sha256 || *sha256 != hexDigest(*data))
        integrityFailure();
    return *data;
}

ScanResult ScanResult::decodeJson(const json::Object& o)
{
    return ScanResult{
        .id = o.get<Identifier>(u"id"),
        .state = o.get<QString>(u"state"),
        .progress = o.get<qint64>(u"progress"),
        .error = o.get<QString>(u"error"),
        .payload = o.optional<QString>(u"payload"),
        .sha256 = o.optional<QString>(u"sha256"),
        .bytes = o.optional<qint64>(u"bytes"),
    };
}

} // namespace ov
