#include "WorkspaceTestSupport.h"
#include "support/ToolRoot.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace ov {

namespace {

using namespace test;

const QString helperMissing = QStringLiteral("The local administrator diagnostic helper is missing.");

LocalReading reading(DiagnosticPage page, const QString& title = QStringLiteral("Block"))
{
    return LocalReading{page, QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC), {DiagnosticBlock{title}}};
}

// A model on a tool root of its own, with a snapshot store in a temporary folder.
class LocalWorkspaceModelTest : public testing::Test {
protected:
    LocalWorkspaceModelTest() { renew(); }

    void renew()
    {
        LocalWorkspaceModel::Environment environment;
        environment.local.root = tools_.path();
        environment.local.clock = &clock_;
        environment.clock = &clock_;
        environment.snapshotStore = [this] { return SnapshotStore(storeRoot_); };
        model_ = std::make_unique<LocalWorkspaceModel>(std::move(environment));
    }

    WorkspaceState& state() { return WorkspaceModelAccess::state(*model_); }
    LocalWorkspaceModel& model() { return *model_; }
    bool waitUntilIdle() { return pumpUntil([this] { return !model_->hasTask(); }); }

    // A remote Windows target with everything a probe can leave behind.
    void seedRemote(bool withDirectWinRM, bool sshPassed)
    {
        WorkspaceState& s = state();
        s.target = sshTarget();
        s.readings.insert(DiagnosticPage::dashboard, reading(DiagnosticPage::dashboard));
        s.failures.insert(DiagnosticPage::network, QStringLiteral("Failed."));
        for (DetectionMethod method : DetectionMethod::allCases())
            s.detections.insert(method, row(DetectionState::pass));
        if (!sshPassed)
            s.detections.insert(DetectionMethod::sshAuth, row(DetectionState::fail));
        s.managedDevice = managedDevice("win32");
        s.canRequestManagedScans = true;
        if (withDirectWinRM)
            s.directWinRM = winRM();
        s.configuredWinRM = configuration(WinRMAuthentication::windows("CORP\\admin", "secret"));
    }

    WorkspaceBundle bundle_;
    ToolRoot tools_;
    ManualClock clock_;
    QTemporaryDir storeDir_;
    QString storeRoot_ = storeDir_.filePath(QStringLiteral("Scan History"));
    std::unique_ptr<LocalWorkspaceModel> model_;
};

TEST_F(LocalWorkspaceModelTest, StartsOnThisMacIdle)
{
    EXPECT_TRUE(model().target().isLocal());
    EXPECT_TRUE(model().readings().isEmpty());
    EXPECT_TRUE(model().detections().isEmpty());
    EXPECT_TRUE(model().failures().isEmpty());
    EXPECT_FALSE(model().managedDevice());
    EXPECT_FALSE(model().isProbing());
    EXPECT_FALSE(model().active());
    EXPECT_EQ(model().count(), 0);
    EXPECT_EQ(model().total(), 0);
    EXPECT_FALSE(model().hasTask());
    EXPECT_FALSE(model().targetRevision().isNull());
    EXPECT_NE(model().targetRevision(), LocalWorkspaceModel().targetRevision());
}

TEST_F(LocalWorkspaceModelTest, EditTargetForgetsTheTargetButKeepsProgressAndHistory)
{
    seedRemote(true, true);
    WorkspaceState& s = state();
    const ProbeTarget target = s.target;
    s.history = {LocalSnapshot({reading(DiagnosticPage::storage)}, QStringLiteral("pc01"))};
    s.active = DiagnosticPage::network;
    s.isProbing = true;
    s.count = 2;
    s.total = 5;
    s.issue = QStringLiteral("Old problem.");
    int ended = 0;
    WorkspaceModelAccess::startWaiting(model(), &ended);
    const QUuid revision = model().targetRevision();
    QSignalSpy revisions(&model(), &LocalWorkspaceModel::targetRevisionChanged);
    QSignalSpy readings(&model(), &LocalWorkspaceModel::readingsChanged);
    QSignalSpy targets(&model(), &LocalWorkspaceModel::targetChanged);

    model().editTarget();

    EXPECT_NE(model().targetRevision(), revision);
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_GE(readings.count(), 1);
    EXPECT_EQ(targets.count(), 0);
    EXPECT_TRUE(model().detections().isEmpty());
    EXPECT_TRUE(model().readings().isEmpty());
    EXPECT_TRUE(model().failures().isEmpty());
    EXPECT_FALSE(model().managedDevice());
    EXPECT_FALSE(s.canRequestManagedScans);
    EXPECT_FALSE(s.directWinRM);
    EXPECT_FALSE(s.configuredWinRM);
    EXPECT_FALSE(model().issue());
    EXPECT_TRUE(s.targetIsEdited);
    // Untouched.
    EXPECT_EQ(model().target(), target);
    EXPECT_EQ(model().active(), DiagnosticPage::network);
    EXPECT_TRUE(model().isProbing());
    EXPECT_EQ(model().count(), 2);
    EXPECT_EQ(model().total(), 5);
    EXPECT_EQ(model().history().size(), 1);
    // The running operation was asked to stop; its handle stays until it has.
    EXPECT_TRUE(model().hasTask());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(ended, 1);

    EXPECT_FALSE(model().canCollect(DiagnosticPage::dashboard));
    EXPECT_EQ(model().collectionRequirement(), QStringLiteral("Click Probe to select the target before running a scan."));
}

TEST_F(LocalWorkspaceModelTest, EditTargetOnThisMac)
{
    const QUuid revision = model().targetRevision();
    model().editTarget();
    EXPECT_FALSE(model().canRemediateThisMac());
    EXPECT_FALSE(model().canCollect(DiagnosticPage::dashboard));
    EXPECT_FALSE(model().scheduledTaskTarget());
    EXPECT_NE(model().targetRevision(), revision);
    EXPECT_TRUE(model().target().isLocal());
}

TEST_F(LocalWorkspaceModelTest, SignOut)
{
    struct Case {
        const char* name;
        bool directWinRM;
        bool sshPassed;
        bool keepsServiceRows;
        bool cancels;
    };
    const Case cases[] = {
        {"direct WinRM keeps readings, the MGMT row and the task", true, false, true, false},
        {"verified SSH keeps readings and the MGMT row", false, true, true, true},
        {"agent only loses everything from the service", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seedRemote(c.directWinRM, c.sshPassed);
        int ended = 0;
        WorkspaceModelAccess::startWaiting(model(), &ended);
        const QUuid revision = model().targetRevision();

        model().signOut();

        EXPECT_FALSE(model().managedDevice());
        EXPECT_FALSE(state().canRequestManagedScans);
        EXPECT_FALSE(model().detections().contains(DetectionMethod::agent));
        EXPECT_EQ(model().detections().contains(DetectionMethod::management), c.keepsServiceRows);
        EXPECT_TRUE(model().detections().contains(DetectionMethod::dns));
        EXPECT_EQ(model().readings().contains(DiagnosticPage::dashboard), c.keepsServiceRows);
        EXPECT_EQ(model().failures().contains(DiagnosticPage::network), c.keepsServiceRows);
        EXPECT_EQ(state().directWinRM.has_value(), c.directWinRM);
        EXPECT_TRUE(state().configuredWinRM);
        EXPECT_EQ(model().targetRevision(), revision);
        if (c.cancels) {
            ASSERT_TRUE(waitUntilIdle());
            EXPECT_EQ(ended, 1);
        } else {
            QCoreApplication::processEvents();
            EXPECT_TRUE(model().hasTask());
            EXPECT_EQ(ended, 0);
            model().editTarget();
            ASSERT_TRUE(waitUntilIdle());
        }
    }
}

TEST_F(LocalWorkspaceModelTest, SignOutDoesNothingOnThisMacOrWithoutDeviceAndProbe)
{
    // This Mac, even with a device and a probe.
    state().managedDevice = managedDevice("darwin");
    state().isProbing = true;
    state().detections.insert(DetectionMethod::agent, row(DetectionState::pass));
    state().readings.insert(DiagnosticPage::dashboard, reading(DiagnosticPage::dashboard));
    QSignalSpy changes(&model(), &LocalWorkspaceModel::changed);
    model().signOut();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(model().managedDevice());

    // A remote target without a device and no probe running.
    state().target = remoteTarget();
    state().managedDevice.reset();
    state().isProbing = false;
    state().canRequestManagedScans = true;
    model().signOut();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(state().canRequestManagedScans);
    EXPECT_TRUE(model().detections().contains(DetectionMethod::agent));

    // The same while a probe runs: it is cancelled and the agent row goes.
    state().isProbing = true;
    model().signOut();
    EXPECT_FALSE(state().canRequestManagedScans);
    EXPECT_FALSE(model().detections().contains(DetectionMethod::agent));
    EXPECT_TRUE(model().readings().isEmpty());
}

TEST_F(LocalWorkspaceModelTest, RefreshHistory)
{
    const SnapshotStore store(storeRoot_);
    LocalSnapshot older({reading(DiagnosticPage::storage)}, QStringLiteral("older"));
    older.collectedAt = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    LocalSnapshot newer({reading(DiagnosticPage::network)}, QStringLiteral("newer"));
    newer.collectedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    store.save(older);
    store.save(newer);

    QSignalSpy changes(&model(), &LocalWorkspaceModel::historyChanged);
    model().refreshHistory();
    // The listing runs on a worker; a second press while it runs starts nothing.
    EXPECT_TRUE(model().isRefreshingHistory());
    EXPECT_TRUE(model().history().isEmpty());
    model().refreshHistory();
    ASSERT_TRUE(pumpUntil([this] { return !model_->isRefreshingHistory(); }));
    ASSERT_EQ(model().history().size(), 2);
    EXPECT_EQ(model().history()[0].host, QStringLiteral("newer"));
    EXPECT_EQ(model().history()[1].host, QStringLiteral("older"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(model().issue());

    // A save while a listing runs lists once more when that one is done.
    model().refreshHistory();
    state().readings.insert(DiagnosticPage::network, reading(DiagnosticPage::network));
    model().saveCurrent({DiagnosticPage::network});
    ASSERT_TRUE(pumpUntil([this] { return !model_->isRefreshingHistory(); }));
    EXPECT_EQ(model().history().size(), 3);

    // The history folder is a file now: the list stays, the error shows.
    ASSERT_TRUE(QDir(storeRoot_).removeRecursively());
    writeFile(storeRoot_, "not a folder");
    model().refreshHistory();
    ASSERT_TRUE(pumpUntil([this] { return !model_->isRefreshingHistory(); }));
    EXPECT_EQ(model().history().size(), 3);
    ASSERT_TRUE(model().issue());
    EXPECT_TRUE(model().issue()->contains(storeRoot_)) << model().issue()->toStdString();
}

TEST_F(LocalWorkspaceModelTest, HealthRunIsRefused)
{
    bundle_.writeHelper("printf 'OV_ADMIN_HEALTH\\na\\nb\\nc\\nd\\n'\n");
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"remote target", [this] { state().target = remoteTarget(); }},
        {"managed target",
         [this] { state().target = ProbeTarget(managedDevice("darwin")); }},
        {"edited This Mac", [this] { model().editTarget(); }},
        {"an operation runs", [this] {
             static int ended = 0;
             WorkspaceModelAccess::startWaiting(model(), &ended);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        c.arrange();
        state().failures.insert(DiagnosticPage::health, QStringLiteral("Old failure."));
        state().issue = QStringLiteral("Old problem.");
        QSignalSpy changes(&model(), &LocalWorkspaceModel::changed);

        model().runAdministratorHealth(ScanOptions{}, std::nullopt);

        EXPECT_EQ(changes.count(), 0);
        EXPECT_FALSE(model().active());
        EXPECT_EQ(model().total(), 0);
        EXPECT_EQ(model().failures().value(DiagnosticPage::health), QStringLiteral("Old failure."));
        EXPECT_EQ(model().issue(), QStringLiteral("Old problem."));
        model().editTarget();
        ASSERT_TRUE(waitUntilIdle());
    }
}

TEST_F(LocalWorkspaceModelTest, HealthRunPutsTheAdministratorBlockFirst)
{
    bundle_.writeHelper("printf 'OV_ADMIN_HEALTH\\nRemote Login: On\\nOff\\nOff\\nFileVault is On.\\n'\n");
    state().failures.insert(DiagnosticPage::health, QStringLiteral("Old failure."));
    state().readings.insert(DiagnosticPage::network, reading(DiagnosticPage::network));
    state().issue = QStringLiteral("Old problem.");

    model().runAdministratorHealth(ScanOptions{}, std::nullopt);
    EXPECT_EQ(model().active(), DiagnosticPage::health);
    EXPECT_EQ(model().count(), 0);
    EXPECT_EQ(model().total(), 1);
    EXPECT_FALSE(model().issue());
    EXPECT_FALSE(model().failures().contains(DiagnosticPage::health));
    EXPECT_FALSE(model().isProbing());
    EXPECT_TRUE(model().hasTask());
    // One operation at a time.
    model().runAdministratorHealth(ScanOptions{}, std::nullopt);

    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(model().active());
    EXPECT_EQ(model().count(), 1);
    ASSERT_TRUE(model().readings().contains(DiagnosticPage::health));
    const LocalReading health = model().readings().value(DiagnosticPage::health);
    EXPECT_EQ(health.page, DiagnosticPage::health);
    EXPECT_EQ(health.collectedAt, clock_.currentDateTime());
    const LocalReading local = LocalDiagnostics::read(DiagnosticPage::health, ScanOptions{}, std::nullopt, {},
                                                      LocalDiagnostics::LocalSources{.root = tools_.path(),
                                                                                     .clock = &clock_});
    ASSERT_EQ(health.blocks.size(), local.blocks.size() + 1);
    EXPECT_EQ(health.blocks[0].title, QStringLiteral("Administrator Health Checks"));
    EXPECT_EQ(health.blocks[0].fields.value(0).value, QStringLiteral("On"));
    for (qsizetype i = 0; i < local.blocks.size(); ++i)
        EXPECT_EQ(health.blocks[i + 1].title, local.blocks[i].title);
    EXPECT_TRUE(model().readings().contains(DiagnosticPage::network));
    EXPECT_FALSE(model().failures().contains(DiagnosticPage::health));
    EXPECT_FALSE(model().issue());
}

TEST_F(LocalWorkspaceModelTest, DeclinedPromptWritesNothing)
{
    bundle_.writeHelper("printf 'OV_ADMIN_CANCELLED\\n'\n");
    state().readings.insert(DiagnosticPage::health, reading(DiagnosticPage::health, QStringLiteral("Earlier")));
    state().failures.insert(DiagnosticPage::health, QStringLiteral("Old failure."));

    model().runAdministratorHealth(ScanOptions{}, std::nullopt);
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_FALSE(model().active());
    EXPECT_EQ(model().count(), 0);
    EXPECT_EQ(model().readings().value(DiagnosticPage::health).blocks.value(0).title, QStringLiteral("Earlier"));
    EXPECT_FALSE(model().failures().contains(DiagnosticPage::health));
}

TEST_F(LocalWorkspaceModelTest, FailuresGoToTheHealthPage)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> helper;
        QString failure;
    };
    const Case cases[] = {
        {"missing helper", std::nullopt, helperMissing},
        {"no results", "printf 'hello\\n'\n", QStringLiteral("The administrator helper did not return health results.")},
        {"failed", "exit 71\n", QStringLiteral("macOS returned status 71.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(bundle_.helper());
        if (c.helper)
            bundle_.writeHelper(*c.helper);
        state().readings.insert(DiagnosticPage::health, reading(DiagnosticPage::health, QStringLiteral("Earlier")));
        state().detections.insert(DetectionMethod::dns, row(DetectionState::notApplicable));

        model().runAdministratorHealth(ScanOptions{}, std::nullopt);
        ASSERT_TRUE(waitUntilIdle());

        EXPECT_EQ(model().failures().value(DiagnosticPage::health), c.failure);
        EXPECT_FALSE(model().issue());
        EXPECT_FALSE(model().active());
        EXPECT_EQ(model().readings().value(DiagnosticPage::health).blocks.value(0).title, QStringLiteral("Earlier"));
        EXPECT_EQ(model().detections().size(), 1);
    }
}

TEST_F(LocalWorkspaceModelTest, CancellingWhileThePromptIsOpenEndsTheHelper)
{
    const QString pidFile = bundle_.file(QStringLiteral("helper.pid"));
    bundle_.writeHelper("echo $$ > '" + QFile::encodeName(pidFile) + "'\nexec sleep 60\n");

    model().runAdministratorHealth(ScanOptions{}, std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return QFile(pidFile).size() > 0; }));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);

    model().editTarget();
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_NE(::kill(pid, 0), 0) << "the helper still runs";
    EXPECT_FALSE(model().failures().contains(DiagnosticPage::health));
    EXPECT_FALSE(model().readings().contains(DiagnosticPage::health));
    EXPECT_FALSE(model().active());
    EXPECT_FALSE(model().issue());
}

TEST_F(LocalWorkspaceModelTest, LatePostsToAGoneModelAreDropped)
{
    const QString pidFile = bundle_.file(QStringLiteral("helper.pid"));
    const QString go = bundle_.file(QStringLiteral("go"));
    bundle_.writeHelper("echo $$ > '" + QFile::encodeName(pidFile) + "'\nwhile [ ! -e '" + QFile::encodeName(go)
                        + "' ]; do sleep 0.05; done\nprintf 'OV_ADMIN_HEALTH\\na\\nb\\nc\\nd\\n'\n");
    model().runAdministratorHealth(ScanOptions{}, std::nullopt);
    const TaskHandle task = WorkspaceModelAccess::task(model());
    ASSERT_TRUE(pumpUntil([&] { return QFile(pidFile).size() > 0; }));
    // Releasing the model does not cancel its run; what the run posts later is dropped.
    model_.reset();
    writeFile(go, "");
    ASSERT_TRUE(task.wait(20s));
    EXPECT_FALSE(task.isCancelled());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace ov
