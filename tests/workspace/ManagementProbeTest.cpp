#include "ProbeNamespace.h"
#include "WorkspaceTestSupport.h"
#include "collect/windows/Diagnostics.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "collect_windows/Gzip.h"
#include "fakes/FakeAgentJobs.h"
#include "fakes/FakeManagementService.h"
#include "fakes/FakeWinRM.h"
#include "fakes/FakeWinRMSignIn.h"
#include "support/InstantClock.h"
#include "support/ToolRoot.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QString pingPath = QStringLiteral("/usr/bin/ping");
const QString signIn = QStringLiteral("Sign in to Managed Devices to look for an enrolled agent.");
const QString unavailable =
    QStringLiteral("The selected enrollment is unavailable. Refresh Managed Devices and select it again.");
const QString noSession =
    QStringLiteral("No verified management session. Configure direct WinRM HTTPS or select an enrolled agent.");
const QString agentPassed = QStringLiteral("The enrolled agent returned target information over HTTPS.");
const QString notApplicable = QStringLiteral("Direct WinRM operates without an enrolled agent.");
const QString reason = QStringLiteral("Orvane target probe");

QByteArray probePayload()
{
    return gzip(fixture(QStringLiteral("clixml/pscustomobject-all-primitives.1.xml")));
}

struct NoApplications final : RunningApplications {
    QList<qint64> withBundleIdentifier(const QString&) const override { return {}; }
};

// A model whose agent requests go to a fake service and whose WinRM client
// trusts the test CA; the bundle holds the dashboard's programs.
class ManagementProbeTest : public testing::Test {
protected:
    ManagementProbeTest()
    {
        for (const char* name : {"Core.psm1", "TargetCollector.psm1"})
            writeFile(bundle_.path() + QStringLiteral("/Contents/Resources/Windows/") + QLatin1StringView(name),
                      "# module\n");
        tools_.addTool(pingPath, "", 0);
        LocalWorkspaceModel::Environment environment;
        environment.local.root = tools_.path();
        environment.network.pingTool = tools_.file(pingPath);
        environment.agent = AgentSearch{&applications_, {dir_.filePath(QStringLiteral("Applications"))}};
        environment.clock = &clock_;
        environment.winRMHttps = HttpsConfiguration{TestPki::shared().caFile()};
        environment.agentClock = &agentClock_;
        model_ = std::make_unique<LocalWorkspaceModel>(std::move(environment));
        service_.on("POST", "/v1/client-inventory",
                    [](const FakeRequest&, FakeReply& reply) { reply.sendJson(200, QJsonObject{}); });
    }

    LocalWorkspaceModel& model() { return *model_; }
    WorkspaceState& state() { return WorkspaceModelAccess::state(*model_); }
    API api() const { return service_.api(QStringLiteral("operator-token")); }
    void probe(const ProbeTarget& target, std::optional<API> api, bool canRequestDiagnostics = true,
               const std::optional<WinRMConfiguration>& winRM = std::nullopt)
    {
        model().probe(target, ScanOptions{}, api, canRequestDiagnostics, winRM);
        ASSERT_TRUE(pumpUntil([this] { return !model_->hasTask(); }, 60000));
    }
    DetectionResult rowOf(DetectionMethod method) const
    {
        return model_->detections().value(method, DetectionResult(DetectionState::notTested, QStringLiteral("(none)")));
    }
    QStringList requestPaths() const
    {
        QStringList paths;
        for (const FakeRequest& request : service_.requests())
            if (request.path != u"/v1/client-inventory")
                paths.append(QString::fromLatin1(request.method) + u' ' + request.path);
        return paths;
    }

    WorkspaceBundle bundle_;
    ToolRoot tools_;
    ManualClock clock_;
    InstantClock agentClock_;
    NoApplications applications_;
    QTemporaryDir dir_;
    FakeManagementService service_;
    FakeAgentJobs agents_{service_};
    std::unique_ptr<LocalWorkspaceModel> model_;
};

const Identifier& deviceID()
{
    static const Identifier id = *Identifier::parse(u"5f0c2a4e-8b1d-4c3a-9e7f-1a2b3c4d5e6f");
    return id;
}

QJsonObject listedDevice(const QString& platform, bool online = true, std::optional<int> diagnostics = 1,
                         bool revoked = false)
{
    QJsonObject device = FakeAgentJobs::device(deviceID(), "FRONTDESK-01", platform, online, "frontdesk-01.corp");
    device.insert("revoked", revoked);
    if (diagnostics)
        device.insert("capabilities", QJsonObject{{"diagnostics", *diagnostics}});
    return device;
}

ProbeTarget managedTarget()
{
    return ProbeTarget(ProbeTarget::Managed{deviceID(), QStringLiteral("FRONTDESK-01"), std::nullopt});
}

TEST_F(ManagementProbeTest, AManagedDeviceIsLookedUpAndAskedThroughItsAgent)
{
    const QJsonObject summaryDevice = [] {
        QJsonObject d = listedDevice("win32", true, std::nullopt);
        d.insert("lastResult", QJsonObject{{"id", "1d8e7f6a-5b4c-4d3e-8f2a-1b0c9d8e7f6a"}, {"output", "{\"os\":\"Windows 11\"}"}});
        return d;
    }();
    const QString online = QStringLiteral("Online enrolled device · Agent 2.14.0.");
    const QString offline = QStringLiteral("Offline enrolled device · Agent 2.14.0.");
    const struct {
        const char* what;
        bool signedIn;
        bool allowed;
        QJsonArray listed;
        QList<FakeAgentJobs::Step> polls;
        DetectionResult agent;
        DetectionResult management;
        QStringList blocksAfterTheProbe;
        QStringList requests;
    } cases[] = {
        {"nobody signed in", false, true, {}, {}, {DetectionState::notTested, signIn},
         {DetectionState::fail, signIn}, {}, {}},
        {"the selected device revoked", true, true, {listedDevice("win32", true, 1, true)}, {},
         {DetectionState::notTested, unavailable}, {DetectionState::fail, unavailable}, {}, {"GET /v1/devices"}},
        {"a Windows agent with diagnostic sections", true, true, {listedDevice("win32")},
         {FakeAgentJobs::job("running", 50), FakeAgentJobs::completed(probePayload())},
         {DetectionState::pass, online, "Online"}, {DetectionState::pass, agentPassed},
         [] {
             QStringList t;
             for (const DiagnosticBlock& b : WindowsDiagnosticPayload::blocks(probePayload(), DiagnosticPage::dashboard))
                 t.append(b.title);
             return t;
         }(),
         {"GET /v1/devices", "POST /v1/devices/" + deviceID().raw() + "/scan", "GET /v1/diagnostic-jobs/{job}",
          "GET /v1/diagnostic-jobs/{job}"}},
        {"an offline device", true, true, {listedDevice("win32", false)}, {}, {DetectionState::pass, offline, "Offline"},
         {DetectionState::fail, offline}, {}, {"GET /v1/devices"}},
        {"an operator who may not ask", true, false, {listedDevice("win32")}, {}, {DetectionState::pass, online, "Online"},
         {DetectionState::fail, QStringLiteral("This operator cannot request agent diagnostics.")}, {},
         {"GET /v1/devices"}},
        {"a job that fails", true, true, {listedDevice("win32")}, {FakeAgentJobs::job("failed", 0, "The agent is busy.")},
         {DetectionState::pass, online, "Online"}, {DetectionState::fail, QStringLiteral("The agent is busy.")}, {},
         {"GET /v1/devices", "POST /v1/devices/" + deviceID().raw() + "/scan", "GET /v1/diagnostic-jobs/{job}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        agents_.devices({c.listed});
        agents_.polls(c.polls);
        const qsizetype before = requestPaths().size();
        probe(managedTarget(), c.signedIn ? std::optional(api()) : std::nullopt, c.allowed);

        EXPECT_EQ(rowOf(DetectionMethod::agent).state, c.agent.state);
        EXPECT_EQ(rowOf(DetectionMethod::agent).detail, c.agent.detail);
        EXPECT_EQ(rowOf(DetectionMethod::agent).text, c.agent.text);
        EXPECT_EQ(rowOf(DetectionMethod::management).state, c.management.state);
        EXPECT_EQ(rowOf(DetectionMethod::management).detail, c.management.detail);
        EXPECT_EQ(model().managedDevice().has_value(), c.agent.state == DetectionState::pass);
        EXPECT_EQ(state().canRequestManagedScans, c.allowed);
        EXPECT_FALSE(state().directWinRM);
        EXPECT_FALSE(model().failures().contains(DiagnosticPage::dashboard));
        const QStringList blocks = blockTitles(model().readings().value(DiagnosticPage::dashboard));
        EXPECT_EQ(blocks, QStringList({"Target Device", "Detection Methods"}) + c.blocksAfterTheProbe);

        QStringList paths = requestPaths().mid(before);
        paths.replaceInStrings(agents_.jobID().raw(), QStringLiteral("{job}"));
        EXPECT_EQ(paths, c.requests);
        if (c.requests.size() > 1) {
            const QJsonObject job = agents_.scanRequests().last();
            EXPECT_EQ(job, QJsonObject({{"section", "Probe"}, {"parameters", QJsonObject()}, {"reason", reason}}));
        }
        Diagnostics::waitForCancelRequests();
        EXPECT_TRUE(agents_.cancelled().isEmpty());
    }

    // Without the diagnostics capability, and for a Mac, a system summary.
    for (const QJsonObject& device : {summaryDevice, [&] {
             QJsonObject mac = summaryDevice;
             mac.insert("platform", "darwin");
             return mac;
         }()}) {
        QJsonObject before = device;
        before.remove("lastResult");
        agents_.devices({{before}});
        agents_.summaries({{before}, {device}});
        probe(managedTarget(), api());
        EXPECT_EQ(rowOf(DetectionMethod::management).detail, agentPassed);
        const LocalReading dashboard = model().readings().value(DiagnosticPage::dashboard);
        ASSERT_EQ(blockTitles(dashboard), QStringList({"Target Device", "Detection Methods", "Agent System Summary"}));
        EXPECT_EQ(dashboard.blocks.last().detail, QStringLiteral("{\n    \"os\": \"Windows 11\"\n}"));
        EXPECT_EQ(agents_.summaryRequests().last(),
                  QJsonObject({{"action", "system.summary"}, {"reason", reason}}));
    }
}

TEST_F(ManagementProbeTest, CancellingDuringTheAgentJobCancelsTheJobAndWritesNoVerdict)
{
    agents_.devices({{listedDevice("win32")}});
    agents_.polls({FakeAgentJobs::job("running", 10)});
    agentClock_.onSleep([this] {
        if (agents_.pollCount() == 2)
            QMetaObject::invokeMethod(model_.get(), [this] { model().editTarget(); }, Qt::QueuedConnection);
    });
    probe(managedTarget(), api());
    Diagnostics::waitForCancelRequests();
    EXPECT_EQ(agents_.cancelled(), QList<Identifier>({agents_.jobID()}));
    EXPECT_TRUE(model().detections().isEmpty());
    EXPECT_FALSE(model().managedDevice());
    EXPECT_FALSE(model().readings().contains(DiagnosticPage::dashboard));
}

TEST_F(ManagementProbeTest, AWinRMConfigurationReadsThePCDirectlyWithoutALookup)
{
    OV_IN_PROBE_NAMESPACE();
    const QByteArray payload = probePayload();
    FakeHttpsServer server;
    FakeWinRM pc(server, {.ourClient = false, .program = [payload](const FakeWinRM::Command&) {
                              return FakeWinRM::Output{.stdoutBytes = "OV_DIAGNOSTIC {\"payload\":\"" + payload.toBase64()
                                                                      + "\"}\r\n"};
                          }});
    const FakeWinRMSignIn basic(server, {.offered = {"Basic realm=\"WSMAN\""},
                                         .basicAccount = "alice:Winter-2024",
                                         .signedInHandler = pc.handler()});
    const auto configured = [&](const char* password) {
        return WinRMConfiguration(WinRMTarget(QStringLiteral("127.0.0.1"), server.port()),
                                  WinRMAuthentication::windows(QStringLiteral("alice"), QString::fromLatin1(password)));
    };

    probe(ProbeTarget(QStringLiteral("127.0.0.1")), api(), true, configured("Winter-2024"));
    EXPECT_EQ(rowOf(DetectionMethod::management).state, DetectionState::pass);
    EXPECT_EQ(rowOf(DetectionMethod::management).detail,
              QStringLiteral("Direct WinRM HTTPS returned Windows CIM and local collector data."));
    EXPECT_EQ(rowOf(DetectionMethod::agent).state, DetectionState::notApplicable);
    EXPECT_EQ(rowOf(DetectionMethod::agent).detail, notApplicable);
    ASSERT_TRUE(state().directWinRM);
    EXPECT_FALSE(model().managedDevice());
    QStringList expected = {"Target Device", "Detection Methods"};
    for (const DiagnosticBlock& block : WindowsDiagnosticPayload::blocks(payload, DiagnosticPage::dashboard))
        expected.append(block.title);
    EXPECT_EQ(blockTitles(model().readings().value(DiagnosticPage::dashboard)), expected);
    EXPECT_EQ(requestPaths(), QStringList());

    probe(ProbeTarget(QStringLiteral("127.0.0.1")), api(), true, configured("wrong"));
    EXPECT_EQ(rowOf(DetectionMethod::management).state, DetectionState::fail);
    EXPECT_FALSE(rowOf(DetectionMethod::management).detail.isEmpty());
    EXPECT_EQ(model().failures().value(DiagnosticPage::dashboard), rowOf(DetectionMethod::management).detail);
    EXPECT_EQ(rowOf(DetectionMethod::agent).detail, notApplicable);
    EXPECT_FALSE(state().directWinRM);
    EXPECT_EQ(requestPaths(), QStringList());
}

TEST_F(ManagementProbeTest, APlainHostTriesWinRMHTTPSOn5986OrHintsAtHTTP)
{
    OV_IN_PROBE_NAMESPACE();
    {
        // Only WinRM HTTP answers, and nobody is signed in.
        Listener http(QStringLiteral("127.0.0.1"), 5985);
        probe(ProbeTarget(QStringLiteral("127.0.0.1")), std::nullopt);
        const QString hint = QStringLiteral(
            "The PC accepts WinRM HTTP. Direct collection in this build requires a trusted WinRM HTTPS endpoint.");
        EXPECT_EQ(rowOf(DetectionMethod::agent).detail, signIn);
        EXPECT_EQ(rowOf(DetectionMethod::management).state, DetectionState::fail);
        EXPECT_EQ(rowOf(DetectionMethod::management).detail, hint);
        EXPECT_EQ(model().failures().value(DiagnosticPage::dashboard), hint);
    }

    // 5986 answers and no device matches: the operator's own sign-in on the resolved host.
    const QByteArray payload = probePayload();
    FakeHttpsServer server({.port = 5986});
    FakeWinRM pc(server, {.program = [payload](const FakeWinRM::Command&) {
                              return FakeWinRM::Output{.stdoutBytes = "OV_DIAGNOSTIC {\"payload\":\"" + payload.toBase64()
                                                                      + "\"}\r\n"};
                          }});
    agents_.devices({{listedDevice("win32")}});
    probe(ProbeTarget(QStringLiteral("127.0.0.1")), api());
    EXPECT_EQ(rowOf(DetectionMethod::winRMHTTPS).state, DetectionState::pass);
    EXPECT_EQ(rowOf(DetectionMethod::management).state, DetectionState::pass);
    ASSERT_TRUE(state().directWinRM);
    EXPECT_EQ(state().directWinRM->target().endpointText(), QStringLiteral("https://127.0.0.1:5986/wsman"));
    EXPECT_EQ(rowOf(DetectionMethod::agent).detail, notApplicable);
    EXPECT_FALSE(model().managedDevice());
    // The early lookup, and no second one.
    EXPECT_EQ(requestPaths(), QStringList({"GET /v1/devices"}));
    EXPECT_EQ(pc.problems(), QStringList());
}

} // namespace
} // namespace ov
