#pragma once

#include "service/Json.h"

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace ov {

// An RSA public key ready to check signatures.
class RSAPublicKey {
public:
    // The PKCS#1 RSAPublicKey DER from which the key was made.
    const QByteArray& der() const { return der_; }

    // RSASSA-PKCS1-v1_5 with SHA-256 over `message` itself.
    bool verify(const QByteArray& message, const QByteArray& signature) const;

private:
    friend struct TrustKey;
    RSAPublicKey(QByteArray der, std::shared_ptr<EVP_PKEY> key) : der_(std::move(der)), key_(std::move(key)) {}
    QByteArray der_;
    std::shared_ptr<EVP_PKEY> key_;
};

// A named signing key whose public half is an XML RSA key value: base64
// `Modulus` and `Exponent` elements.
struct TrustKey {
    QString keyId;
    QString xml;

    static TrustKey decodeJson(const json::Object& o);

    // Fails with "Invalid RSA verification key." for a missing or malformed
    // element, and "Could not load the verification key." when the crypto
    // library refuses the key.
    RSAPublicKey publicKey() const;
};

} // namespace ov
