/*
 * Runs whole scans through a LocalWorkspaceModel and checks what they leave behind: readings and
 * failures in the model, snapshots on disk, and requests at the fake service. A test seeds the
 * model's state with a target, starts the scan and pumps the event loop until it ends, then
 * compares results. The seeded target and its connections decide the route taken: local tools,
 * SSH, WinRM or agent jobs. The snapshot folder and the fake service outlive a rebuilt model, so
 * their records add up within one test.
 */
#include "WorkspaceTestSupport.h"
#include "collect/mac/LocalDiagnosticsStorage.h"
#include "collect/windows/Diagnostics.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "collect_windows/Gzip.h"
#include "fakes/FakeAgentJobs.h"
#include "fakes/FakeManagementService.h"
#include "fakes/FakeWinRM.h"
#include "platform/HostInfo.h"
#include "support/InstantClock.h"
#include "support/SshServer.h"
#include "support/ToolRoot.h"
#include "workspace/LocalWorkspaceModel.h"
#include "workspace/ScanRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QString inventoryRoute = QStringLiteral("/v1/client-inventory");

// Keeps the order and any duplicates of the readings, so comparing the result with a list also
// checks the order in which the pages were stored.
QList<DiagnosticPage> pagesOf(const QList<LocalReading>& readings)
{
    QList<DiagnosticPage> pages;
    for (const LocalReading& reading : readings)
        pages.append(reading.page);
    return pages;
}

// Serves as the collector output for both the WinRM and the agent test. The expected blocks there
// come from running WindowsDiagnosticPayload::blocks on the same bytes, so those tests check the
// transport and not the parsing.
QByteArray recordedPayload()
{
    return gzip(fixture(QStringLiteral("clixml/pscustomobject-all-primitives.1.xml")));
}

// A model with a tool root for This Mac, a snapshot store in a temporary
// folder, a fake management service and an agent clock that never waits.
class ScanTest : public testing::Test {
protected:
    ScanTest()
    {
        // The modules must exist before a WinRM test starts, because that test hands this folder
        // to FakeWinRM as its resources.
        for (const char* name : {"Core.psm1", "TargetCollector.psm1", "StorageCollector.psm1",
                                 "NetworkResourceCollector.psm1", "EventLogCollector.psm1", "NetworkCollector.psm1"})
            writeFile(bundle_.path() + QStringLiteral("/Contents/Resources/Windows/") + QLatin1StringView(name),
                      "# module\n");
        service_.on("POST", inventoryRoute, [](const FakeRequest&, FakeReply& reply) { reply.sendJson(200, QJsonObject{}); });
        renew();
    }

    // Replaces the model, which drops all state seeded so far and leaves references from model()
    // or state() dangling. Call it before seeding. The store root and the service stay the same,
    // so earlier snapshots and posts remain visible to the new model's checks.
    void renew(const QString& ssh = LocalDiagnostics::defaultSSHProgram)
    {
        LocalWorkspaceModel::Environment environment;
        environment.local.root = tools_.path();
        environment.local.ssh = ssh;
        environment.clock = &clock_;
        environment.agentClock = &agentClock_;
        // Opens a store on the same folder at each call, which is why the snapshots() helper can
        // read what the model saved without sharing an object with it.
        environment.snapshotStore = [this] { return SnapshotStore(storeRoot_); };
        model_ = std::make_unique<LocalWorkspaceModel>(std::move(environment));
    }

    LocalWorkspaceModel& model() { return *model_; }
    WorkspaceState& state() { return WorkspaceModelAccess::state(*model_); }
    API api() const { return service_.api(QStringLiteral("operator-token")); }
    // Runs a scan to its end. It waits for the history refresh as well as the task, so a caller
    // can read history() straight away. The ASSERT returns only from this helper: after a timeout
    // the test itself goes on to its own checks.
    void scan(const QSet<DiagnosticPage>& pages, const std::optional<API>& api, bool save,
              const ScanOptions& options = {})
    {
        model().run(pages, options, api, save);
        ASSERT_TRUE(pumpUntil([this] { return !model_->hasTask() && !model_->isRefreshingHistory(); }, 60000));
        EXPECT_FALSE(model().active());
    }
    // Reads the folder through a new store, so the tests see what was written to disk rather than
    // the history held by the model.
    QList<LocalSnapshot> snapshots() const { return SnapshotStore(storeRoot_).history(); }
    // Selects posts by path alone. A body that is not a JSON object still yields an entry, an
    // empty one, so the size is the number of posts made.
    QList<QJsonObject> inventories() const
    {
        QList<QJsonObject> posts;
        for (const FakeRequest& request : service_.requests())
            if (request.path == inventoryRoute)
                posts.append(QJsonDocument::fromJson(request.body).object());
        return posts;
    }
    // Sets the target, the matched device and the permission together, which is the setup the
    // agent tests scan with. The platform decides how results are read: "win32" gives the Windows
    // payload, "darwin" plain JSON. The device is decoded from JSON because the diagnostics
    // capability has to be added to the fake's default object.
    void seedManaged(const QString& platform)
    {
        state().target = ProbeTarget(ProbeTarget::Managed{deviceID(), QStringLiteral("FRONTDESK-01"), std::nullopt});
        state().managedDevice = json::decode<FleetDevice>([&] {
            QJsonObject device = FakeAgentJobs::device(deviceID(), "FRONTDESK-01", platform);
            device.insert("capabilities", QJsonObject{{"diagnostics", 1}});
            return device;
        }());
        state().canRequestManagedScans = true;
    }
    // A matched Windows device beside whatever the target is.
    void seedManagedDeviceOnly()
    {
        // A copy, since seedManaged overwrites the target and the caller's own has to be put back
        // afterwards.
        const ProbeTarget target = state().target;
        seedManaged("win32");
        state().target = target;
    }
    static const Identifier& deviceID()
    {
        // Dereferenced without a check, so the literal must stay a valid identifier.
        static const Identifier id = *Identifier::parse(u"5f0c2a4e-8b1d-4c3a-9e7f-1a2b3c4d5e6f");
        return id;
    }

    // Members are built in this order and destroyed in reverse, and some depend on earlier ones:
    // storeRoot_ is derived from storeDir_, and agents_ takes service_.
    WorkspaceBundle bundle_;
    ToolRoot tools_;
    ManualClock clock_;
    InstantClock agentClock_;
    QTemporaryDir storeDir_;
    QString storeRoot_ = storeDir_.filePath(QStringLiteral("Scan History"));
    FakeManagementService service_;
    FakeAgentJobs agents_{service_};
    // Kept last so that it is destroyed first, while the clocks it points to and the members its
    // snapshot callback uses through this still exist.
    std::unique_ptr<LocalWorkspaceModel> model_;
};

// Covers three refused starts: no pages, a remote host without a usable connection, and a task
// already running. Each must leave counters, issue and signals as they were.
TEST_F(ScanTest, AStartThatCannotRunChangesNothing)
{
    // Values other than the defaults, so that a start which reset the progress or cleared the
    // issue before refusing would show up.
    state().count = 7;
    state().total = 9;
    state().issue = QStringLiteral("Earlier issue.");
    QSignalSpy changes(&model(), &LocalWorkspaceModel::changed);
    model().run({}, ScanOptions{}, std::nullopt, true);
    // A remote host that nothing can reach.
    state().target = remoteTarget();
    model().run({DiagnosticPage::network}, ScanOptions{}, std::nullopt, true);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(model().hasTask());

    state().target = ProbeTarget::Local{};
    int ended = 0;
    WorkspaceModelAccess::startWaiting(model(), &ended);
    // Taken after the waiting task has started, so signals from that start are not counted against
    // the refused run.
    const int before = changes.count();
    model().run({DiagnosticPage::network}, ScanOptions{}, std::nullopt, true);
    EXPECT_EQ(changes.count(), before);
    EXPECT_EQ(model().count(), 7);
    EXPECT_EQ(model().total(), 9);
    EXPECT_EQ(model().issue(), QStringLiteral("Earlier issue."));
    model().cancel();
    ASSERT_TRUE(pumpUntil([this] { return !model_->hasTask(); }));
    EXPECT_EQ(ended, 1);
}

// The pages go in as an unordered set, so the dashboard-then-storage order seen in the signals and
// in the snapshot has to come from the scan itself.
TEST_F(ScanTest, ThisMacInPageOrderWithTheProbesDetectionBlockKept)
{
    // Seeded as the second block of the old dashboard reading. After the scan it must come first
    // and appear exactly once, in front of the newly collected blocks.
    const DiagnosticBlock detections{QStringLiteral("Detection Methods"), {{"MGMT", "Pass · Native."}}};
    state().readings.insert(DiagnosticPage::dashboard,
                            LocalReading{DiagnosticPage::dashboard, {}, {DiagnosticBlock{"Target Device"}, detections}});
    // A page outside the scan, whose reading must survive untouched.
    state().readings.insert(DiagnosticPage::health, LocalReading{DiagnosticPage::health, {}, {DiagnosticBlock{"Kept"}}});
    QList<std::optional<DiagnosticPage>> active;
    // Connected without a context object, the lambda runs directly on each emission and records
    // the page active at that moment. The signal can repeat a value: dashboard arrives twice
    // before storage, and an empty value marks the end.
    QObject::connect(&model(), &LocalWorkspaceModel::activeChanged, [&] { active.append(model().active()); });

    scan({DiagnosticPage::storage, DiagnosticPage::dashboard}, std::nullopt, true);

    EXPECT_EQ(model().total(), 2);
    EXPECT_EQ(model().count(), 2);
    EXPECT_EQ(active, (QList<std::optional<DiagnosticPage>>{DiagnosticPage::dashboard, DiagnosticPage::dashboard,
                                                             DiagnosticPage::storage, std::nullopt}));
    const LocalReading dashboard = model().readings().value(DiagnosticPage::dashboard);
    ASSERT_FALSE(dashboard.blocks.isEmpty());
    EXPECT_EQ(dashboard.blocks.first(), detections);
    EXPECT_EQ(dashboard.blocks.count(detections), 1);
    EXPECT_TRUE(model().readings().contains(DiagnosticPage::storage));
    EXPECT_EQ(blockTitles(model().readings().value(DiagnosticPage::health)), QStringList{"Kept"});
    EXPECT_FALSE(model().issue());

    const QList<LocalSnapshot> saved = snapshots();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].host, host::computerName());
    EXPECT_EQ(pagesOf(saved[0].readings), (QList<DiagnosticPage>{DiagnosticPage::dashboard, DiagnosticPage::storage}));
    EXPECT_EQ(saved[0].readings[0], dashboard);
    EXPECT_EQ(model().history().size(), 1);
}

// The first half scans a host that answers uname with Darwin, the second one that answers Linux. A
// stored sshAuth pass is not enough in either case, as the scan asks the host again before it
// collects.
TEST_F(ScanTest, AVerifiedMacOverSSHAndOneThatNoLongerVerifies)
{
    SshServer server;
    server.addCommand({"/usr/bin/uname", "-s"}, "Darwin\n");
    renew(server.ssh());
    const ProbeTarget target(server.user() + QStringLiteral("@127.0.0.1:") + QString::number(server.port()));
    state().target = target;
    state().detections.insert(DetectionMethod::sshAuth, DetectionResult(DetectionState::pass, "Verified."));
    // Matched to a device as well: SSH still goes first.
    seedManagedDeviceOnly();
    scan({DiagnosticPage::network}, api(), true);
    EXPECT_EQ(server.commands().value(0), QStringLiteral("'/usr/bin/uname' '-s'"));
    // The uname check comes first and counts as one command, so anything beyond it is the
    // collection of the page.
    EXPECT_GT(server.commands().size(), 1);
    EXPECT_TRUE(model().readings().contains(DiagnosticPage::network));
    EXPECT_EQ(snapshots().value(0).host, target.label());
    for (const QJsonObject& inventory : inventories())
        EXPECT_FALSE(inventory.contains("deviceId"));
    // The service keeps its requests across renew(), so the second half compares with this number
    // to show that it posted nothing more.
    const qsizetype posted = inventories().size();
    EXPECT_TRUE(agents_.scanRequests().isEmpty());

    SshServer linux;
    linux.addCommand({"/usr/bin/uname", "-s"}, "Linux\n");
    renew(linux.ssh());
    state().target = ProbeTarget(linux.user() + QStringLiteral("@127.0.0.1:") + QString::number(linux.port()));
    state().detections.insert(DetectionMethod::sshAuth, DetectionResult(DetectionState::pass, "Verified."));
    scan({DiagnosticPage::network, DiagnosticPage::storage}, api(), true);
    const QString text = QStringLiteral("The SSH host did not identify itself as macOS.");
    // The fallback value is notTested with an empty detail, so a missing entry fails these checks
    // instead of passing by accident.
    EXPECT_EQ(model().detections().value(DetectionMethod::sshAuth, {DetectionState::notTested, {}}).detail, text);
    EXPECT_EQ(model().detections().value(DetectionMethod::sshAuth, {DetectionState::notTested, {}}).state,
              DetectionState::fail);
    EXPECT_EQ(model().detections().value(DetectionMethod::management, {DetectionState::notTested, {}}).detail,
              QStringLiteral("Direct SSH could not be verified."));
    EXPECT_EQ(model().issue(), text);
    EXPECT_EQ(model().count(), 0);
    EXPECT_TRUE(model().readings().isEmpty());
    // Only uname ran: the failed check ends the scan before either page, which is why the count
    // stays 0 and the single snapshot is still the one from the first half.
    EXPECT_EQ(linux.commands().size(), 1);
    EXPECT_EQ(snapshots().size(), 1);
    EXPECT_EQ(inventories().size(), posted);
}

// One page succeeds and one fails in the same scan. The failure is kept to its page, still counts
// as progress (2 of 2), and does not stop the snapshot or the inventory post.
TEST_F(ScanTest, AWindowsPCOverItsWinRMClient)
{
    const QByteArray payload = recordedPayload();
    FakeHttpsServer server;
    // Answers by the requested section: EventLogs gets an error line, any other command the
    // recorded payload in base64. Both use the OV_DIAGNOSTIC prefix that marks the result in the
    // output.
    FakeWinRM pc(server, {.program = [payload](const FakeWinRM::Command& command) {
                              if (command.request && command.request->value(u"section").toString() == u"EventLogs")
                                  return FakeWinRM::Output{.stdoutBytes = "OV_DIAGNOSTIC {\"error\":\"Access is denied.\"}\r\n"};
                              return FakeWinRM::Output{.stdoutBytes = "OV_DIAGNOSTIC {\"payload\":\"" + payload.toBase64() + "\"}\r\n"};
                          },
                          .resources = bundle_.path() + QStringLiteral("/Contents/Resources/Windows")});
    state().target = remoteTarget();
    // The test CA file lets the client verify the fake server's certificate, so the connection
    // goes through real TLS checks.
    state().directWinRM = DirectWinRM(WinRMTarget(QStringLiteral("127.0.0.1"), server.port()),
                                      WinRMAuthentication::integrated(), HttpsConfiguration{TestPki::shared().caFile()});
    // A device known beside the client does not take the pages.
    seedManagedDeviceOnly();
    // The model keeps this earlier reading when the new attempt fails and reports the error in
    // failures(). The snapshot differs: it stores a "Collection Error" block for the page, not the
    // old reading.
    const LocalReading old{DiagnosticPage::logs, {}, {DiagnosticBlock{"Earlier"}}};
    state().readings.insert(DiagnosticPage::logs, old);

    scan({DiagnosticPage::logs, DiagnosticPage::storage}, api(), true);

    EXPECT_EQ(model().readings().value(DiagnosticPage::storage).blocks,
              WindowsDiagnosticPayload::blocks(payload, DiagnosticPage::storage));
    EXPECT_EQ(model().readings().value(DiagnosticPage::logs), old);
    EXPECT_EQ(model().failures().value(DiagnosticPage::logs), QStringLiteral("Access is denied."));
    EXPECT_EQ(model().count(), 2);
    EXPECT_EQ(pc.commands().size(), 2);
    EXPECT_EQ(pc.problems(), QStringList());
    EXPECT_TRUE(agents_.scanRequests().isEmpty());

    const QList<LocalSnapshot> saved = snapshots();
    ASSERT_EQ(saved.size(), 1);
    ASSERT_EQ(pagesOf(saved[0].readings), (QList<DiagnosticPage>{DiagnosticPage::storage, DiagnosticPage::logs}));
    EXPECT_EQ(saved[0].readings[1].blocks,
              QList<DiagnosticBlock>({DiagnosticBlock{"Collection Error", {}, {}, QStringLiteral("Access is denied."), {}}}));
    ASSERT_EQ(inventories().size(), 1);
    EXPECT_EQ(inventories()[0].value("platform").toString(), QStringLiteral("win32"));
    EXPECT_FALSE(inventories()[0].contains("deviceId"));
}

TEST_F(ScanTest, AnAgentDeviceThroughTheService)
{
    // A Windows agent: the collector parameters and the payload reader.
    seedManaged("win32");
    // The first poll finds the job running and the second finds it completed, so the scan has to
    // sleep once on the agent clock and poll again.
    agents_.polls({FakeAgentJobs::job("running", 30), FakeAgentJobs::completed(recordedPayload())});
    ScanOptions options;
    options.windowsLogHours = 48;
    scan({DiagnosticPage::logs}, api(), false, options);
    EXPECT_EQ(model().readings().value(DiagnosticPage::logs).blocks,
              WindowsDiagnosticPayload::blocks(recordedPayload(), DiagnosticPage::logs));
    ASSERT_EQ(agents_.scanRequests().size(), 1);
    EXPECT_EQ(agents_.scanRequests()[0], QJsonObject({{"section", "EventLogs"},
                                                      {"parameters", options.windowsParameters(DiagnosticPage::logs)},
                                                      {"reason", "Orvane Event Logs scan"}}));
    ASSERT_EQ(inventories().size(), 1);
    EXPECT_EQ(inventories()[0].value("deviceId").toString(), deviceID().raw());
    // Passing false for save holds back the snapshot only. The inventory was still posted, this
    // time with the device's identifier because the data came through its agent.
    EXPECT_TRUE(snapshots().isEmpty());

    // A Mac agent: storage blocks, one JSON block, and a section it does not offer.
    seedManaged("darwin");
    const QByteArray storage = R"({"disks":[{"name":"Macintosh HD","total":500,"free":200}]})";
    const QByteArray hardware = R"({"model":"MacBookPro18,3","cores":10,"battery":{"cycles":12},"chip":null})";
    // Replies are handed out by poll order: the first poll gets the storage JSON, later ones the
    // hardware JSON. This relies on storage being scanned before hardware and on each job
    // completing at its first poll. A change in page order would swap the two bodies.
    int job = 0;
    service_.on("GET", "/v1/diagnostic-jobs/*", [&](const FakeRequest& request, FakeReply& reply) {
        FakeAgentJobs::completed(job++ == 0 ? storage : hardware)(*Identifier::parse(request.path.section(u'/', -1)), reply);
    });
    scan({DiagnosticPage::hardware, DiagnosticPage::storage, DiagnosticPage::network}, api(), true);
    EXPECT_EQ(model().readings().value(DiagnosticPage::storage).blocks, LocalDiagnostics::agentStorage(storage));
    // Each top-level key becomes one field, sorted by key, so "model" moves from first to last.
    // Strings lose their quotes, the number 10 becomes "10", null becomes "null", and the nested
    // battery object stays as compact JSON.
    EXPECT_EQ(model().readings().value(DiagnosticPage::hardware).blocks,
              QList<DiagnosticBlock>({DiagnosticBlock{"Hardware & Extensions",
                                                      {{"battery", "{\"cycles\":12}"},
                                                       {"chip", "null"},
                                                       {"cores", "10"},
                                                       {"model", "MacBookPro18,3"}}}}));
    EXPECT_EQ(model().failures().value(DiagnosticPage::network),
              QStringLiteral("This agent does not advertise this diagnostic section."));
    // Compared with an empty object on purpose: a missing key would give an undefined value, which
    // is not equal to it.
    EXPECT_EQ(agents_.scanRequests().last().value("parameters"), QJsonValue(QJsonObject()));
    EXPECT_EQ(agents_.scanRequests().last().value("reason").toString(), QStringLiteral("Orvane Hardware & Extensions scan"));
    // An array has no keys to turn into fields, so the block comes back with none.
    EXPECT_EQ(ScanRun::jsonBlock(DiagnosticPage::hardware, "[1,2]").fields, QList<DiagnosticField>());

    // Nobody signed in: every page says so, and nothing goes to the service.
    const qsizetype requests = service_.requests().size();
    scan({DiagnosticPage::hardware}, std::nullopt, false);
    EXPECT_EQ(model().failures().value(DiagnosticPage::hardware), QStringLiteral("Sign in to Managed Devices to run a scan."));
    EXPECT_EQ(service_.requests().size(), requests);
}

// The job stays in the running state until the cancel, so the first page is still open when the
// scan stops. Neither page may leave a reading, a failure, a snapshot or a post, while the total
// keeps its 2.
TEST_F(ScanTest, CancellingInTheMiddleOfAPageRecordsNothingForIt)
{
    seedManaged("win32");
    agents_.polls({FakeAgentJobs::job("running", 10)});
    agentClock_.onSleep([this] {
        // Cancels once the second poll has been made. The call is queued to the model's thread and
        // runs from the event loop that scan() pumps, not inside the sleep callback.
        if (agents_.pollCount() == 2)
            QMetaObject::invokeMethod(model_.get(), [this] { model().cancel(); }, Qt::QueuedConnection);
    });
    scan({DiagnosticPage::storage, DiagnosticPage::network}, api(), true);
    EXPECT_EQ(model().count(), 0);
    EXPECT_EQ(model().total(), 2);
    EXPECT_TRUE(model().failures().isEmpty());
    EXPECT_TRUE(model().readings().isEmpty());
    EXPECT_FALSE(model().issue());
    EXPECT_TRUE(snapshots().isEmpty());
    EXPECT_TRUE(inventories().isEmpty());
    // Cancel requests can outlast the scan, so they must finish before the fake's list is read.
    // One entry in that list also shows that no job was started for the second page.
    Diagnostics::waitForCancelRequests();
    EXPECT_EQ(agents_.cancelled(), QList<Identifier>({agents_.jobID()}));
}

// Saves without scanning. With no readings it sets an issue; with some, it clears the issue, skips
// the requested page that has no reading (logs) and stores the rest in page order, not in the
// order asked for.
TEST_F(ScanTest, SavingTheCurrentReadings)
{
    model().saveCurrent({DiagnosticPage::network});
    EXPECT_EQ(model().issue(), QStringLiteral("Run a scan before saving a snapshot."));
    state().readings.insert(DiagnosticPage::network, LocalReading{DiagnosticPage::network, {}, {DiagnosticBlock{"A"}}});
    state().readings.insert(DiagnosticPage::dashboard, LocalReading{DiagnosticPage::dashboard, {}, {DiagnosticBlock{"B"}}});
    model().saveCurrent({DiagnosticPage::network, DiagnosticPage::dashboard, DiagnosticPage::logs});
    EXPECT_FALSE(model().issue());
    // Read without pumping the event loop, so saveCurrent must have written the snapshot by the
    // time it returns.
    ASSERT_EQ(snapshots().size(), 1);
    EXPECT_EQ(pagesOf(snapshots()[0].readings), (QList<DiagnosticPage>{DiagnosticPage::dashboard, DiagnosticPage::network}));
}

} // namespace
} // namespace ov
