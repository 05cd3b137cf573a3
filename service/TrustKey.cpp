/*
 * Turns an XML RSA key into an OpenSSL key and checks signatures with it. publicKey cuts the
 * base64 modulus and exponent out of the text, bounds their sizes, writes them as PKCS#1 DER and
 * has OpenSSL decode that DER. The bytes and the decoded key then travel together in an
 * RSAPublicKey. The parsing side throws on bad input, while verify reports a failure as false.
 */
#include "service/TrustKey.h"

#include "platform/Text.h"
#include "service/OVError.h"

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace ov {

namespace {

OVError invalidKey()
{
    return OVError::invalid(QStringLiteral("Invalid RSA verification key."));
}

// The base64 text strictly between <tag> and the next </tag>, taken as it
// stands: no trimming, no XML parsing, no entity decoding.
QByteArray elementBytes(const QString& xml, const QString& tag)
{
    const QString open = u'<' + tag + u'>';
    const QString close = QStringLiteral("</") + tag + u'>';
    const qsizetype start = xml.indexOf(open);
    if (start < 0)
        throw invalidKey();
    const qsizetype from = start + open.size();
    const qsizetype end = xml.indexOf(close, from);
    if (end < 0)
        throw invalidKey();
    // Anything outside ASCII becomes bytes outside the alphabet and is refused.
    const auto decoded = text::decodeBase64Strict(xml.mid(from, end - from).toUtf8());
    if (!decoded)
        throw invalidKey();
    return *decoded;
}

void appendLength(QByteArray& out, qsizetype length)
{
    if (length < 128) {
        out.append(char(length));
        return;
    }
    // From 128 on, DER uses the long form: one byte of 0x80 plus the count of length bytes, then
    // the length in big-endian order. 270 is 0x010E, so the output is 82 01 0E.
    QByteArray bytes;
    for (qsizetype n = length; n > 0; n >>= 8)
        bytes.prepend(char(n & 0xff));
    out.append(char(0x80 | bytes.size()));
    out.append(bytes);
}

QByteArray derElement(char tag, const QByteArray& contents)
{
    QByteArray out(1, tag);
    appendLength(out, contents.size());
    out.append(contents);
    return out;
}

QByteArray derInteger(const QByteArray& bigEndian)
{
    qsizetype skip = 0;
    while (skip < bigEndian.size() && bigEndian[skip] == '\0')
        ++skip;
    QByteArray value = bigEndian.mid(skip);
    // DER integers are signed and minimal, so leading zeros go, but a set top bit needs one zero
    // in front or the value would read as negative. A 256-byte modulus starting with 0xC1 becomes
    // 257 bytes under the header 02 82 01 01.
    if (value.isEmpty() || static_cast<unsigned char>(value[0]) >= 0x80)
        value.prepend('\0');
    return derElement(0x02, value);
}

std::shared_ptr<EVP_PKEY> loadPKCS1(const QByteArray& der)
{
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* ctx = OSSL_DECODER_CTX_new_for_pkey(&key, "DER", "type-specific", "RSA",
                                                          EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
    if (!ctx)
        return nullptr;
    auto data = reinterpret_cast<const unsigned char*>(der.constData());
    size_t length = size_t(der.size());
    // The decoder lowers length to the bytes it left unread, so a key followed by extra data is
    // refused.
    const bool ok = OSSL_DECODER_from_data(ctx, &data, &length) == 1 && length == 0;
    OSSL_DECODER_CTX_free(ctx);
    if (!ok) {
        // A key can exist here when only the leftover bytes failed the test; EVP_PKEY_free accepts
        // null otherwise.
        EVP_PKEY_free(key);
        ERR_clear_error();
        return nullptr;
    }
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

} // namespace

TrustKey TrustKey::decodeJson(const json::Object& o)
{
    return TrustKey{o.get<QString>(u"keyId"), o.get<QString>(u"xml")};
}

RSAPublicKey TrustKey::publicKey() const
{
    const QByteArray modulus = elementBytes(xml, QStringLiteral("Modulus"));
    // Counted in decoded bytes: 256 is the size of a 2048-bit modulus, 512 that of a 4096-bit one.
    if (modulus.size() < 256 || modulus.size() > 512)
        throw invalidKey();
    const QByteArray exponent = elementBytes(xml, QStringLiteral("Exponent"));
    if (exponent.size() < 1 || exponent.size() > 8)
        throw invalidKey();

    const QByteArray der = derElement(0x30, derInteger(modulus) + derInteger(exponent));
    auto key = loadPKCS1(der);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        throw OVError::invalid(QStringLiteral("Could not load the verification key."));
    return RSAPublicKey(der, std::move(key));
}

bool RSAPublicKey::verify(const QByteArray& message, const QByteArray& signature) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx)
        return false;
    // Belongs to ctx once set and is freed with it.
    EVP_PKEY_CTX* keyContext = nullptr;
    bool ok = EVP_DigestVerifyInit_ex(ctx, &keyContext, "SHA256", nullptr, nullptr, key_.get(), nullptr) == 1
        && EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1;
    ok = ok
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    // A refused signature leaves entries that would confuse the next TLS user.
    if (!ok)
        ERR_clear_error();
    return ok;
}

} // namespace ov
