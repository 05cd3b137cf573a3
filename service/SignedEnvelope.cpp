/*
 * Decodes, encodes and verifies an envelope of signed data. accept() decodes a document and hands
 * it to verifiedPayload(), which gives out the payload only after schema, key id, base64 and
 * signature have passed.
 */
#include "service/SignedEnvelope.h"

#include "platform/Text.h"

namespace ov {

SignedEnvelope SignedEnvelope::decodeJson(const json::Object& o)
{
    return SignedEnvelope{o.get<qint64>(u"schema"), o.get<QString>(u"keyId"), o.get<QString>(u"payload"),
                          o.get<QString>(u"signature")};
}

void SignedEnvelope::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("schema"), schema)
        .set(QStringLiteral("keyId"), keyId)
        .set(QStringLiteral("payload"), payload)
        .set(QStringLiteral("signature"), signature);
}

std::optional<QByteArray> SignedEnvelope::verifiedPayload(const TrustKey& key) const
{
    if (schema != 1)
        return std::nullopt;
    // The id in the envelope is only compared; the key that does the checking comes from the
    // caller.
    if (keyId != key.keyId)
        return std::nullopt;
    // Base64 is ASCII; anything else turns into bytes outside the alphabet.
    const auto bytes = text::decodeBase64Strict(payload.toUtf8());
    const auto signatureBytes = text::decodeBase64Strict(signature.toUtf8());
    if (!bytes || !signatureBytes)
        return std::nullopt;
    const RSAPublicKey publicKey = key.publicKey();
    // The signature covers the decoded bytes, not the base64 text. Those same bytes are returned,
    // so a caller has no need to decode `payload` again.
    if (!publicKey.verify(*bytes, *signatureBytes))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> SignedEnvelope::accept(const QByteArray& document, const TrustKey& key)
{
    return json::decodeBytes<SignedEnvelope>(document).verifiedPayload(key);
}

} // namespace ov
