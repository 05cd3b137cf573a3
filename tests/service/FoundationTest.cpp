#include "service/Empty.h"
#include "service/Encoding.h"
#include "service/Identifier.h"
#include "service/ModuleValues.h"
#include "service/OVError.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ov;

TEST(OVErrorTest, Descriptions)
{
    EXPECT_EQ(OVError::invalid(QStringLiteral("Sign in first.")).description(), QStringLiteral("Sign in first."));
    EXPECT_EQ(OVError::http(404, QStringLiteral("Not found")).description(), QStringLiteral("Not found (HTTP 404)"));
    EXPECT_EQ(OVError::http(0, QString()).description(), QStringLiteral(" (HTTP 0)"));
    EXPECT_EQ(OVError::http(-7, QStringLiteral("x")).description(), QStringLiteral("x (HTTP -7)"));
    const OVError e = OVError::http(500, QStringLiteral("Boom"));
    EXPECT_STREQ(e.what(), "Boom (HTTP 500)");
}

TEST(IdentifierTest, ParsesAndCanonicalises)
{
    const auto id = json::decodeBytes<Identifier>("\"1B4E28BA-2FA1-11D2-883F-0016D3CCA427\"");
    EXPECT_EQ(id.raw(), QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    EXPECT_EQ(id, *Identifier::parse(u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    EXPECT_EQ(json::write(json::encode(id)), QByteArray("\"1b4e28ba-2fa1-11d2-883f-0016d3cca427\""));
    EXPECT_EQ(Identifier::random().raw().size(), 36);
}

TEST(IdentifierTest, RefusesOtherTexts)
{
    for (const char* text : {"\"\"", "\"not-a-uuid\"", "\"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}\"",
                             "\"1b4e28ba2fa111d2883f0016d3cca427\"", "\" 1b4e28ba-2fa1-11d2-883f-0016d3cca427\"",
                             "\"1b4e28ba-2fa1-11d2-883f-0016d3cca42g\""}) {
        try {
            json::decodeBytes<Identifier>(text);
            ADD_FAILURE() << text;
        } catch (const json::DecodingError& e) {
            EXPECT_EQ(e.kind(), json::DecodingError::Kind::dataCorrupted) << text;
            EXPECT_EQ(e.debugDescription(), QStringLiteral("Expected a UUID.")) << text;
        }
    }
    EXPECT_THROW(json::decodeBytes<Identifier>("42"), json::DecodingError);
}

TEST(EmptyTest, AnyJsonButNotNothing)
{
    for (const char* body : {"{}", "[]", "null", "{\"a\":1}", "\"x\""})
        EXPECT_NO_THROW(json::decodeBytes<Empty>(body)) << body;
    EXPECT_THROW(json::decodeBytes<Empty>(""), json::DecodingError);
    EXPECT_THROW(json::decodeBytes<Empty>("<html>"), json::DecodingError);
}

TEST(EncodingTest, Base64URL)
{
    EXPECT_EQ(base64URL(QByteArray()), QString());
    // Standard base64 of these bytes is "+/8=" / "+/+/".
    EXPECT_EQ(base64URL(QByteArray::fromHex("fbff")), QStringLiteral("-_8"));
    EXPECT_EQ(base64URL(QByteArray::fromHex("fbffbf")), QStringLiteral("-_-_"));
    EXPECT_EQ(base64URL("f"), QStringLiteral("Zg"));
}

TEST(EncodingTest, HexDigest)
{
    EXPECT_EQ(hexDigest(QByteArray()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(hexDigest("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(ModuleValuesTest, HostedEndpointShape)
{
    const QUrl& url = hostedEndpoint();
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(url.host().isEmpty());
    EXPECT_EQ(url.path(), QStringLiteral("/orvane-management"));
    EXPECT_FALSE(url.hasQuery());
    EXPECT_FALSE(url.toString().endsWith(u'/'));
}

TEST(ModuleValuesTest, VersionAndBuildModeFromInfoPlist)
{
    QTemporaryDir dir;
    const Bundle bundle(dir.path() + QStringLiteral("/X.app"));
    EXPECT_EQ(appVersionOf(bundle), QStringLiteral("0.0.0")); // no Info.plist at all
    EXPECT_FALSE(appBuildModeOf(bundle));

    test::writeFile(bundle.infoPlistPath(), R"(<?xml version="1.0"?><plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><integer>3</integer>
<key>OrvaneBuildMode</key><string>Beta</string></dict></plist>)");
    EXPECT_EQ(appVersionOf(bundle), QStringLiteral("0.0.0")); // a number is not a version text
    EXPECT_EQ(appBuildModeOf(bundle), QStringLiteral("Beta"));

    test::writeFile(bundle.infoPlistPath(), R"(<?xml version="1.0"?><plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>4.2.0</string></dict></plist>)");
    EXPECT_EQ(appVersionOf(bundle), QStringLiteral("4.2.0"));
    EXPECT_FALSE(appBuildModeOf(bundle));
}

TEST(ModuleValuesTest, BuiltBundleCarriesTheVersion)
{
    EXPECT_NE(appVersionOf(Bundle(QStringLiteral(ORVANE_TEST_BUNDLE))), QStringLiteral("0.0.0"));
}

TEST(ModuleValuesTest, JsonObjectOfARecord)
{
    const auto id = *Identifier::parse(u"1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    EXPECT_EQ(jsonObject(id), QJsonValue(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427")));
}
