/*
 * Makes RSA key pairs for tests and signs with them, so that code which verifies signatures can be
 * given real ones. The constructor generates the pair and extracts modulus and exponent once;
 * trustKey() puts those two into XML, while sign() uses the private half and envelope() wraps its
 * result. OpenSSL failures that are checked here surface as std::runtime_error.
 */
#include "fakes/TestSigningKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace ov::test {

namespace {

QByteArray bigNumber(const EVP_PKEY* key, const char* name)
{
    // Starting from null makes OpenSSL allocate the number, which this function then has to free.
    // BN_num_bytes counts no leading zeros, so an exponent of 65537 becomes the three bytes 01 00
    // 01, "AQAB" in Base64.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        throw std::runtime_error("no RSA parameter");
    QByteArray out(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
}

} // namespace

QString rsaKeyXml(const QByteArray& modulus, const QByteArray& exponent)
{
    return QStringLiteral("<RSAKeyValue><Modulus>%1</Modulus><Exponent>%2</Exponent></RSAKeyValue>")
        .arg(QString::fromLatin1(modulus.toBase64()), QString::fromLatin1(exponent.toBase64()));
}

TestSigningKey::TestSigningKey(unsigned bits) : key_(EVP_RSA_gen(bits), EVP_PKEY_free)
{
    if (!key_)
        throw std::runtime_error("RSA key generation failed");
    modulus_ = bigNumber(key_.get(), OSSL_PKEY_PARAM_RSA_N);
    exponent_ = bigNumber(key_.get(), OSSL_PKEY_PARAM_RSA_E);
}

const TestSigningKey& TestSigningKey::shared(unsigned bits)
{
    static std::mutex mutex;
    static std::map<unsigned, std::unique_ptr<TestSigningKey>> keys;
    const std::lock_guard lock(mutex);
    // operator[] inserts an empty slot for a new size. If generation throws, the slot stays empty
    // and the next call tries again. The lock is held meanwhile, so two threads cannot make the
    // same key twice.
    auto& slot = keys[bits];
    if (!slot)
        slot = std::make_unique<TestSigningKey>(bits);
    return *slot;
}

TrustKey TestSigningKey::trustKey(const QString& keyId) const
{
    return TrustKey{keyId, rsaKeyXml(modulus_, exponent_)};
}

QByteArray TestSigningKey::sign(const QByteArray& message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* pctx = nullptr;
    size_t length = 0;
    if (EVP_DigestSignInit_ex(ctx.get(), &pctx, "SHA256", nullptr, nullptr, key_.get(), nullptr) != 1
        || EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &length, nullptr, 0) != 1)
        throw std::runtime_error("sign setup failed");
    // The call without a buffer gave the largest possible size, 256 bytes for a 2048-bit key; the
    // next one writes the signature and sets its real length.
    QByteArray signature(qsizetype(length), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
        != 1)
        throw std::runtime_error("sign failed");
    signature.resize(qsizetype(length));
    return signature;
}

SignedEnvelope TestSigningKey::envelope(const QByteArray& payload, const QString& keyId) const
{
    // The signature covers the raw payload bytes, not their Base64 text.
    return SignedEnvelope{1, keyId, QString::fromLatin1(payload.toBase64()),
                          QString::fromLatin1(sign(payload).toBase64())};
}

QByteArray TestSigningKey::pkcs1Der() const
{
    unsigned char* data = nullptr;
    size_t length = 0;
    OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(key_.get(), EVP_PKEY_PUBLIC_KEY, "DER", "type-specific",
                                                          nullptr);
    const bool ok = ctx && OSSL_ENCODER_to_data(ctx, &data, &length) == 1;
    OSSL_ENCODER_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("encode failed");
    // The encoder allocated the buffer, so its bytes are copied before OPENSSL_free.
    QByteArray out(reinterpret_cast<const char*>(data), qsizetype(length));
    OPENSSL_free(data);
    return out;
}

} // namespace ov::test
