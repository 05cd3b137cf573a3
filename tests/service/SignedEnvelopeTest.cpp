/*
 * Checks that a signed envelope gives up its payload only for the matching key id, schema, strict
 * base64 and RSA signature, and that TrustKey turns its XML text into the right public key.
 * Envelopes are signed by test keys, altered in one respect and verified against the trust key.
 * Two outcomes must stay apart: a refused envelope yields an empty result, while an unusable trust
 * key or an undecodable document throws. The TrustKey tests compare the DER output with the
 * encoding the test key supplies, then go through malformed and degenerate keys.
 */
#include "service/OVError.h"
#include "service/SignedEnvelope.h"
#include "service/TrustKey.h"

#include "fakes/TestSigningKey.h"
#include "support/TestSupport.h"


#include <gtest/gtest.h>

#include <memory>

using namespace ov;

namespace {

using test::rsaKeyXml;
using TestKey = test::TestSigningKey;

const TestKey& testKey(unsigned bits)
{
    return TestKey::shared(bits);
}

QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

const QByteArray kPayload = R"({"releases":[{"sequence":42,"version":"2.1.0"}]})";

// The default key id is the one key.trustKey() carries, so a test that does not pass an id gets
// past the id check and reaches the later ones.
SignedEnvelope envelopeFor(const TestKey& key, const QByteArray& payload = kPayload,
                           const QString& keyId = QStringLiteral("update-2026"))
{
    return key.envelope(payload, keyId);
}

// Returns a placeholder when the key builds, so a case that wrongly succeeds shows up as a plain
// text mismatch.
QString keyFailure(const TrustKey& key)
{
    try {
        key.publicKey();
    } catch (const OVError& e) {
        return e.description();
    }
    return QStringLiteral("(no failure)");
}

const QString kInvalidKey = QStringLiteral("Invalid RSA verification key.");

} // namespace

TEST(SignedEnvelopeTest, ValidEnvelopePassesFor2048And4096BitKeys)
{
    for (unsigned bits : {2048u, 4096u}) {
        const TestKey& key = testKey(bits);
        const SignedEnvelope envelope = envelopeFor(key);
        // The envelope goes through JSON text and back, so accept() is tested on both the decoding
        // and the verification.
        const QByteArray document = json::write(json::encode(envelope));
        const auto verified = SignedEnvelope::accept(document, key.trustKey());
        ASSERT_TRUE(verified) << bits;
        EXPECT_EQ(*verified, kPayload);
    }
}

TEST(SignedEnvelopeTest, OneChangedByteOfPayloadOrSignatureFails)
{
    const TestKey& key = testKey(2048);
    const TrustKey trust = key.trustKey();
    const SignedEnvelope good = envelopeFor(key);
    const QByteArray signature = key.sign(kPayload);
    // The first, middle and last bytes are tried, to show that the signature covers the payload
    // from end to end. XOR with a non-zero mask is certain to change the byte.
    for (qsizetype at : {qsizetype(0), kPayload.size() / 2, kPayload.size() - 1}) {
        QByteArray payload = kPayload;
        payload[at] = char(payload[at] ^ 0x01);
        SignedEnvelope changed = good;
        changed.payload = b64(payload);
        EXPECT_FALSE(changed.verifiedPayload(trust)) << "payload byte " << at;
    }
    for (qsizetype at : {qsizetype(0), signature.size() / 2, signature.size() - 1}) {
        QByteArray bytes = signature;
        bytes[at] = char(bytes[at] ^ 0x80);
        SignedEnvelope changed = good;
        changed.signature = b64(bytes);
        EXPECT_FALSE(changed.verifiedPayload(trust)) << "signature byte " << at;
    }
    // One byte short of the 256 that a 2048-bit key produces.
    SignedEnvelope truncated = good;
    truncated.signature = b64(signature.left(signature.size() - 1));
    EXPECT_FALSE(truncated.verifiedPayload(trust));
    // The untouched envelope still passes, so the refusals above come from the changes and not
    // from the setup.
    EXPECT_TRUE(good.verifiedPayload(trust));
}

TEST(SignedEnvelopeTest, SignatureOfAnotherKeyFails)
{
    // Both sides use the same key id, so the refusal has to come from the signature itself.
    const SignedEnvelope envelope = envelopeFor(testKey(4096));
    EXPECT_FALSE(envelope.verifiedPayload(testKey(2048).trustKey()));
}

TEST(SignedEnvelopeTest, UnknownOrCaseChangedKeyIdIsRejected)
{
    const TestKey& key = testKey(2048);
    // Payload and signing key are right here and the id alone differs. It is compared exactly:
    // case is not folded and the trailing blank is not trimmed.
    for (const char* id : {"update-2025", "Update-2026", "UPDATE-2026", "update-2026 ", ""})
        EXPECT_FALSE(envelopeFor(key, kPayload, QString::fromUtf8(id)).verifiedPayload(key.trustKey())) << id;
}

TEST(SignedEnvelopeTest, SignatureOverTheBase64TextFails)
{
    const TestKey& key = testKey(2048);
    SignedEnvelope envelope = envelopeFor(key);
    // The signature must cover the decoded payload bytes. This one is made by the right key, but
    // over the base64 characters.
    envelope.signature = b64(key.sign(envelope.payload.toLatin1()));
    EXPECT_FALSE(envelope.verifiedPayload(key.trustKey()));
}

TEST(SignedEnvelopeTest, OtherSchemaAndLooseBase64AreRejected)
{
    const TestKey& key = testKey(2048);
    const SignedEnvelope good = envelopeFor(key);
    for (qint64 schema : {0, 2, -1}) {
        SignedEnvelope e = good;
        e.schema = schema;
        EXPECT_FALSE(e.verifiedPayload(key.trustKey())) << schema;
    }
    const QString wrapped = good.payload.left(8) + u'\n' + good.payload.mid(8);
    // Five bytes encode to eight characters with one '='; removing it leaves seven, which is not a
    // multiple of four.
    const QString unpadded = b64("abcd1").remove(u'=');
    for (const QString& payload : {wrapped, u' ' + good.payload, good.payload + u'\n', unpadded}) {
        SignedEnvelope e = good;
        e.payload = payload;
        EXPECT_FALSE(e.verifiedPayload(key.trustKey())) << payload.toStdString();
    }
    SignedEnvelope e = good;
    e.signature = good.signature + u'\n';
    EXPECT_FALSE(e.verifiedPayload(key.trustKey()));
    // The URL-safe alphabet is not standard base64.
    SignedEnvelope binary = envelopeFor(key, QByteArray("\xfb\xef\xff"));
    // The bits of FB EF FF split into 62, 62, 63, 63, the two values on which the alphabets
    // differ. "--__" stands for the same three bytes in the URL-safe alphabet, so a lenient
    // decoder would find the signature valid.
    ASSERT_EQ(binary.payload, QStringLiteral("++//"));
    EXPECT_TRUE(binary.verifiedPayload(key.trustKey()));
    binary.payload = QStringLiteral("--__");
    EXPECT_FALSE(binary.verifiedPayload(key.trustKey()));
}

TEST(SignedEnvelopeTest, RejectionComesBeforeTheKeyIsBuilt)
{
    const TestKey& key = testKey(2048);
    // The id matches the default envelope but there is no exponent, so building the key must fail.
    const TrustKey broken{QStringLiteral("update-2026"), QStringLiteral("<Modulus>AQAB</Modulus>")};
    // Another key id is a rejection even when the trust key is unusable...
    EXPECT_FALSE(envelopeFor(key, kPayload, QStringLiteral("other")).verifiedPayload(broken));
    // ...but a matching envelope reaches the key and reports its failure.
    try {
        (void)envelopeFor(key).verifiedPayload(broken);
        ADD_FAILURE() << "no failure";
    } catch (const OVError& error) {
        EXPECT_EQ(error.description(), kInvalidKey);
    }
}

TEST(SignedEnvelopeTest, DecodingIsStrictAndRoundTrips)
{
    const SignedEnvelope e{1, QStringLiteral("k"), QStringLiteral("AA=="), QStringLiteral("AQ==")};
    // QJsonObject keeps its keys sorted, hence the alphabetical order in the expected text.
    EXPECT_EQ(json::write(json::encode(e)), QByteArray(R"({"keyId":"k","payload":"AA==","schema":1,"signature":"AQ=="})"));
    const auto back = json::decodeBytes<SignedEnvelope>(json::write(json::encode(e)));
    EXPECT_EQ(back.keyId, e.keyId);
    EXPECT_EQ(back.payload, e.payload);
    for (const char* doc : {R"({"keyId":"k","payload":"AA==","signature":"AQ=="})",
                            R"({"schema":"1","keyId":"k","payload":"AA==","signature":"AQ=="})",
                            R"({"schema":1.5,"keyId":"k","payload":"AA==","signature":"AQ=="})",
                            R"({"schema":1,"keyId":null,"payload":"AA==","signature":"AQ=="})", "[]", ""})
        EXPECT_THROW((void)SignedEnvelope::accept(doc, testKey(2048).trustKey()), json::DecodingError) << doc;
    EXPECT_THROW(json::decodeBytes<TrustKey>(R"({"keyId":"k"})"), json::DecodingError);
    // An unknown key is ignored, and the XML is not examined while decoding; its faults surface
    // when publicKey() is called.
    EXPECT_EQ(json::decodeBytes<TrustKey>(R"({"keyId":"k","xml":"<x/>","more":1})").xml, QStringLiteral("<x/>"));
}

TEST(TrustKeyTest, DerMatchesOpenSSLsOwnEncoding)
{
    for (unsigned bits : {2048u, 4096u}) {
        const TestKey& key = testKey(bits);
        EXPECT_EQ(key.trustKey().publicKey().der(), key.pkcs1Der()) << bits;
    }
    const QByteArray der = testKey(2048).trustKey().publicKey().der();
    // SEQUENCE of 266 bytes; the modulus INTEGER is 257 bytes (0x82 0x01 0x01) with a zero in front.
    EXPECT_EQ(der.left(9).toHex(), QByteArray("3082010a0282010100"));
    // The exponent takes five bytes: tag 02, length 03 and the value 010001, which is 65537. With
    // the modulus's four header bytes and 257 content bytes that makes the 266 of the SEQUENCE.
    // The modulus needs its zero because a DER INTEGER is signed and the top bit is set.
    EXPECT_EQ(der.right(5).toHex(), QByteArray("0203010001"));
}

TEST(TrustKeyTest, LeadingZerosAndElementOrderGiveTheSameKey)
{
    const TestKey& key = testKey(2048);
    const QByteArray expected = key.pkcs1Der();
    const QByteArray zeroModulus = QByteArray(1, '\0') + key.modulus();
    const QByteArray zeroExponent = QByteArray(3, '\0') + key.exponent();
    const QString swapped = QStringLiteral("<RSAKeyValue><Exponent>%1</Exponent><Modulus>%2</Modulus></RSAKeyValue>")
                                .arg(b64(key.exponent()), b64(key.modulus()));
    // Leading zeros have to be stripped before encoding, or the DER would differ. The last text is
    // not well-formed XML: the elements are found by their tags, surrounding text is skipped, and
    // the first Modulus counts, so the unclosed second one does no harm.
    for (const QString& xml : {rsaKeyXml(zeroModulus, key.exponent()), rsaKeyXml(key.modulus(), zeroExponent), swapped,
                               QStringLiteral("junk<Modulus>%1</Modulus>&amp;<Exponent>%2</Exponent><Modulus>x")
                                   .arg(b64(key.modulus()), b64(key.exponent()))})
        EXPECT_EQ(TrustKey({QStringLiteral("k"), xml}).publicKey().der(), expected) << xml.toStdString();
}

TEST(TrustKeyTest, MalformedKeysFail)
{
    const TestKey& key = testKey(2048);
    const QString m = b64(key.modulus());
    const QString e = b64(key.exponent());
    const QString wrapped = m.left(64) + u'\n' + m.mid(64);
    const QByteArray longest(512, '\x7f');
    // Lengths are checked before leading zeros are stripped: the 513-byte modulus is a zero plus
    // 512 accepted bytes, and the 9-byte exponent is just the value 3. The modulus must have at
    // least 256 bytes. Tag names are case-sensitive, so </exponent> does not close <Exponent>, and
    // "AQAB=" fails because its four characters are already complete.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"no modulus", QStringLiteral("<Exponent>%1</Exponent>").arg(e)},
        {"no exponent", QStringLiteral("<Modulus>%1</Modulus>").arg(m)},
        {"unclosed modulus", QStringLiteral("<Exponent>%1</Exponent><Modulus>%2").arg(e, m)},
        {"unclosed exponent", QStringLiteral("<Modulus>%1</Modulus><Exponent>%2</exponent>").arg(m, e)},
        {"wrapped base64", QStringLiteral("<Modulus>%1</Modulus><Exponent>%2</Exponent>").arg(wrapped, e)},
        {"blank around base64", QStringLiteral("<Modulus> %1</Modulus><Exponent>%2</Exponent>").arg(m, e)},
        {"unpadded exponent", QStringLiteral("<Modulus>%1</Modulus><Exponent>AQAB=</Exponent>").arg(m)},
        {"modulus of 255 bytes", rsaKeyXml(key.modulus().left(255), key.exponent())},
        {"modulus of 513 bytes", rsaKeyXml(QByteArray(1, '\0') + longest, key.exponent())},
        {"empty exponent", rsaKeyXml(key.modulus(), QByteArray())},
        {"exponent of 9 bytes", rsaKeyXml(key.modulus(), QByteArray(8, '\0') + QByteArray(1, '\3'))},
        {"non-ASCII", QStringLiteral("<Modulus>%1é</Modulus><Exponent>%2</Exponent>").arg(m, e)},
    };
    for (const auto& [name, xml] : cases)
        EXPECT_EQ(keyFailure(TrustKey{QStringLiteral("k"), xml}), kInvalidKey) << name;
    // 512 bytes is the upper bound, and 8 exponent bytes still pass the length check.
    EXPECT_NO_THROW(TrustKey({QStringLiteral("k"), rsaKeyXml(longest, key.exponent())}).publicKey());
    // Seven zeros and a one make eight bytes. Exponent 1 may build a key, but the next test
    // requires that such a key verifies nothing.
    EXPECT_NO_THROW(TrustKey({QStringLiteral("k"), rsaKeyXml(key.modulus(), QByteArray(7, '\0') + '\1')}).publicKey());
}

TEST(TrustKeyTest, DegenerateKeysVerifyNothing)
{
    const TestKey& key = testKey(2048);
    const SignedEnvelope envelope = envelopeFor(key);
    // In order: a zero modulus, exponent 0, exponent 1 and a modulus of all one bits. Exponent 1
    // matters because raising the signature to it returns the signature unchanged. The lengths are
    // within bounds, so the length check does not stop these keys.
    const std::vector<std::pair<QByteArray, QByteArray>> keys = {
        {QByteArray(256, '\0'), key.exponent()},
        {key.modulus(), QByteArray(1, '\0')},
        {key.modulus(), QByteArray(1, '\1')},
        {QByteArray(256, '\xff'), key.exponent()},
    };
    for (const auto& [modulus, exponent] : keys) {
        // Reusing the envelope's own key id gets past the id check, so the degenerate key is
        // really put to use.
        const TrustKey trust{envelope.keyId, rsaKeyXml(modulus, exponent)};
        try {
            EXPECT_FALSE(envelope.verifiedPayload(trust)) << modulus.left(4).toHex().toStdString() << " " << exponent.toHex().toStdString();
        } catch (const OVError& error) {
            // Refusing to build such a key is as good as refusing the envelope.
            EXPECT_EQ(error.description(), QStringLiteral("Could not load the verification key."));
        }
    }
}
