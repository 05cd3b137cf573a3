/*
 * Checks that the replies of a desktop sign-in decode strictly and that the address to open in a
 * browser is accepted in one exact form. The helpers take a JSON fixture, replace or drop a key
 * and write it back to bytes, so the decoder runs as it would on a whole reply. Decoding judges
 * single fields; validatedBrowserURL() then judges the code and the address together.
 */
#include "service/DesktopAuth.h"
#include "service/ModuleValues.h"
#include "service/OVError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Taken from hostedEndpoint(), so the address cases follow it when it changes. The fully encoded
// form matches the encoding in which the accepted URL is compared.
QString portalHost()
{
    return hostedEndpoint().host(QUrl::FullyEncoded);
}

DesktopAuth::Start start(const QString& userCode, const QString& url)
{
    // deviceCode, expiresIn and interval stay as in the fixture, which keeps the reply decodable
    // whatever code and address a case supplies.
    QJsonObject o = json::parse(test::fixture(QStringLiteral("service/desktop-start.json"))).toObject();
    o.insert(QStringLiteral("userCode"), userCode);
    o.insert(QStringLiteral("verificationUrl"), url);
    return json::decodeBytes<DesktopAuth::Start>(json::write(o));
}

// `value` is JSON text, so a string needs its own quotes: "\"600\"" inserts text while "2.5"
// inserts a number. A null pointer removes the key, whereas the text "null" stores a JSON null.
QByteArray withField(const char* fixture, const char* key, const char* value)
{
    QJsonObject o = json::parse(test::fixture(QString::fromLatin1(fixture))).toObject();
    if (value)
        o.insert(QString::fromLatin1(key), json::parse(value));
    else
        o.remove(QString::fromLatin1(key));
    return json::write(o);
}

} // namespace

TEST(DesktopAuthTest, DecodesStartAndSignIn)
{
    const auto s = json::decodeBytes<DesktopAuth::Start>(test::fixture(QStringLiteral("service/desktop-start.json")));
    EXPECT_EQ(s.deviceCode, QStringLiteral("dc_6Ci9tT5iZn3xFg6mOc5sBt8nTa8yXn3u"));
    EXPECT_EQ(s.userCode, QStringLiteral("4F9A0C7E"));
    EXPECT_EQ(s.verificationUrl, QStringLiteral("https://manage.quenby.dev/portal/?orvane=4F9A0C7E"));
    EXPECT_EQ(s.expiresIn, 600);
    EXPECT_EQ(s.interval, 5);

    const auto in = json::decodeBytes<DesktopAuth::SignIn>(test::fixture(QStringLiteral("service/desktop-signin.json")));
    EXPECT_EQ(in.operatorToken, QStringLiteral("otk_b3JhbmdlLXRva2VuLWZvci10ZXN0cy1vbmx5LTAwMDE"));
    EXPECT_EQ(in.expiresAt, QStringLiteral("2024-06-01T17:30:00Z"));
    EXPECT_EQ(in.endpoint, QUrl(QStringLiteral("https://manage.quenby.dev/orvane-management")));

    // A missing key and a JSON null must both leave expiresAt empty instead of failing the whole
    // reply.
    const auto noExpiry =
        json::decodeBytes<DesktopAuth::SignIn>(withField("service/desktop-signin.json", "expiresAt", nullptr));
    EXPECT_FALSE(noExpiry.expiresAt);
    EXPECT_FALSE(
        json::decodeBytes<DesktopAuth::SignIn>(withField("service/desktop-signin.json", "expiresAt", "null")).expiresAt);
}

TEST(DesktopAuthTest, BadRepliesFailWithoutShowingSecrets)
{
    struct Case {
        const char* fixture;
        const char* key;
        const char* value; // nullptr: key removed
    };
    // There is no coercion: the quoted 600 fails although the number 600 decodes. Addresses are
    // checked during decoding, so an empty string or a space in the host fails here, before
    // validatedBrowserURL() is involved. expiresAt may be absent, but a number in its place is
    // still an error.
    const Case cases[] = {
        {"service/desktop-start.json", "expiresIn", "\"600\""},
        {"service/desktop-start.json", "interval", "2.5"},
        {"service/desktop-start.json", "deviceCode", nullptr},
        {"service/desktop-start.json", "userCode", "null"},
        {"service/desktop-start.json", "verificationUrl", nullptr},
        {"service/desktop-start.json", "verificationUrl", "\"\""},
        {"service/desktop-start.json", "verificationUrl", "\"https://manage quenby.dev/portal/\""},
        {"service/desktop-start.json", "verificationUrl", "42"},
        {"service/desktop-signin.json", "operatorToken", nullptr},
        {"service/desktop-signin.json", "endpoint", nullptr},
        {"service/desktop-signin.json", "endpoint", "\"https://exa mple.com/\""},
        {"service/desktop-signin.json", "endpoint", "\"\""},
        {"service/desktop-signin.json", "expiresAt", "1717263000"},
    };
    for (const auto& c : cases) {
        const QByteArray body = withField(c.fixture, c.key, c.value);
        try {
            // The fixture name selects the type: "desktop-start" contains "start" and
            // "desktop-signin" does not. A new fixture has to keep that distinction.
            if (QByteArray(c.fixture).contains("start"))
                json::decodeBytes<DesktopAuth::Start>(body);
            else
                json::decodeBytes<DesktopAuth::SignIn>(body);
            ADD_FAILURE() << body.constData();
        } catch (const json::DecodingError& e) {
            EXPECT_EQ(e.codingPath(), QString::fromLatin1(c.key));
            // The second entry is just the beginning of the operator token, so a message quoting a
            // shortened token fails too.
            for (const char* secret : {"dc_6Ci9tT5iZn3xFg6mOc5sBt8nTa8yXn3u", "otk_b3JhbmdlLXRva2V"})
                EXPECT_FALSE(e.description().contains(QString::fromLatin1(secret))) << e.what();
        }
    }
}

TEST(DesktopAuthTest, BrowserAddressMustBeThePortalPageForTheCode)
{
    const QString host = portalHost();
    const QString exact = QStringLiteral("https://") + host + QStringLiteral("/portal/?orvane=");
    struct Case {
        QString userCode;
        QString url;
        bool passes;
    };
    // A code is eight characters from 0-9 and upper-case A-F. In the first rejected group the URL
    // repeats the bad code, so a mere match between the two must not pass. In the second group the
    // code is good and the address is wrong. The upper-case scheme and host matter because QUrl
    // turns both to lower case when parsing, so a comparison made only after parsing would miss
    // them.
    const Case cases[] = {
        {QStringLiteral("4F9A0C7E"), exact + QStringLiteral("4F9A0C7E"), true},
        {QStringLiteral("01234567"), exact + QStringLiteral("01234567"), true},
        {QStringLiteral("ABCDEFAB"), exact + QStringLiteral("ABCDEFAB"), true},
        // The code itself.
        {QStringLiteral("4f9a0c7e"), exact + QStringLiteral("4f9a0c7e"), false},
        {QStringLiteral("4F9A0C7"), exact + QStringLiteral("4F9A0C7"), false},
        {QStringLiteral("4F9A0C7E0"), exact + QStringLiteral("4F9A0C7E0"), false},
        {QStringLiteral("4F9A-C7E"), exact + QStringLiteral("4F9A-C7E"), false},
        {QStringLiteral("4F9A0C7G"), exact + QStringLiteral("4F9A0C7G"), false},
        {QStringLiteral("4F9A0C7E\n"), exact + QStringLiteral("4F9A0C7E%0A"), false},
        {QString(), exact, false},
        // The address.
        {QStringLiteral("4F9A0C7E"), exact + QStringLiteral("4F9A0C7E/"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("https://") + host + QStringLiteral("//portal/?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("https://") + host + QStringLiteral("/portal?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("https://") + host + QStringLiteral("/Portal/?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("https://portal.example.net/portal/?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("https://") + host.toUpper() + QStringLiteral("/portal/?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("https://") + host + QStringLiteral(":443/portal/?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("http://") + host + QStringLiteral("/portal/?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("HTTPS://") + host + QStringLiteral("/portal/?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("https://user@") + host + QStringLiteral("/portal/?orvane=4F9A0C7E"), false},
        {QStringLiteral("4F9A0C7E"), exact + QStringLiteral("4F9A0C7E&next=https://evil.example"), false},
        {QStringLiteral("4F9A0C7E"), exact + QStringLiteral("4F9A0C7E#approve"), false},
        {QStringLiteral("4F9A0C7E"), exact + QStringLiteral("4F9A0C7E#"), false},
        {QStringLiteral("4F9A0C7E"), exact + QStringLiteral("4f9a0c7e"), false},
        {QStringLiteral("4F9A0C7E"), exact + QStringLiteral("0000AAAA"), false},
        {QStringLiteral("4F9A0C7E"), QStringLiteral("https://") + host + QStringLiteral("/portal/?Orvane=4F9A0C7E"), false},
    };
    for (const auto& c : cases) {
        // Runs outside the try block, so each address in the table must be good enough to decode;
        // the refusal has to come from validatedBrowserURL().
        const auto s = start(c.userCode, c.url);
        if (c.passes) {
            // The returned URL must give back the same text, with nothing added or rewritten.
            EXPECT_EQ(s.validatedBrowserURL().toString(QUrl::FullyEncoded), c.url);
            continue;
        }
        try {
            s.validatedBrowserURL();
            ADD_FAILURE() << c.url.toStdString();
        } catch (const OVError& e) {
            EXPECT_EQ(e.description(), QStringLiteral("Unexpected Tessary sign-in address."));
        }
    }
}
