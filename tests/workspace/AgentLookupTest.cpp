#include "fakes/FakeAgentJobs.h"
#include "fakes/FakeManagementService.h"
#include "workspace/AgentLookup.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;

const QString none = QStringLiteral("No matching enrollment in this operator’s Managed Devices scope.");
const QString several =
    QStringLiteral("More than one managed device matches. Select the intended device in Managed Devices or configure "
                   "direct WinRM.");
const QString unavailable =
    QStringLiteral("The selected enrollment is unavailable. Refresh Managed Devices and select it again.");

QJsonObject listed(const char* id, const char* name, std::optional<QString> hostname, bool online = true,
                   bool revoked = false)
{
    QJsonObject device = FakeAgentJobs::device(*Identifier::parse(QString::fromLatin1(id)), QString::fromLatin1(name),
                                               "win32", online, std::move(hostname));
    device.insert("revoked", revoked);
    return device;
}

const char* const a = "aaaaaaaa-0000-4000-8000-000000000001";
const char* const b = "bbbbbbbb-0000-4000-8000-000000000002";

TEST(AgentLookupTest, MatchesTheHostByNameThenByShortName)
{
    const struct {
        const char* what;
        QString host;
        QJsonArray devices;
        std::optional<const char*> selected;
        std::optional<const char*> found;
        QString detail;
    } cases[] = {
        {"capitals and a trailing dot", "PC01.", {listed(a, "x", "pc01")}, {}, a, "Online enrolled device · Agent 2.14.0."},
        {"dots at both ends", ".Pc01..", {listed(a, "x", "pc01")}, {}, a, "Online enrolled device · Agent 2.14.0."},
        {"the name of a device without host name", "frontdesk", {listed(a, "FRONTDESK", std::nullopt)}, {}, a,
         "Online enrolled device · Agent 2.14.0."},
        {"a short host name", "pc01", {listed(a, "x", "PC01.corp.local")}, {}, a, "Online enrolled device · Agent 2.14.0."},
        {"a host name that starts with a dot", "pc01", {listed(a, "x", ".pc01.corp")}, {}, a,
         "Online enrolled device · Agent 2.14.0."},
        {"an offline device", "pc01", {listed(a, "x", "pc01", false)}, {}, a, "Offline enrolled device · Agent 2.14.0."},
        {"the full name before the short one", "pc01", {listed(b, "x", "pc01.corp"), listed(a, "y", "pc01")}, {}, a,
         "Online enrolled device · Agent 2.14.0."},
        {"a full name against a short host name", "pc01.corp.local", {listed(a, "x", "pc01")}, {}, {}, none},
        {"the short-name rule ignores names", "pc01", {listed(a, "pc01.corp", std::nullopt)}, {}, {}, none},
        {"blanks stay", " pc01", {listed(a, "x", "pc01")}, {}, {}, none},
        {"revoked devices are no candidates", "pc01", {listed(a, "x", "pc01", true, true)}, {}, {}, none},
        {"two devices of one name", "pc01", {listed(a, "x", "pc01"), listed(b, "y", "PC01.")}, {}, {}, several},
        {"two by the short name", "pc01", {listed(a, "x", "pc01.a"), listed(b, "y", "pc01.b")}, {}, {}, several},
        {"the selected device, whatever the host", "other", {listed(b, "x", "pc01"), listed(a, "y", "z")}, a, a,
         "Online enrolled device · Agent 2.14.0."},
        {"the selected device revoked", "pc01", {listed(a, "x", "pc01", true, true)}, a, {}, unavailable},
        {"the selected device not listed", "pc01", {listed(b, "x", "pc01")}, a, {}, unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManagementService service;
        FakeAgentJobs agents(service);
        agents.devices({c.devices});
        const std::optional<Identifier> selected =
            c.selected ? Identifier::parse(QString::fromLatin1(*c.selected)) : std::nullopt;
        const AgentMatch match = findAgent(c.host, selected, service.api(QStringLiteral("operator-token")), {});
        EXPECT_EQ(match.device ? match.device->id.raw() : QString(), c.found ? QString::fromLatin1(*c.found) : QString());
        EXPECT_EQ(match.evidence.detail, c.detail);
        EXPECT_EQ(match.evidence.state, c.found ? DetectionState::pass : DetectionState::notTested);
        if (c.found) {
            EXPECT_EQ(match.evidence.text, c.detail.startsWith(u"Online") ? u"Online" : u"Offline");
        }
        EXPECT_EQ(match.ambiguous, c.detail == several);
        EXPECT_EQ(match.foundNone(), !c.found && c.detail != several);
        EXPECT_EQ(agents.deviceListCount(), 1);
    }
}

TEST(AgentLookupTest, WithoutAListTheLookupReportsWhy)
{
    const AgentMatch signedOut = findAgent("pc01", std::nullopt, std::nullopt, {});
    EXPECT_EQ(signedOut.evidence.detail, QStringLiteral("Sign in to Managed Devices to look for an enrolled agent."));
    EXPECT_EQ(signedOut.evidence.state, DetectionState::notTested);
    EXPECT_TRUE(signedOut.foundNone());

    FakeManagementService service;
    service.on("GET", "/v1/devices", [](const FakeRequest&, FakeReply& reply) {
        FakeManagementService::sendError(reply, 500, QStringLiteral("The device list is unavailable."));
    });
    const AgentMatch failed = findAgent("pc01", std::nullopt, service.api(QStringLiteral("operator-token")), {});
    EXPECT_EQ(failed.evidence.detail,
              QStringLiteral("Managed Devices lookup did not complete: The device list is unavailable. (HTTP 500)"));
    EXPECT_TRUE(failed.foundNone());
}

} // namespace
} // namespace ov
