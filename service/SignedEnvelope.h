#pragma once

#include "service/Json.h"
#include "service/TrustKey.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ov {

// Signed data: the signed bytes as standard base64 beside their RSA signature
// (PKCS#1 v1.5, SHA-256) and the id of the key that made it.
struct SignedEnvelope {
    qint64 schema = 1;
    QString keyId;
    QString payload;
    QString signature;

    static SignedEnvelope decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;

    // The verified payload bytes, or nullopt when the envelope is rejected
    // (another schema, another key id, bad base64, a signature that does not
    // hold); the caller reports a rejection in its own words. A key that
    // cannot be built throws its OVError.
    [[nodiscard]] std::optional<QByteArray> verifiedPayload(const TrustKey& key) const;

    // Decodes the envelope from `document` (a decoding failure is thrown) and
    // verifies it as above.
    [[nodiscard]] static std::optional<QByteArray> accept(const QByteArray& document, const TrustKey& key);
};

} // namespace ov
