#pragma once

// RSA key pairs made at test time, for data signed like the maker's: the
// public half as a TrustKey (XML RSA key value) and signatures with
// RSASSA-PKCS1-v1_5 over SHA-256.
//
//     const TestSigningKey& key = TestSigningKey::shared(2048);
//     const SignedEnvelope envelope = key.envelope(payload, "update-2026");
//     EXPECT_TRUE(envelope.verifiedPayload(key.trustKey("update-2026")));

#include "service/SignedEnvelope.h"
#include "service/TrustKey.h"

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace ov::test {

// The XML of an RSA public key from its big-endian modulus and exponent.
QString rsaKeyXml(const QByteArray& modulus, const QByteArray& exponent);

class TestSigningKey {
public:
    explicit TestSigningKey(unsigned bits);

    // One key per size for the whole test process: key generation is slow
    // under the sanitizers.
    static const TestSigningKey& shared(unsigned bits);

    const QByteArray& modulus() const { return modulus_; }
    const QByteArray& exponent() const { return exponent_; }

    TrustKey trustKey(const QString& keyId = QStringLiteral("update-2026")) const;
    QByteArray sign(const QByteArray& message) const;
    // A schema 1 envelope of `payload` signed by this key.
    SignedEnvelope envelope(const QByteArray& payload, const QString& keyId = QStringLiteral("update-2026")) const;
    // The library's own PKCS#1 RSAPublicKey DER of the public half.
    QByteArray pkcs1Der() const;

private:
    std::shared_ptr<EVP_PKEY> key_;
    QByteArray modulus_;
    QByteArray exponent_;
};

} // namespace ov::test
