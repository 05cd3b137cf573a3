/*
 * Follows the way from a computer's details to its warranty. WarrantyIdentity turns registry
 * output, fields and property tables into a manufacturer, model and serial, WarrantyVendor maps a
 * manufacturer's name to a vendor, and DellWarranty queries Dell's gateway and lays out the
 * coverage as a table. The lookup tests run against a loopback HTTPS server: the DellLookup
 * fixture points a Gateway at it, and each test registers replies by method and path. A lookup
 * first posts the credentials for a token and then sends that token with the request for the
 * assets.
 */
#include "diagnostics/model/DellWarranty.h"
#include "diagnostics/model/PortalInventoryKeys.h"
#include "diagnostics/model/WarrantyIdentity.h"
#include "diagnostics/model/WarrantyVendor.h"

#include "fakes/FakeHttpsServer.h"
#include "platform/Error.h"
#include "platform/HttpsError.h"
#include "service/Json.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

using namespace ov;
using namespace Qt::StringLiterals;

namespace {

// Both values are optional because a query may give text, an issue or neither, and macBlock must
// cope with each.
DiagnosticBlock registry(std::optional<QString> detail, std::optional<QString> issue = std::nullopt)
{
    DiagnosticBlock block;
    block.title = u"Mac Serial Number"_s;
    block.detail = std::move(detail);
    block.issue = std::move(issue);
    return block;
}

// Checks the fixed shape that macBlock returns whatever its input, then hands back the one field
// value that varies.
QString serialOf(const DiagnosticBlock& block)
{
    EXPECT_EQ(block.title, u"Warranty Identity"_s);
    EXPECT_EQ(block.fields.size(), 2);
    // value() gives a default field when the list is too short, so a wrong block fails the check
    // instead of reading past the end.
    EXPECT_EQ(block.fields.value(0), (DiagnosticField{u"Manufacturer"_s, u"Apple"_s}));
    EXPECT_EQ(block.fields.value(1).label, u"Serial Number"_s);
    EXPECT_FALSE(block.detail);
    EXPECT_FALSE(block.table);
    return block.fields.value(1).value;
}

// --- the Mac block --------------------------------------------------------

TEST(MacWarrantyBlock, SerialFromRecordedRegistryOutput)
{
    const QString output = QString::fromUtf8(test::fixture(u"macos/ioreg-rd1-c-IOPlatformExpertDevice.1.txt"_s));
    const DiagnosticBlock block = WarrantyIdentity::macBlock(registry(output.trimmed()));
    EXPECT_EQ(serialOf(block), u"CCCCCCCCC"_s);
    EXPECT_FALSE(block.issue);

    // A deeper listing, indented with tree lines.
    const QString deeper = QString::fromUtf8(test::fixture(u"macos/ioreg-c-IOPlatformExpertDevice-d2.1.txt"_s));
    // The key is found behind the tree lines and without trimming the text first. The value
    // recorded in this listing is three dots, and it comes through as it is.
    EXPECT_EQ(serialOf(WarrantyIdentity::macBlock(registry(deeper))), u"..."_s);
}

TEST(MacWarrantyBlock, SerialCases)
{
    // A missing key, missing text and an empty value all give an empty serial in a block that is
    // otherwise complete, so callers find the same two fields each time. Blanks inside the quotes
    // belong to the value here.
    const struct {
        const char* name;
        std::optional<QString> detail;
        QString serial;
    } cases[] = {
        {"Plain", u"  \"IOPlatformSerialNumber\" = \"C02ABC\""_s, u"C02ABC"_s},
        {"FirstLineWins", u"\"IOPlatformSerialNumber\" = \"ONE\"\n\"IOPlatformSerialNumber\" = \"TWO\""_s, u"ONE"_s},
        {"NotTrimmed", u"\"IOPlatformSerialNumber\" = \" C02 \""_s, u" C02 "_s},
        {"EmptyValue", u"  \"IOPlatformSerialNumber\" = \"\""_s, u""_s},
        {"EmptyValueTightlyWritten", u"\"IOPlatformSerialNumber\"=\"\""_s, u""_s},
        // The key without its quotes is not the key.
        {"UnquotedKey", u"IOPlatformSerialNumber = \"C02ABC\""_s, u""_s},
        {"NoKey", u"\"IOPlatformUUID\" = \"A3344D1DD\""_s, u""_s},
        {"NoDetail", std::nullopt, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialOf(WarrantyIdentity::macBlock(registry(c.detail))), c.serial) << c.name;
}

TEST(MacWarrantyBlock, KeepsTheIssueOfTheQuery)
{
    const DiagnosticBlock block = WarrantyIdentity::macBlock(
        registry(std::nullopt, u"The diagnostic was interrupted or exceeded its time limit."_s));
    // The block is complete even though the query failed. QString treats a null and an empty text
    // as equal, so this accepts either.
    EXPECT_EQ(serialOf(block), QString());
    EXPECT_EQ(block.issue, u"The diagnostic was interrupted or exceeded its time limit."_s);
    // An empty issue is still an issue.
    EXPECT_EQ(WarrantyIdentity::macBlock(registry(std::nullopt, QString())).issue, QString());
}

// --- vendors ----------------------------------------------------------------

TEST(WarrantyVendor, FromManufacturer)
{
    // Names match by whole words at the start, whatever their case or the blanks around them:
    // "Dell Inc." is Dell, but "Dellwood" and "IBMX" are nobody. "HPE" gives no vendor although
    // the spelled-out "Hewlett Packard Enterprise" counts as hp.
    const struct {
        QString name;
        std::optional<WarrantyVendor::Value> vendor;
    } cases[] = {
        {u"Dell Inc."_s, WarrantyVendor::dell},
        {u"DELL"_s, WarrantyVendor::dell},
        {u"Dellwood"_s, std::nullopt},
        {u"  HEWLETT-PACKARD  "_s, WarrantyVendor::hp},
        {u"Hewlett Packard Enterprise"_s, WarrantyVendor::hp},
        {u"hp"_s, WarrantyVendor::hp},
        {u"HPE"_s, std::nullopt},
        {u"Apple Inc."_s, WarrantyVendor::apple},
        {u"Applied Computing"_s, std::nullopt},
        {u"TOSHIBA"_s, WarrantyVendor::dynabook},
        {u"Dynabook Inc."_s, WarrantyVendor::dynabook},
        {u"IBM"_s, WarrantyVendor::ibm},
        {u"International Business Machines Corp."_s, WarrantyVendor::ibm},
        {u"IBMX"_s, std::nullopt},
        {u"LENOVO"_s, WarrantyVendor::lenovo},
        {u"\nlenovo \t"_s, WarrantyVendor::lenovo},
        {u""_s, std::nullopt},
        {u"Acidanthera"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<WarrantyVendor> vendor = WarrantyVendor::fromManufacturer(c.name);
        // Turns the vendor into its plain Value, so that a missing vendor and a wrong one both
        // show up in a single comparison of optionals.
        EXPECT_EQ(vendor ? std::optional<WarrantyVendor::Value>(*vendor) : std::nullopt, c.vendor)
            << c.name.toStdString();
    }
}

TEST(WarrantyVendor, EveryVendorHasTwoHttpsPages)
{
    // Goes through allCases(), so a vendor added there is checked without a change here.
    for (const WarrantyVendor vendor : WarrantyVendor::allCases()) {
        EXPECT_EQ(vendor.url().scheme(), u"https"_s);
        EXPECT_EQ(vendor.updatesURL().scheme(), u"https"_s);
        EXPECT_NE(vendor.url(), vendor.updatesURL());
    }
}

// --- identity from blocks ---------------------------------------------------

DiagnosticBlock fieldBlock(QList<DiagnosticField> fields, std::optional<QString> issue = std::nullopt)
{
    DiagnosticBlock block;
    block.title = u"Hardware"_s;
    block.fields = std::move(fields);
    block.issue = std::move(issue);
    return block;
}

TEST(WarrantyIdentity, FromFieldsAndPropertyTables)
{
    DiagnosticBlock properties;
    properties.title = u"Computer System"_s;
    // The blank after "Value" and the hyphen in "Serial-Number" must not stop either from being
    // recognised. The last row has a key but no value cell and has to be passed over.
    properties.table = DiagnosticTable{{u"Property"_s, u"Value "_s},
                                       {{u"Manufacturer"_s, u"Dell Inc."_s},
                                        {u"Serial-Number"_s, u"  ABC1234\n"_s},
                                        {u"short"_s}}};
    // The blocks are merged value by value: the table comes last and its manufacturer replaces
    // "Early", while the model, given only in the first block, is kept.
    const WarrantyIdentity identity({
        fieldBlock({{u"Manufacturer"_s, u"Early"_s}, {u"Model"_s, u"Latitude 7440"_s}}),
        fieldBlock({{u"Manufacturer"_s, u"Skipped"_s}}, u"failed"_s),
        properties,
    });
    EXPECT_EQ(identity.manufacturer, u"Dell Inc."_s);
    EXPECT_EQ(identity.model, u"Latitude 7440"_s);
    EXPECT_EQ(identity.serial, u"ABC1234"_s);
}

TEST(WarrantyIdentity, TablesOfOtherShapesAreNotRead)
{
    DiagnosticBlock wide;
    // A third column, or below it "Name" in place of "Property", is enough for a table to be
    // ignored, which leaves the identity equal to a default one.
    wide.table = DiagnosticTable{{u"Property"_s, u"Value"_s, u"Source"_s}, {{u"Model"_s, u"X"_s, u"Y"_s}}};
    DiagnosticBlock other;
    other.table = DiagnosticTable{{u"Name"_s, u"Value"_s}, {{u"Model"_s, u"Z"_s}}};
    EXPECT_EQ(WarrantyIdentity({wide, other}), WarrantyIdentity());
}

TEST(WarrantyIdentity, SerialKeysInOrderAndPlaceholders)
{
    // The order of the keys decides, not that of the fields: "Serial Number" goes before "Serial",
    // and "Serial" before "Service Tag". In the first case the tag is listed first, yet the result
    // is SER0001.
    const auto serial = [](QList<DiagnosticField> fields) { return WarrantyIdentity({fieldBlock(fields)}).serial; };
    EXPECT_EQ(serial({{u"Service Tag"_s, u"TAG0001"_s}, {u"Serial"_s, u"SER0001"_s}}), u"SER0001"_s);
    EXPECT_EQ(serial({{u"Serial"_s, u"SER0001"_s}, {u"Serial Number"_s, u"NUM0001"_s}}), u"NUM0001"_s);
    // An empty value of an earlier key still wins.
    EXPECT_EQ(serial({{u"Serial Number"_s, u""_s}, {u"Service Tag"_s, u"TAG0001"_s}}), u""_s);
    // Texts that firmware is known to report in place of a real serial count as no serial,
    // whatever their case. So do values without a single letter or digit, such as "----".
    for (const QString& placeholder :
         {u"To Be Filled By O.E.M."_s, u"DEFAULT STRING"_s, u"System Serial Number"_s, u"Unknown"_s, u"none"_s,
          u"Not Specified"_s, u"----"_s, u" - . "_s})
        EXPECT_EQ(serial({{u"Serial Number"_s, placeholder}}), QString()) << placeholder.toStdString();
    // These are Arabic-Indic digits. They count as digits, so the value is not taken for mere
    // punctuation.
    EXPECT_EQ(serial({{u"Serial Number"_s, u"\u0661\u0662\u0663"_s}}), u"\u0661\u0662\u0663"_s);
}

// The last case shows that the filter has to work on the lower-cased text: U+0130 becomes an i
// followed by the combining dot U+0307, and filtering only beforehand would leave that dot in the
// result.
TEST(PortalInventoryNormalize, LettersAndNumbersInLowerCase)
{
    EXPECT_EQ(PortalInventory::normalize(u"Operating System"_s), u"operatingsystem"_s);
    EXPECT_EQ(PortalInventory::normalize(u"CPU Type"_s), u"cputype"_s);
    EXPECT_EQ(PortalInventory::normalize(u"Serial-Number (2)"_s), u"serialnumber2"_s);
    EXPECT_EQ(PortalInventory::normalize(u"Größe µ"_s), u"größeµ"_s);
    // Beyond the BMP: a Deseret capital and a mathematical letter without a lower case.
    EXPECT_EQ(PortalInventory::normalize(u"\U00010400 \U0001D400 ✓"_s), u"\U00010428\U0001D400"_s);
    // Marks that lower-casing adds are dropped.
    EXPECT_EQ(PortalInventory::normalize(u"\u0130X"_s), u"ix"_s);
}

// --- coverage table -----------------------------------------------------------

TEST(DellWarrantyTable, RowsAndStatuses)
{
    using DellWarranty::Coverage;
    // A fixed moment, so the statuses do not change with the day the test runs.
    const QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    // The third start has an offset: midnight at +02:00 is 22:00 UTC on 31 December 2025. Its cell
    // still shows 2026-01-01, the date as written, because the cells are not converted to UTC.
    const QList<Coverage> coverages{
        {u"ProSupport"_s, u"2024-01-01T00:00:00Z"_s, u"2027-01-01T00:00:00.000Z"_s},
        {u"Basic"_s, std::nullopt, u"2020-05-01T00:00:00Z"_s},
        {std::nullopt, u"2026-01-01T00:00:00.123456+02:00"_s, u"2028-01-01T00:00:00Z"_s},
        {u"No end"_s, u"2024-01-01T00:00:00Z"_s, std::nullopt},
        {u"No start"_s, std::nullopt, u"2030-01-01T00:00:00Z"_s},
        {u"Date only"_s, u"2024-01-01"_s, u"2030-01-01"_s},
        {u"Ends now"_s, u"2025-06-01T12:00:00Z"_s, u"2025-06-01T12:00:00Z"_s},
    };
    const DiagnosticTable table = DellWarranty::table(coverages, now);
    EXPECT_EQ(table.columns, (QStringList{u"Coverage"_s, u"Status"_s, u"Starts"_s, u"Expires"_s}));
    // An end in the past is enough for Expired, even without a start, but Active needs both dates,
    // so "No end" and "No start" stay Unknown. "Ends now" starts and ends at the very moment of
    // now and is Active, so both limits are inclusive.
    const QList<QStringList> rows{
        {u"ProSupport"_s, u"Active"_s, u"2024-01-01"_s, u"2027-01-01"_s},
        {u"Basic"_s, u"Expired"_s, u"—"_s, u"2020-05-01"_s},
        {u"—"_s, u"Upcoming"_s, u"2026-01-01"_s, u"2028-01-01"_s},
        {u"No end"_s, u"Unknown"_s, u"2024-01-01"_s, u"—"_s},
        {u"No start"_s, u"Unknown"_s, u"—"_s, u"2030-01-01"_s},
        // Unparsable dates are missing for the status; the cells keep their text.
        {u"Date only"_s, u"Unknown"_s, u"2024-01-01"_s, u"2030-01-01"_s},
        {u"Ends now"_s, u"Active"_s, u"2025-06-01"_s, u"2025-06-01"_s},
    };
    EXPECT_EQ(table.rows, rows);
}

// --- lookup against a loopback gateway ------------------------------------------

const QString clientID = u"client id/ü"_s;
// Has characters with a meaning of their own in a form body, so the request is only right if they
// are percent-encoded.
const QString secret = u"s3cr3t&=+ ~x"_s;

// Each test gets its own server without any replies. Registering the same method and path again
// replaces the earlier reply, which several tests use to move from one failure to the next.
class DellLookup : public testing::Test {
protected:
    // The members declared below are constructed before this body runs, so the server already has
    // its address. The CA file makes the client accept the server's certificate; without it the
    // lookups would end in an HttpsError.
    DellLookup() { gateway.base = server.url(); gateway.https.caFile = test::TestPki::shared().caFile(); }

    void serveToken(const QString& token = u"tok-1"_s)
    {
        // The token is captured by value because the handler runs during the lookup, after this
        // function has returned.
        server.on("POST", u"/auth/oauth/v2/token"_s, [token](const test::FakeRequest&, test::FakeReply& reply) {
            reply.sendJson(200, QJsonObject{{u"access_token"_s, token}, {u"expires_in"_s, 3600}});
        });
    }

    void serveAssets(const QJsonArray& assets)
    {
        server.on("GET", u"/PROD/sbil/eapi/v5/asset-entitlements"_s,
                  [assets](const test::FakeRequest&, test::FakeReply& reply) { reply.sendJson(200, assets); });
    }

    // The description of what lookup threw; it must never carry the secret.
    template <class E>
    QString failure(const QString& serial = u"ABC1234"_s)
    {
        // Catches only E. Another exception leaves the helper and fails the test, and so does a
        // lookup that returns normally.
        try {
            DellWarranty::lookup(serial, clientID, secret, {}, gateway);
        } catch (const E& error) {
            const QString text = error.description();
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
            // Percent-encoding changes the rest of the secret but not these first characters, so
            // this finds the encoded form too, which the check above would miss.
            EXPECT_FALSE(text.contains(u"s3cr3t"_s)) << text.toStdString();
            return text;
        }
        ADD_FAILURE() << "lookup did not fail as expected";
        return {};
    }

    test::FakeHttpsServer server;
    DellWarranty::Gateway gateway;
};

TEST_F(DellLookup, SignsInThenReadsTheMatchingAsset)
{
    serveToken();
    // The first asset has another tag; if it were used, its empty entitlement would add a
    // coverage. The second tag is in lower case and must still match ABC1234. The extra
    // entitlementType key is ignored.
    serveAssets(QJsonArray{
        QJsonObject{{u"serviceTag"_s, u"OTHER01"_s}, {u"entitlements"_s, QJsonArray{QJsonObject{}}}},
        QJsonObject{{u"serviceTag"_s, u"abc1234"_s},
                    {u"entitlements"_s,
                     QJsonArray{QJsonObject{{u"serviceLevelDescription"_s, u"ProSupport"_s},
                                            {u"startDate"_s, u"2024-01-01T00:00:00Z"_s},
                                            {u"endDate"_s, u"2027-01-01T00:00:00Z"_s},
                                            {u"entitlementType"_s, u"INITIAL"_s}},
                                QJsonObject{{u"serviceLevelDescription"_s, QJsonValue::Null}}}}},
    });
    const QList<DellWarranty::Coverage> coverages = DellWarranty::lookup(u"ABC1234"_s, clientID, secret, {}, gateway);
    // A null member and an absent one both come out as no value, so the second entitlement gives
    // an empty Coverage and is not dropped.
    EXPECT_EQ(coverages, (QList<DellWarranty::Coverage>{
                             {u"ProSupport"_s, u"2024-01-01T00:00:00Z"_s, u"2027-01-01T00:00:00Z"_s}, {}}));

    const QList<test::FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    const test::FakeRequest& token = requests.at(0);
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.headers.value("Content-Type"), "application/x-www-form-urlencoded");
    // The blank is sent as %20, not as a plus sign, and the ü as its two UTF-8 bytes, %C3%BC. An
    // ampersand left as it is would end the value early.
    EXPECT_EQ(token.body, "grant_type=client_credentials&client_id=client%20id%2F%C3%BC"
                          "&client_secret=s3cr3t%26%3D%2B%20~x");
    const test::FakeRequest& assets = requests.at(1);
    EXPECT_EQ(assets.method, "GET");
    EXPECT_EQ(assets.target, "/PROD/sbil/eapi/v5/asset-entitlements?servicetags=ABC1234");
    // This is the token from the first reply, which ties the two requests together.
    EXPECT_EQ(assets.headers.value("Authorization"), "Bearer tok-1");
    EXPECT_EQ(assets.headers.value("Accept"), "application/json");
}

TEST_F(DellLookup, AssetWithoutEntitlementsHasNoCoverage)
{
    serveToken();
    serveAssets(QJsonArray{QJsonObject{{u"serviceTag"_s, u"ABC1234"_s}}});
    // A missing list of entitlements means no coverage and is not an error. One of the wrong type
    // is, as MalformedRepliesFailDecoding shows.
    EXPECT_TRUE(DellWarranty::lookup(u"ABC1234"_s, clientID, secret, {}, gateway).isEmpty());
}

TEST_F(DellLookup, BadTagFailsBeforeAnyRequest)
{
    // "ABC-123" and the tag with the line break are both seven characters long, so checking the
    // length alone would let them through.
    for (const QString& tag : {u"ABC123"_s, u"ABC12345"_s, u"ABC-123"_s, u"ABC123\n"_s, u""_s})
        EXPECT_EQ(failure<OVError>(tag), u"Enter a seven-character Dell service tag."_s);
    // Not even a connection is opened, so the tag is checked before the credentials are put to
    // use.
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(DellLookup, RefusedStatuses)
{
    server.on("POST", u"/auth/oauth/v2/token"_s, [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendJson(401, QJsonObject{{u"error"_s, u"invalid_client"_s}});
    });
    EXPECT_EQ(failure<OVError>(), u"Dell TechDirect returned HTTP 401. Check your API access and try again."_s);

    serveToken();
    // The body is not JSON. The expected message can only appear if the status is looked at before
    // the body is decoded.
    server.on("GET", u"/PROD/sbil/eapi/v5/asset-entitlements"_s, [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.send(500, "oops");
    });
    EXPECT_EQ(failure<OVError>(), u"Dell TechDirect returned HTTP 500. Check your API access and try again."_s);
}

TEST_F(DellLookup, RedirectIsNotFollowed)
{
    server.on("POST", u"/auth/oauth/v2/token"_s, [this](const test::FakeRequest&, test::FakeReply& reply) {
        // A 307 asks the client to repeat the same method and body at the new address, so
        // following it would send the client id and secret there as well.
        reply.send(307, {}, {{"Location", server.url(u"/elsewhere"_s).toEncoded()}});
    });
    server.on("*", u"/elsewhere"_s, [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{u"access_token"_s, u"stolen"_s}});
    });
    EXPECT_EQ(failure<OVError>(), u"Dell TechDirect returned HTTP 307. Check your API access and try again."_s);
    // The one request is the sign-in; /elsewhere was not visited, although it would have handed
    // out a token.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(DellLookup, NoMatchingAsset)
{
    serveToken();
    serveAssets(QJsonArray{QJsonObject{{u"serviceTag"_s, u"OTHER01"_s}}});
    EXPECT_EQ(failure<OVError>(), u"Dell did not return a matching asset for this service tag."_s);
    // An empty list gives the same error as a list that holds only other tags.
    serveAssets(QJsonArray{});
    EXPECT_EQ(failure<OVError>(), u"Dell did not return a matching asset for this service tag."_s);
}

TEST_F(DellLookup, MalformedRepliesFailDecoding)
{
    // Three replies are tried: one without access_token, then a number as the tag, then an object
    // where the list belongs. failure() does the checking, so the text it returns is not needed.
    server.on("POST", u"/auth/oauth/v2/token"_s, [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{u"token"_s, u"x"_s}});
    });
    failure<json::DecodingError>();

    serveToken();
    serveAssets(QJsonArray{QJsonObject{{u"serviceTag"_s, 7}}});
    failure<json::DecodingError>();
    serveAssets(QJsonArray{QJsonObject{{u"serviceTag"_s, u"ABC1234"_s}, {u"entitlements"_s, QJsonObject{}}}});
    failure<json::DecodingError>();
}

TEST_F(DellLookup, RepliesAreCapped)
{
    // Announced too long: refused before the body is read.
    server.on("POST", u"/auth/oauth/v2/token"_s, [](const test::FakeRequest&, test::FakeReply& reply) {
        // Only the head arrives, so a client that waited for the body would get stuck. The number
        // expected in the message is the cap itself, 2 × 1024 × 1024 bytes.
        reply.stallAfterHead(200, DellWarranty::maxReplyBytes + 1);
    });
    EXPECT_TRUE(failure<HttpsError>().contains(u"2097152"_s));

    // Streamed too long without a length.
    serveToken();
    server.on("GET", u"/PROD/sbil/eapi/v5/asset-entitlements"_s, [](const test::FakeRequest&, test::FakeReply& reply) {
        // No length is announced, so the client has to count the bytes as they come in. One byte
        // above the cap is enough to fail.
        reply.sendChunked(200, QByteArray(DellWarranty::maxReplyBytes + 1, ' '));
    });
    EXPECT_TRUE(failure<HttpsError>().contains(u"2097152"_s));

    // Exactly at the cap is fine: a list padded with blanks.
    const QByteArray list = "[{\"serviceTag\":\"ABC1234\"}]";
    server.on("GET", u"/PROD/sbil/eapi/v5/asset-entitlements"_s,
              [list](const test::FakeRequest&, test::FakeReply& reply) {
                  // List and padding together are exactly as long as the cap, and JSON allows the
                  // blanks after the list. The asset has no entitlements, so an empty result is
                  // the success expected here.
                  reply.sendChunked(200, list + QByteArray(DellWarranty::maxReplyBytes - list.size(), ' '));
              });
    EXPECT_TRUE(DellWarranty::lookup(u"ABC1234"_s, clientID, secret, {}, gateway).isEmpty());
}

TEST_F(DellLookup, UntrustedGatewayIsRefused)
{
    serveToken();
    // A separate CA that did not sign the server's certificate. The connection fails before any
    // request is sent, so the credentials do not reach the server.
    test::TestPki other;
    gateway.https.caFile = other.caFile();
    failure<HttpsError>();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DellLookup, StopBeforeStartIsCancelled)
{
    serveToken();
    std::stop_source stop;
    stop.request_stop();
    // Stop was requested on this token before the call. The other lookups pass an empty token,
    // which cannot be stopped. Cancelled must be thrown before the sign-in is sent.
    EXPECT_THROW(DellWarranty::lookup(u"ABC1234"_s, clientID, secret, stop.get_token(), gateway), Cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
