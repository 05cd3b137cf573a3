#include "service/DeviceIdentity.h"
#include "service/Enrollment.h"
#include "service/ManagementEndpoint.h"
#include "service/OVError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

QString endpointResult(const QString& text)
{
    try {
        return QStringLiteral("ok ") + endpoint(text).toString(QUrl::FullyEncoded);
    } catch (const OVError& e) {
        return e.description();
    }
}

} // namespace

TEST(ManagementEndpointTest, Cases)
{
    const QString invalid = QStringLiteral("Invalid management URL.");
    const QString https = QStringLiteral("An HTTPS management URL is required.");
    const struct {
        const char* text;
        QString expected;
    } cases[] = {
        {"https://manage.example.net/orvane-management", QStringLiteral("ok https://manage.example.net/orvane-management")},
        {"https://manage.example.net/orvane-management/", QStringLiteral("ok https://manage.example.net/orvane-management")},
        {"https://manage.example.net/orvane-management///", QStringLiteral("ok https://manage.example.net/orvane-management")},
        {"https://manage.example.net", QStringLiteral("ok https://manage.example.net")},
        {"https://manage.example.net/", QStringLiteral("ok https://manage.example.net")},
        {"https://manage.example.net:8443/a//b", QStringLiteral("ok https://manage.example.net:8443/a//b")},
        {"https://[::1]/m", QStringLiteral("ok https://[::1]/m")},
        {"https://manage.example.net/a/../b", invalid},
        {"https://manage.example.net/./b", invalid},
        {"https://manage.example.net/..", invalid},
        {"https://user@manage.example.net/m", invalid},
        {"https://user:secret@manage.example.net/m", invalid},
        {"https://@manage.example.net/m", invalid},
        {"https://manage.example.net/m?", invalid},
        {"https://manage.example.net/m?a=1", invalid},
        {"https://manage.example.net/m#", invalid},
        {"https://manage.example.net/m#top", invalid},
        {"https://manage.example.net/m%20x", invalid},
        {"https://manage.example.net/%2E%2E", invalid},
        {"https://manage.example.net/a\\b", invalid},
        {"https://manage.example.net/m x", invalid},
        {"https:///m", invalid},
        {"https:manage.example.net", invalid},
        {"manage.example.net/m", invalid},
        {"", invalid},
        {"http://manage.example.net/m", https},
        {"HTTPS://manage.example.net/m", https},
        {"ftp://manage.example.net/m", https},
        {"//manage.example.net/m", https},
    };
    for (const auto& c : cases)
        EXPECT_EQ(endpointResult(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(AgentRecordsTest, IdentityRecordsRoundTrip)
{
    const QByteArray text = R"({"device":{"id":"5D7E0C1A-3B2F-4E6D-9A8B-1C2D3E4F5A6B","key":"k1","tenant":"t1"},)"
                            R"("endpoint":"https://manage.example.net/orvane-management"})";
    const auto identity = json::decodeBytes<StoredIdentity>(text);
    EXPECT_EQ(identity.device.id.raw(), QStringLiteral("5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b"));
    EXPECT_EQ(identity.endpoint, QUrl(QStringLiteral("https://manage.example.net/orvane-management")));
    EXPECT_EQ(json::write(json::encode(identity)),
              QByteArray(R"({"device":{"id":"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b","key":"k1","tenant":"t1"},)"
                         R"("endpoint":"https://manage.example.net/orvane-management"})"));
    for (const char* bad : {R"({"device":{"id":"x","key":"k","tenant":"t"},"endpoint":"https://a"})",
                            R"({"device":{"id":"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b","key":"k"},"endpoint":"https://a"})",
                            R"({"device":{"id":"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b","key":"k","tenant":"t"}})",
                            R"({"device":{"id":"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b","key":"k","tenant":"t"},"endpoint":""})",
                            R"({"device":{"id":"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b","key":"k","tenant":"t"},"endpoint":"https://a b"})",
                            R"({"device":{"id":"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b","key":"k","tenant":"t"},"endpoint":7})"})
        EXPECT_THROW(json::decodeBytes<StoredIdentity>(bad), json::DecodingError) << bad;
}

TEST(AgentRecordsTest, EnrollmentDerivedValues)
{
    const auto enrollment = [](const char* extra) {
        return json::decodeBytes<Enrollment>(QByteArray(R"({"endpoint":"https://e","enrollment":" tok\n")") + extra
                                             + "}");
    };
    const Enrollment blanks = enrollment(R"(,"clientId":" \t\n","clientType":"home")");
    EXPECT_EQ(blanks.token(), QStringLiteral("tok"));
    EXPECT_FALSE(blanks.hasAssignedClient());
    EXPECT_TRUE(blanks.canRegisterNewClient());
    EXPECT_EQ(blanks.registrationClientType(QStringLiteral("corporate"), QStringLiteral("home")), QStringLiteral("business"));
    EXPECT_EQ(blanks.registrationClientType(QStringLiteral("Corporate"), QStringLiteral("home")), QStringLiteral("home"));

    const Enrollment closed = enrollment(R"(,"allowNewClient":false,"clientId":null)");
    EXPECT_FALSE(closed.hasAssignedClient());
    EXPECT_FALSE(closed.canRegisterNewClient());

    const Enrollment assigned = enrollment(R"(,"clientId":"c-1","allowNewClient":true)");
    EXPECT_TRUE(assigned.hasAssignedClient());
    EXPECT_FALSE(assigned.canRegisterNewClient());
    EXPECT_EQ(assigned.registrationClientType(QStringLiteral("corporate"), QStringLiteral("home")), QString());
    EXPECT_EQ(enrollment(R"(,"clientId":"c-1","clientType":"school")")
                  .registrationClientType(QStringLiteral("corporate"), QStringLiteral("home")),
              QStringLiteral("school"));

    const Enrollment full = enrollment(
        R"(,"deviceName":"Reception","deviceUser":"amy","clientName":"Harbour","selfService":true,"supportCompany":"IT",)"
        R"("registration":{"userName":"amy","deviceType":"corporate","clientType":"business","newClient":true,)"
        R"("companyName":"Harbour","companyCode":"HB-1"})");
    ASSERT_TRUE(full.registration);
    EXPECT_TRUE(full.registration->newClient);
    EXPECT_EQ(full.registration->companyCode, QStringLiteral("HB-1"));
    EXPECT_EQ(full.supportCompany, QStringLiteral("IT"));
    EXPECT_EQ(full.selfService, true);
    EXPECT_EQ(json::decodeBytes<Registration>(json::write(json::encode(*full.registration))), *full.registration);

    for (const char* bad : {R"({"enrollment":"t"})", R"({"endpoint":"e","enrollment":null})",
                            R"({"endpoint":"e","enrollment":"t","allowNewClient":"yes"})",
                            R"({"endpoint":"e","enrollment":"t","registration":{"userName":"a"}})"})
        EXPECT_THROW(json::decodeBytes<Enrollment>(bad), json::DecodingError) << bad;
}
