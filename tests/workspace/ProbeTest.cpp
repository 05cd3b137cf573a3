/*
 * Checks how LocalWorkspaceModel runs a probe, from the reset at its start to the rows, dashboard
 * and inventory it publishes. The fixture builds a model on fake tools, clocks and an application
 * list; a test starts a probe, waits until the model has no task and then reads the model. Row
 * states are also recorded as the model signals them, so a test can check states that were
 * overwritten or cleared later. Tests that depend on name lookups, open ports or a live SSH server
 * enter the probe namespace first.
 */
#include "ProbeNamespace.h"
#include "WorkspaceTestSupport.h"
#include "fakes/FakeManagementService.h"
#include "support/SshServer.h"
#include "support/ToolRoot.h"
#include "workspace/LocalWorkspaceModel.h"
#include "workspace/RemoteProbe.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QString pingPath = QStringLiteral("/usr/bin/ping");
const QString inventoryRoute = QStringLiteral("/v1/client-inventory");

// Ignores the identifier it is asked for, so a test that fills pids makes the agent count as
// running. With the empty default list nothing is found.
struct NoApplications final : RunningApplications {
    QList<qint64> pids;
    QList<qint64> withBundleIdentifier(const QString&) const override { return pids; }
};

void acceptInventory(FakeManagementService& service)
{
    service.on("POST", inventoryRoute, [](const FakeRequest&, FakeReply& reply) { reply.sendJson(200, QJsonObject{}); });
}

// Filters by path alone and keeps the order in which the service lists its requests. An empty list
// means that nothing was published.
QList<FakeRequest> inventoryPosts(const FakeManagementService& service)
{
    QList<FakeRequest> posts;
    for (const FakeRequest& request : service.requests())
        if (request.path == inventoryRoute)
            posts.append(request);
    return posts;
}

QStringList titles(const LocalReading& reading)
{
    QStringList list;
    for (const DiagnosticBlock& block : reading.blocks)
        list.append(block.title);
    return list;
}

class ProbeTest : public testing::Test {
protected:
    ProbeTest() { renew(); }

    // Replaces the model, so anything seeded through state() before is lost, and references to the
    // old state dangle. Tests therefore call this first and seed afterwards. The recorded rows in
    // seen_ are kept across the change.
    void renew(const QString& ssh = LocalDiagnostics::defaultSSHProgram, const Clock* networkClock = &Clock::system())
    {
        LocalWorkspaceModel::Environment environment;
        environment.local.root = tools_.path();
        environment.local.ssh = ssh;
        // Points the ping step into the tool root, so a test decides with addTool or addScript
        // what a ping does and can look up whether it was called.
        environment.network.pingTool = tools_.file(pingPath);
        // A clock separate from the model's own: time limits in the network step run on system
        // time by default, while clock_ stays under the test's control.
        environment.network.clock = networkClock;
        // No test creates this directory, so an agent installed on the machine that runs the tests
        // is not picked up.
        environment.agent = AgentSearch{&applications_, {dir_.filePath(QStringLiteral("Applications"))}};
        environment.clock = &clock_;
        model_ = std::make_unique<LocalWorkspaceModel>(std::move(environment));
        // Each row as it reached the model, to see what a cancelled run published.
        QObject::connect(model_.get(), &LocalWorkspaceModel::detectionsChanged, [this] {
            // Appends the whole table on each signal, so the same pair can occur many times. The
            // tests ask whether a pair occurs, not how often.
            for (auto it = model_->detections().begin(); it != model_->detections().end(); ++it)
                seen_.append({it.key(), it->state});
        });
    }

    LocalWorkspaceModel& model() { return *model_; }
    WorkspaceState& state() { return WorkspaceModelAccess::state(*model_); }
    // The result has to be asserted: after a timeout the model still has a task, and what a test
    // read from it would be half finished.
    bool waitUntilIdle() { return pumpUntil([this] { return !model_->hasTask(); }, 60000); }
    // Looks at the recorded history, not at the current table. A row that went from testing to
    // pass is found under both states.
    bool sawRow(DetectionMethod method, DetectionState state) const
    {
        return seen_.contains(std::pair{method, state});
    }
    void probe(const ProbeTarget& target, const std::optional<API>& api = std::nullopt,
               const std::optional<WinRMConfiguration>& winRM = std::nullopt)
    {
        model().probe(target, ScanOptions{}, api, true, winRM);
    }
    // A row that does not exist comes back as notTested with the detail "(none)". Checking the
    // state alone therefore cannot tell an absent row from an untested one; the detail or text
    // can.
    DetectionResult rowOf(DetectionMethod method) const
    {
        return model_->detections().value(method, DetectionResult(DetectionState::notTested, QStringLiteral("(none)")));
    }
    // Collects the value of each field with this label in the published dashboard. Because labels
    // contain the port, the size of the list shows which port was used: one entry for "WINRM 5999"
    // and none for "WINRM 5986" after a probe with port 5999. Without a dashboard the list is
    // empty.
    QStringList detectionField(const QString& label) const
    {
        const DiagnosticBlock* block =
            findBlock(model_->readings().value(DiagnosticPage::dashboard).blocks, QStringLiteral("Detection Methods"));
        QStringList values;
        if (block)
            for (const DiagnosticField& field : block->fields)
                if (field.label == label)
                    values.append(field.value);
        return values;
    }

    WorkspaceBundle bundle_;
    ToolRoot tools_;
    ManualClock clock_;
    NoApplications applications_;
    QTemporaryDir dir_;
    // Declared after clock_ and applications_, whose addresses the environment holds, so the model
    // is destroyed before them.
    std::unique_ptr<LocalWorkspaceModel> model_;
    QList<std::pair<DetectionMethod, DetectionState>> seen_;
};

TEST_F(ProbeTest, RefusedWhileAnOperationRunsChangesNothing)
{
    int ended = 0;
    // Keeps the model busy, which is what makes it refuse the probe below. The operation is given
    // the address of a local variable, so it has to end before this test returns.
    WorkspaceModelAccess::startWaiting(model(), &ended);
    const QUuid revision = model().targetRevision();
    // Something a probe of another target would discard, as StartResetsTheTargetState shows. It is
    // inserted before the spy exists, so the signal count covers the refused call alone.
    state().readings.insert(DiagnosticPage::network, LocalReading{DiagnosticPage::network});
    QSignalSpy changes(&model(), &LocalWorkspaceModel::changed);

    probe(remoteTarget());

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model().targetRevision(), revision);
    EXPECT_TRUE(model().target().isLocal());
    EXPECT_FALSE(model().isProbing());
    EXPECT_TRUE(model().readings().contains(DiagnosticPage::network));
    // Ends the waiting operation; the wait after it lets the model become idle before the local
    // variables go away.
    model().editTarget();
    ASSERT_TRUE(waitUntilIdle());
}

TEST_F(ProbeTest, StartResetsTheTargetState)
{
    struct Case {
        const char* name;
        ProbeTarget target;
        bool passConfiguration;
        bool keepsOtherPages;
        bool keepsConfiguration;
    };
    // A fresh model targets this Mac, so the first two cases keep the target and the third changes
    // it. Passing a configuration clears the other pages just as a new target does. Only the first
    // case keeps both the pages and the configuration.
    const Case cases[] = {
        {"same target without a configuration", ProbeTarget(ProbeTarget::Local{}), false, true, true},
        {"same target with a configuration", ProbeTarget(ProbeTarget::Local{}), true, false, false},
        {"another target", remoteTarget(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        // Taken after renew, since the reference points into the current model.
        WorkspaceState& s = state();
        s.readings.insert(DiagnosticPage::network, LocalReading{DiagnosticPage::network});
        s.readings.insert(DiagnosticPage::dashboard, LocalReading{DiagnosticPage::dashboard});
        s.failures.insert(DiagnosticPage::storage, QStringLiteral("Storage failed."));
        s.failures.insert(DiagnosticPage::dashboard, QStringLiteral("Dashboard failed."));
        s.configuredWinRM = configuration(WinRMAuthentication::windows("CORP\\old", "x"), 5985);
        s.directWinRM = winRM();
        s.managedDevice = managedDevice("win32");
        s.canRequestManagedScans = true;
        s.detections.insert(DetectionMethod::dns, row(DetectionState::pass));
        s.issue = QStringLiteral("Old problem.");
        s.targetIsEdited = true;
        // Read after the seeding and right before the probe, so a difference can only come from
        // the probe.
        const QUuid revision = model().targetRevision();

        probe(c.target, std::nullopt,
              c.passConfiguration ? std::optional(configuration(WinRMAuthentication::integrated(), 5999))
                                  : std::nullopt);

        // These checks follow the call without any wait, so they describe the state a probe starts
        // with, not its result.
        EXPECT_NE(model().targetRevision(), revision);
        EXPECT_EQ(model().target(), c.target);
        EXPECT_EQ(model().readings().contains(DiagnosticPage::network), c.keepsOtherPages);
        EXPECT_EQ(model().failures().contains(DiagnosticPage::storage), c.keepsOtherPages);
        EXPECT_FALSE(model().readings().contains(DiagnosticPage::dashboard));
        EXPECT_FALSE(model().failures().contains(DiagnosticPage::dashboard));
        // With a configuration passed, a value is present either way, so the port tells old from
        // new: 5985 was seeded and 5999 is expected.
        if (c.passConfiguration)
            EXPECT_EQ(model().winRMPort(), 5999);
        else
            EXPECT_EQ(s.configuredWinRM.has_value(), c.keepsConfiguration);
        EXPECT_FALSE(s.directWinRM);
        EXPECT_FALSE(s.targetIsEdited);
        EXPECT_FALSE(s.canRequestManagedScans);
        EXPECT_FALSE(model().managedDevice());
        EXPECT_TRUE(model().detections().isEmpty());
        EXPECT_FALSE(model().issue());
        EXPECT_TRUE(model().isProbing());
        EXPECT_EQ(model().active(), DiagnosticPage::dashboard);
        EXPECT_EQ(model().count(), 0);
        EXPECT_EQ(model().total(), 1);
        // Stops the probe that was just started, so the next case does not replace a model that is
        // still busy.
        model().editTarget();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_FALSE(model().isProbing());
        EXPECT_FALSE(model().active());
    }
}

TEST_F(ProbeTest, ThisMacWithoutTheAgent)
{
    probe(ProbeTarget(ProbeTarget::Local{}));
    ASSERT_TRUE(waitUntilIdle());

    // Goes through the full set of methods, so one that is added later lands in the last branch
    // and has to be N/A for this Mac or get a branch of its own.
    for (DetectionMethod method : DetectionMethod::allCases()) {
        SCOPED_TRACE(method.rawValue().toStdString());
        const DetectionResult result = rowOf(method);
        if (method == DetectionMethod::management) {
            EXPECT_EQ(result.state, DetectionState::pass);
            EXPECT_EQ(result.text, QStringLiteral("Pass"));
            EXPECT_EQ(result.detail, QStringLiteral("Native local diagnostics returned data."));
        } else if (method == DetectionMethod::agent) {
            EXPECT_EQ(result.state, DetectionState::notTested);
            EXPECT_EQ(result.text, QStringLiteral("Not found"));
        } else {
            EXPECT_EQ(result.state, DetectionState::notApplicable);
            EXPECT_EQ(result.text, QStringLiteral("N/A"));
            EXPECT_EQ(result.detail, QStringLiteral("This Mac is collected locally."));
        }
    }
    EXPECT_EQ(model().count(), 1);
    EXPECT_FALSE(model().isProbing());
    EXPECT_FALSE(model().active());
    EXPECT_FALSE(model().issue());
    ASSERT_TRUE(model().readings().contains(DiagnosticPage::dashboard));
    // The expected titles come from a direct read of the same tool root. Equal lists mean that the
    // probe puts no target or detection block in front for this Mac, unlike for other targets.
    // Values are left out of the comparison.
    LocalDiagnostics::LocalSources sources;
    sources.root = tools_.path();
    const LocalReading local = LocalDiagnostics::read(DiagnosticPage::dashboard, ScanOptions{}, std::nullopt, {}, sources);
    EXPECT_EQ(titles(model().readings().value(DiagnosticPage::dashboard)), titles(local));
}

TEST_F(ProbeTest, AScanCanStartWhenTheProbeTurnsIdle)
{
    // The window starts its dashboard scan from this very signal.
    bool started = false;
    // The signal also fires when the probe starts, hence the early return. At the end the model
    // must already be without a task, or it would refuse the scan started from here.
    QObject::connect(model_.get(), &LocalWorkspaceModel::isProbingChanged, model_.get(), [this, &started] {
        if (model().isProbing())
            return;
        EXPECT_FALSE(model().hasTask());
        model().run({DiagnosticPage::dashboard}, ScanOptions{}, std::nullopt, false);
        started = model().active().has_value();
    });
    probe(ProbeTarget(ProbeTarget::Local{}));
    // The scan started by the handler is a task too, so this wait covers the probe and the scan.
    ASSERT_TRUE(waitUntilIdle());
    // The handler holds a reference to a local variable, while the model lives on until the
    // fixture is destroyed.
    QObject::disconnect(model_.get(), &LocalWorkspaceModel::isProbingChanged, model_.get(), nullptr);

    EXPECT_TRUE(started);
    EXPECT_EQ(model().count(), 1);
    EXPECT_EQ(model().total(), 1);
    EXPECT_FALSE(model().active());
}

TEST_F(ProbeTest, ThisMacWithTheAgentRunningPublishesTheInventory)
{
    // Set before the probe, which asks for running applications while it works.
    applications_.pids = {4242};
    FakeManagementService service;
    acceptInventory(service);

    probe(ProbeTarget(ProbeTarget::Local{}), service.api(QStringLiteral("tok")));
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_EQ(rowOf(DetectionMethod::agent).text, QStringLiteral("Running"));
    const QList<FakeRequest> posts = inventoryPosts(service);
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_EQ(body.value("platform").toString(), QStringLiteral("darwin"));
    // This Mac is described by its platform alone; a device identifier would tie the inventory to
    // a managed device.
    EXPECT_FALSE(body.contains("deviceId"));
}

TEST_F(ProbeTest, DetectionFieldsAlwaysTenInRowOrder)
{
    // Filled with two of the ten rows, to show that the order and number of the fields do not
    // depend on the table.
    Detections detections;
    detections.insert(DetectionMethod::ssh, DetectionResult(DetectionState::pass, QStringLiteral("Port open.")));
    detections.insert(DetectionMethod::management, DetectionResult(DetectionState::fail, QStringLiteral("No."), QStringLiteral("Refused")));
    // 2222 appears in the SSH label and 5999 in the second WinRM label, while 5985 is fixed. A
    // value is the row's text, a dot and its detail: the failed row carries its own text and gives
    // "Refused · No.", and a row without a result ends after the dot.
    const QList<DiagnosticField> fields = RemoteProbe::detectionFields(detections, 2222, 5999);
    const QList<DiagnosticField> expected{
        {"DNS", "Untested · "},        {"PING", "Untested · "},   {"SSH 2222", "Pass · Port open."},
        {"SSH AUTH", "Untested · "},   {"WINRM 5985", "Untested · "}, {"WINRM 5999", "Untested · "},
        {"RPC 135", "Untested · "},    {"SMB 445", "Untested · "},    {"MGMT", "Refused · No."},
        {"AGENT", "Untested · "},
    };
    EXPECT_EQ(fields, expected);
}

TEST_F(ProbeTest, ManagedDeviceWithoutAHostMakesNoNetworkCall)
{
    // The tool is installed although it must not run: a ping would then be recorded, and the empty
    // call list below means something.
    tools_.addTool(pingPath, "", 0);
    const ProbeTarget target(ProbeTarget::Managed{Identifier::random(), QStringLiteral("FRONTDESK"), std::nullopt});
    probe(target);
    ASSERT_TRUE(waitUntilIdle());

    for (DetectionMethod method : RemoteProbe::networkRows()) {
        EXPECT_EQ(rowOf(method).state, DetectionState::notApplicable);
        EXPECT_EQ(rowOf(method).detail, QStringLiteral("The managed device has no network hostname."));
    }
    EXPECT_EQ(rowOf(DetectionMethod::sshAuth).state, DetectionState::notTested);
    EXPECT_EQ(rowOf(DetectionMethod::sshAuth).detail,
              QStringLiteral("Enter an SSH username or configure an SSH target to test authentication."));
    // Nobody is signed in to look the device up.
    const QString signIn = QStringLiteral("Sign in to Managed Devices to look for an enrolled agent.");
    EXPECT_EQ(rowOf(DetectionMethod::agent).state, DetectionState::notTested);
    EXPECT_EQ(rowOf(DetectionMethod::agent).detail, signIn);
    EXPECT_EQ(rowOf(DetectionMethod::management).state, DetectionState::fail);
    EXPECT_EQ(rowOf(DetectionMethod::management).detail, signIn);
    EXPECT_TRUE(tools_.calls(pingPath).isEmpty());

    const LocalReading dashboard = model().readings().value(DiagnosticPage::dashboard);
    EXPECT_EQ(titles(dashboard), (QStringList{"Target Device", "Detection Methods"}));
    EXPECT_EQ(dashboard.blocks[0].fields, (QList<DiagnosticField>{{"Target", "FRONTDESK"}}));
    EXPECT_EQ(dashboard.blocks[1].fields.size(), 10);
    // Equality is possible because the model takes this time from the manual clock, which no one
    // advances here.
    EXPECT_EQ(dashboard.collectedAt, clock_.currentDateTime());
    EXPECT_EQ(detectionField(QStringLiteral("AGENT")), QStringList{"Untested · " + signIn});
    EXPECT_EQ(detectionField(QStringLiteral("SSH 22")),
              QStringList{"N/A · The managed device has no network hostname."});
    EXPECT_EQ(model().count(), 1);
    EXPECT_FALSE(model().failures().contains(DiagnosticPage::dashboard));
    EXPECT_FALSE(model().issue());
}

TEST_F(ProbeTest, UnresolvableHostRunsNoSSH)
{
    // In the outer run this returns, so the rest of the body runs in the child alone. It has to
    // come before anything that listens on a port or changes the hosts file.
    OV_IN_PROBE_NAMESPACE();
    setHosts("");
    SshServer server;
    renew(server.ssh());
    probe(ProbeTarget(QStringLiteral("admin@nowhere.test")));
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_EQ(rowOf(DetectionMethod::dns).state, DetectionState::fail);
    for (DetectionMethod method : RemoteProbe::networkRows()) {
        if (method == DetectionMethod::dns)
            continue;
        EXPECT_EQ(rowOf(method).state, DetectionState::notTested);
        EXPECT_EQ(rowOf(method).detail, QStringLiteral("No authorized network test result."));
    }
    EXPECT_EQ(rowOf(DetectionMethod::sshAuth).detail, QStringLiteral("Authentication requires a reachable SSH port."));
    // The server could have answered, so an empty list shows that the failed lookup kept the probe
    // from trying to log in.
    EXPECT_TRUE(server.commands().isEmpty());
    // The progress texts came first, with the rows' fixed titles.
    EXPECT_TRUE(sawRow(DetectionMethod::ssh, DetectionState::testing));
}

TEST_F(ProbeTest, LocalNameFallbackOnlyWithoutSSHAndWinRM)
{
    OV_IN_PROBE_NAMESPACE();
    // Only the name with ".local" exists. A passing DNS row for "pc01" therefore proves the second
    // lookup, and a failing one proves that there was none.
    setHosts("127.0.0.1 pc01.local\n");
    tools_.addTool(pingPath, "", 0);
    // Listens on the port of the configured probes and not on 5986, which is why the first probe
    // finds its name but fails the HTTPS row.
    Listener winRM(QStringLiteral("127.0.0.1"), 5999);

    probe(ProbeTarget(QStringLiteral("pc01")));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(rowOf(DetectionMethod::dns).state, DetectionState::pass);
    EXPECT_EQ(rowOf(DetectionMethod::winRMHTTPS).state, DetectionState::fail);
    EXPECT_EQ(detectionField(QStringLiteral("WINRM 5986")).size(), 1);

    // A configured endpoint: no retry with ".local"; its port is the one tested.
    probe(ProbeTarget(QStringLiteral("pc01")), std::nullopt, configuration(WinRMAuthentication::integrated(), 5999));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(rowOf(DetectionMethod::dns).state, DetectionState::fail);

    // A numeric address needs no hosts entry, so this probe gets past the lookup and tests the
    // configured port itself.
    probe(ProbeTarget(QStringLiteral("127.0.0.1")), std::nullopt, configuration(WinRMAuthentication::integrated(), 5999));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(rowOf(DetectionMethod::winRMHTTPS).state, DetectionState::pass);
    EXPECT_EQ(detectionField(QStringLiteral("WINRM 5999")).size(), 1);
    EXPECT_EQ(detectionField(QStringLiteral("WINRM 5986")).size(), 0);
}

TEST_F(ProbeTest, VerifiedMacOverSSH)
{
    OV_IN_PROBE_NAMESPACE();
    tools_.addTool(pingPath, "", 0);
    SshServer server;
    // The answer to uname decides whether the target counts as a Mac; sw_vers feeds the Operating
    // System block. These are the two commands given an answer here, so the test looks at that
    // block for issues and not at the others.
    server.addCommand({"/usr/bin/uname", "-s"}, "Darwin\n");
    server.addCommand({"/usr/bin/sw_vers"}, fixture(QStringLiteral("macos/sw_vers.1.txt")));
    FakeManagementService service;
    acceptInventory(service);
    renew(server.ssh());
    const QString port = QString::number(server.port());
    // A leftover device from before the probe. The inventory at the end must not carry its
    // identifier.
    state().managedDevice = managedDevice("win32");

    probe(ProbeTarget(server.user() + u'@' + server.host() + u':' + port), service.api(QStringLiteral("tok")));
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_EQ(rowOf(DetectionMethod::ssh).state, DetectionState::pass);
    EXPECT_EQ(rowOf(DetectionMethod::sshAuth).state, DetectionState::pass);
    EXPECT_EQ(rowOf(DetectionMethod::sshAuth).detail,
              QStringLiteral("The SSH login succeeded and the target identified itself as macOS."));
    EXPECT_EQ(rowOf(DetectionMethod::management).state, DetectionState::pass);
    EXPECT_EQ(rowOf(DetectionMethod::management).detail, QStringLiteral("Direct macOS diagnostics via SSH."));
    EXPECT_TRUE(sawRow(DetectionMethod::sshAuth, DetectionState::testing));
    // The identity check comes first, before any reading, and its arguments arrive quoted one by
    // one. value(0) gives an empty string, not a crash, if no command came.
    EXPECT_EQ(server.commands().value(0), QStringLiteral("'/usr/bin/uname' '-s'"));
    EXPECT_GT(server.commands().size(), 1) << "the dashboard was read over SSH";

    const LocalReading dashboard = model().readings().value(DiagnosticPage::dashboard);
    // Guards the index accesses below: two blocks for the target and its rows, then those read
    // over SSH.
    ASSERT_GT(dashboard.blocks.size(), 2);
    EXPECT_EQ(dashboard.blocks[0].title, QStringLiteral("Target Device"));
    EXPECT_EQ(dashboard.blocks[1].title, QStringLiteral("Detection Methods"));
    EXPECT_EQ(dashboard.blocks[2].title, QStringLiteral("SSH Target"));
    const DiagnosticBlock* system = findBlock(dashboard.blocks, QStringLiteral("Operating System"));
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->issue) << system->issue->toStdString();
    EXPECT_EQ(detectionField(QStringLiteral("SSH ") + port).size(), 1);
    EXPECT_EQ(model().remoteIdentity(), server.user());
    ASSERT_TRUE(model().scheduledTaskTarget());
    EXPECT_TRUE(model().scheduledTaskTarget()->asMac()->ssh);

    // Published without a device: the readings did not come through the service.
    const QList<FakeRequest> posts = inventoryPosts(service);
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_EQ(body.value("name").toString(), server.host());
    EXPECT_FALSE(body.contains("deviceId"));
}

TEST_F(ProbeTest, SSHFailuresBecomeTheSSHAuthRow)
{
    OV_IN_PROBE_NAMESPACE();
    tools_.addTool(pingPath, "", 0);
    SshServer server;
    server.addCommand({"/usr/bin/uname", "-s"}, "Linux\n");
    struct Case {
        const char* name;
        QString ssh;
        QString detailStart;
    };
    // The first login works but uname reports Linux; the second is refused before any command
    // runs. Both must end in the same state apart from the detail of the authentication row.
    const Case cases[] = {
        {"not a Mac", server.ssh(), QStringLiteral("The SSH host did not identify itself as macOS.")},
        {"refused login", server.sshWithUnauthorizedKey(), QStringLiteral("SSH could not connect to the configured Mac.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeManagementService service;
        acceptInventory(service);
        renew(c.ssh);
        probe(ProbeTarget(server.user() + QStringLiteral("@127.0.0.1:") + QString::number(server.port())),
              service.api(QStringLiteral("tok")));
        ASSERT_TRUE(waitUntilIdle());

        EXPECT_EQ(rowOf(DetectionMethod::sshAuth).state, DetectionState::fail);
        // Compares the beginning only, so further text after it is allowed.
        EXPECT_TRUE(rowOf(DetectionMethod::sshAuth).detail.startsWith(c.detailStart))
            << rowOf(DetectionMethod::sshAuth).detail.toStdString();
        // Not enrolled either: nothing else can reach it.
        EXPECT_EQ(rowOf(DetectionMethod::management).state, DetectionState::fail);
        EXPECT_EQ(rowOf(DetectionMethod::management).detail,
                  QStringLiteral("No verified management session. Configure direct WinRM HTTPS or select an enrolled "
                                 "agent."));
        EXPECT_EQ(titles(model().readings().value(DiagnosticPage::dashboard)),
                  (QStringList{"Target Device", "Detection Methods"}));
        // Without a verified session there are no readings from the target, and so nothing to
        // publish. The failure is shown in the rows: the probe still counts as finished, and no
        // general issue is set.
        EXPECT_TRUE(inventoryPosts(service).isEmpty());
        EXPECT_FALSE(model().issue());
        EXPECT_EQ(model().count(), 1);
    }
}

TEST_F(ProbeTest, CancelledDuringTheSSHStepWritesNoFailure)
{
    OV_IN_PROBE_NAMESPACE();
    tools_.addTool(pingPath, "", 0);
    struct Case {
        const char* name;
        QStringList hangs;
    };
    const Case cases[] = {
        {"during verification", {"/usr/bin/uname", "-s"}},
        {"during the dashboard read", {"/usr/bin/sw_vers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SshServer server;
        const QString started = dir_.filePath(QStringLiteral("started"));
        // The directory is shared by both cases. A marker left by the first would end the second
        // one's wait before its command had started.
        QFile::remove(started);
        server.addCommand({"/usr/bin/uname", "-s"}, "Darwin\n");
        // The marker tells the test that the command is running; exec then turns the shell itself
        // into the sleep, so no extra process is left between. In the first case this replaces the
        // uname answer registered just above, so it has to come second.
        server.addScript(c.hangs, "touch '" + QFile::encodeName(started) + "'\nexec sleep 60\n");
        renew(server.ssh());
        seen_.clear();
        probe(ProbeTarget(server.user() + QStringLiteral("@127.0.0.1:") + QString::number(server.port())));
        ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(started); }, 60000));
        // Set while the probe runs, because its start clears the device. Finding it gone later is
        // then the work of signOut.
        state().managedDevice = managedDevice("darwin");

        model().signOut();
        ASSERT_TRUE(waitUntilIdle());

        // Checked in the history, since the table is empty after the cancellation and would hide a
        // result that was published for a moment.
        EXPECT_FALSE(sawRow(DetectionMethod::sshAuth, DetectionState::fail));
        EXPECT_FALSE(sawRow(DetectionMethod::sshAuth, DetectionState::pass));
        EXPECT_TRUE(model().detections().isEmpty());
        EXPECT_FALSE(model().managedDevice());
        EXPECT_FALSE(model().readings().contains(DiagnosticPage::dashboard));
        EXPECT_FALSE(model().failures().contains(DiagnosticPage::dashboard));
        EXPECT_FALSE(model().issue());
        EXPECT_FALSE(model().isProbing());
        EXPECT_FALSE(model().active());
        EXPECT_EQ(model().count(), 0);
    }
}

TEST_F(ProbeTest, CancelledDuringTheNetworkStepPublishesNoRow)
{
    OV_IN_PROBE_NAMESPACE();
    const QString started = dir_.filePath(QStringLiteral("ping-started"));
    tools_.addScript(pingPath, "touch '" + QFile::encodeName(started) + "'\nexec sleep 60\n");
    // A clock for the network step alone. It stands still until the test moves it, so the hanging
    // ping cannot time out before the cancellation.
    ManualClock network;
    renew(LocalDiagnostics::defaultSSHProgram, &network);

    probe(ProbeTarget(QStringLiteral("127.0.0.1")));
    // Waits for the marker, so the cancellation falls while the ping is running and not before it.
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(started); }, 60000));
    model().editTarget();
    // The echo's own time limit ends the network step.
    network.advance(10s);
    ASSERT_TRUE(waitUntilIdle());

    // Results that come in once the probe is cancelled must not reach the model, so the recorded
    // rows may hold progress states and nothing else.
    for (const auto& [method, state] : seen_)
        EXPECT_EQ(state, DetectionState::testing) << method.rawValue().toStdString();
    EXPECT_TRUE(model().detections().isEmpty());
    EXPECT_FALSE(model().isProbing());
}

} // namespace
} // namespace ov
