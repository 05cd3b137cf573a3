#include "service/DeviceIdentity.h"
#include "service/Enrollment.h"
#include "service/Heartbeat.h"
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
        {"https://manage.example.net/m%41", invalid},
        {"https://manage.example.net/%7Em", invalid},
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

TEST(AgentRecordsTest, HeartbeatReplies)
{
    const Heartbeat empty = json::decodeBytes<Heartbeat>("{}");
    EXPECT_FALSE(empty.agentUpdate || empty.command || empty.diagnostic || empty.support || empty.observedIp);
    const Heartbeat nulls = json::decodeBytes<Heartbeat>(
        R"({"agentUpdate":null,"command":null,"diagnostic":null,"support":null,"observedIp":null})");
    EXPECT_FALSE(nulls.agentUpdate || nulls.command || nulls.diagnostic || nulls.support || nulls.observedIp);

    const QByteArray session = test::fixture(QStringLiteral("service/session-state.json"));
    const Heartbeat full = json::decodeBytes<Heartbeat>(
        R"({"agentUpdate":{"id":"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9","targetVersion":"3.2.1"},)"
        R"("command":{"id":"1b4e28ba-2fa1-11d2-883f-0016d3cca427","action":"summary","expires":1717171727.5},)"
        R"("diagnostic":{"id":"6f1c2a34-9b1e-4c5d-8e7f-0a1b2c3d4e5f","section":"storage","expires":1717171800,"elevated":true},)"
        R"("observedIp":"203.0.113.7","unknown":[1,2],"support":)"
        + session + "}");
    ASSERT_TRUE(full.agentUpdate && full.command && full.diagnostic && full.support);
    EXPECT_EQ(full.agentUpdate->id.raw(), QStringLiteral("0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9"));
    EXPECT_EQ(full.agentUpdate->targetVersion, QStringLiteral("3.2.1"));
    EXPECT_EQ(full.command->action, QStringLiteral("summary"));
    EXPECT_EQ(full.diagnostic->section, QStringLiteral("storage"));
    EXPECT_EQ(full.diagnostic->expires, 1717171800.0);
    EXPECT_TRUE(full.diagnostic->elevated);
    EXPECT_EQ(full.support->technicianName, QStringLiteral("Sam Ruiz"));
    EXPECT_EQ(full.observedIp, QStringLiteral("203.0.113.7"));
    EXPECT_FALSE(json::decodeBytes<Heartbeat>(R"({"agentUpdate":{"id":"0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9"}})")
                     .agentUpdate->targetVersion);

    for (const char* bad : {R"({"agentUpdate":{"targetVersion":"1"}})",
                            R"({"diagnostic":{"id":"6f1c2a34-9b1e-4c5d-8e7f-0a1b2c3d4e5f","section":"s","expires":1}})",
                            R"({"diagnostic":{"id":"6f1c2a34-9b1e-4c5d-8e7f-0a1b2c3d4e5f","section":"s","expires":"1","elevated":false}})",
                            R"({"support":{}})", R"({"observedIp":7})", "[]"})
        EXPECT_THROW(json::decodeBytes<Heartbeat>(bad), json::DecodingError) << bad;
}
