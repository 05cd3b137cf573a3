#include "app/OrvaneConsole.h"
#include "app/TargetBar.h"
#include "app/WinRMTargetSheet.h"
#include "app/WorkspaceHeader.h"
#include "app/WorkspaceStatusBar.h"
#include "app/WorkspaceSidebar.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "fakes/FakeOperatorSignIn.h"
#include "app/WorkspaceSettings.h"
#include "diagnostics/views/DiagnosticDetail.h"
#include "diagnostics/views/ReportsWorkspace.h"
#include "fleet/views/ManagedDevicesView.h"
#include "operations/views/InjectionWorkspace.h"
#include "operations/views/RemediationWorkspace.h"
#include "operations/views/ScheduledTasksWorkspace.h"
#include "fakes/RecordingBrowser.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace ov {

// Reads the workspace model's private state.
struct WorkspaceModelAccess {
    static WorkspaceState& state(LocalWorkspaceModel& model) { return model.state_; }
};

} // namespace ov

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// A window on its own settings file, snapshot folder, clock and the fake service.
class WindowTest : public testing::Test {
protected:
    QString settingsFile() const { return dir_.filePath(QStringLiteral("settings.json")); }

    std::unique_ptr<LocalWorkspace> makeWindow()
    {
        LocalWorkspace::Environment environment;
        environment.settingsFile = settingsFile();
        environment.workspace.clock = &clock_;
        environment.workspace.local.clock = &clock_;
        environment.workspace.local.root = dir_.filePath(QStringLiteral("tools"));
        const QString store = dir_.filePath(QStringLiteral("history"));
        environment.workspace.snapshotStore = [store] { return SnapshotStore(store); };
        environment.console.browser = browser_;
        environment.console.clock = &clock_;
        environment.console.endpoint = service_.base();
        environment.console.transport = service_.api().transport;
        return OrvaneConsole::makeWindow(std::move(environment));
    }

    static QString pageTitle(const LocalWorkspace& window)
    {
        auto* label = window.currentPage()->findChild<QLabel*>(QStringLiteral("pageTitle"));
        return label ? label->text() : QString();
    }

    void signIn(LocalWorkspace& window)
    {
        window.console().signIn();
        ASSERT_TRUE(pumpUntil([&] { return clock_.sleepers() >= 1; }));
        clock_.advance(5s);
        ASSERT_TRUE(pumpUntil([&] { return !window.console().signingIn(); }));
        ASSERT_TRUE(window.console().account());
    }

    QTemporaryDir dir_;
    ManualClock clock_;
    std::shared_ptr<RecordingBrowser> browser_ = std::make_shared<RecordingBrowser>();
    FakeManagementService service_;
    FakeOperatorSignIn fake_{service_};
};

} // namespace

TEST_F(WindowTest, TitleSizesAndScreenshots)
{
    auto window = makeWindow();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvane"));
    EXPECT_EQ(window->minimumSize(), QSize(880, 560));
    EXPECT_EQ(window->size(), QSize(1180, 780));
    EXPECT_EQ(window->sidebar()->width(), 215);
    EXPECT_EQ(window->sidebar()->minimumWidth(), 195);
    EXPECT_EQ(window->sidebar()->maximumWidth(), 235);
    EXPECT_GE(window->statusBar()->height(), 33);
    window->resize(400, 300);
    EXPECT_GE(window->width(), 880);
    EXPECT_GE(window->height(), 560);

    for (const char* appearance : {"Light", "Dark"}) {
        window->settings().setAppearance(QString::fromLatin1(appearance));
        for (const QSize size : {QSize(1180, 780), QSize(900, 600)}) {
            window->resize(size);
            QApplication::processEvents();
            EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("window-%1x%2-%3")
                                                               .arg(size.width())
                                                               .arg(size.height())
                                                               .arg(QString::fromLatin1(appearance).toLower()))));
            // Rows are as wide as the sidebar lets them be.
            EXPECT_GE(window->sidebar()->rowRect(17).width(), 180);
            EXPECT_EQ(window->currentPage()->width(), size.width() - window->sidebar()->width() - 1);
        }
    }
}

TEST_F(WindowTest, SidebarSectionsAndRows)
{
    auto window = makeWindow();
    const WorkspaceSidebar& sidebar = *window->sidebar();
    EXPECT_EQ(sidebar.headings(), (QStringList{"DIAGNOSTICS", "OPERATIONS", "SETTINGS"}));

    struct Row {
        QString title;
        std::optional<QString> asset;
        QString symbol;
    };
    QList<Row> expected;
    const char* assets[] = {"dashboard", "storage",  "network",  "identity",    "certificates", "events",
                            "hardware",  "software", "resources", "profiles", "performance",  "health"};
    int i = 0;
    for (DiagnosticPage page : DiagnosticPage::allCases())
        expected.append({page.title(false), QString::fromLatin1(assets[i++]), page.icon()});
    expected.append({"Managed Devices", std::nullopt, "rectangle.connected.to.line.below"});
    expected.append({"Remediation", QStringLiteral("remediation"), "wrench.and.screwdriver"});
    expected.append({"Reports & History", QStringLiteral("reports"), "doc.text.magnifyingglass"});
    expected.append({"Injection", QStringLiteral("injection"), "tray.and.arrow.up"});
    expected.append({"Scheduled Tasks", std::nullopt, "calendar.badge.clock"});
    expected.append({"Settings", QStringLiteral("options"), "gearshape"});
    ASSERT_EQ(sidebar.rowCount(), 18);
    for (qsizetype r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(sidebar.title(r), expected[r].title) << r;
        EXPECT_EQ(sidebar.page(r).iconAsset(), expected[r].asset) << r;
        EXPECT_EQ(sidebar.page(r).iconSymbol(), expected[r].symbol) << r;
        EXPECT_EQ(sidebar.isSelected(r), r == 0) << "Dashboard is selected at first";
    }

    // Windows wording while the target reads as a Windows PC.
    window->setTargetInput(QStringLiteral("pc-01"));
    EXPECT_EQ(sidebar.title(5), DiagnosticPage(DiagnosticPage::logs).title(true));
    window->setTargetInput(QStringLiteral("This Mac"));
    EXPECT_EQ(sidebar.title(5), DiagnosticPage(DiagnosticPage::logs).title(false));
}

TEST_F(WindowTest, EachRowRoutesToItsPage)
{
    auto window = makeWindow();
    window->show();
    WorkspaceSidebar& sidebar = *window->sidebar();
    for (qsizetype r = 0; r < sidebar.rowCount(); ++r) {
        sidebar.scrollToItem(sidebar.item(0));
        QRect rect = sidebar.rowRect(r);
        // Under the full header the last rows are reached by scrolling.
        if (!sidebar.viewport()->rect().contains(rect.center())) {
            sidebar.scrollToBottom();
            rect = sidebar.rowRect(r);
        }
        ASSERT_TRUE(sidebar.viewport()->rect().contains(rect.center())) << r;
        QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(window->selection());
        EXPECT_EQ(*window->selection(), sidebar.page(r));
        const WorkspacePage page = sidebar.page(r);
        if (page.page()) {
            auto* detail = qobject_cast<DiagnosticDetail*>(window->currentPage());
            ASSERT_TRUE(detail);
            EXPECT_EQ(detail->page(), *page.page());
            EXPECT_EQ(detail->layout(), DiagnosticPreview::localMac);
        } else if (page == WorkspacePage::injection()) {
            EXPECT_TRUE(qobject_cast<InjectionWorkspace*>(window->currentPage()));
        } else if (page == WorkspacePage::remediation()) {
            EXPECT_TRUE(qobject_cast<RemediationWorkspace*>(window->currentPage()));
        } else if (page == WorkspacePage::settings()) {
            EXPECT_TRUE(qobject_cast<WorkspaceSettings*>(window->currentPage()));
        } else if (page == WorkspacePage::managed()) {
            EXPECT_TRUE(qobject_cast<ManagedDevicesView*>(window->currentPage()));
        } else if (page == WorkspacePage::scheduledTasks()) {
            EXPECT_TRUE(qobject_cast<ScheduledTasksWorkspace*>(window->currentPage()));
        } else if (page == WorkspacePage::reports()) {
            EXPECT_TRUE(qobject_cast<ReportsWorkspace*>(window->currentPage()));
        } else {
            EXPECT_EQ(pageTitle(*window), sidebar.title(r));
        }
        for (qsizetype other = 0; other < sidebar.rowCount(); ++other)
            EXPECT_EQ(sidebar.isSelected(other), other == r);
    }
    // Headings choose nothing.
    QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {}, sidebar.visualItemRect(sidebar.item(0)).center());
    EXPECT_EQ(*window->selection(), WorkspacePage::settings());
    window->setSelection(std::nullopt);
    ASSERT_TRUE(qobject_cast<DiagnosticDetail*>(window->currentPage()));
    EXPECT_EQ(qobject_cast<DiagnosticDetail*>(window->currentPage())->page(), DiagnosticPage::dashboard);

    window->open(DiagnosticPage::storage);
    EXPECT_EQ(*window->selection(), WorkspacePage::diagnostic(DiagnosticPage::storage));
    window->showDeployment();
    EXPECT_TRUE(window->openDeployment());
    EXPECT_EQ(*window->selection(), WorkspacePage::managed());
    window->openManaged();
    EXPECT_FALSE(window->openDeployment());
    window->openRemediation();
    EXPECT_EQ(*window->selection(), WorkspacePage::remediation());
    window->openScheduledTasks();
    EXPECT_EQ(*window->selection(), WorkspacePage::scheduledTasks());
}

TEST_F(WindowTest, InjectionAndScheduledTaskPagesAreRebuiltForTheirIdentity)
{
    auto window = makeWindow();
    window->setSelection(WorkspacePage::injection());
    QPointer<QWidget> page = window->currentPage();
    window->setTargetInput(QStringLiteral(" This Mac ")); // the same injection target
    EXPECT_EQ(window->currentPage(), page.data());
    window->model().editTarget(); // another target revision: not this page's identity
    EXPECT_EQ(window->currentPage(), page.data());
    window->setTargetInput(QStringLiteral("pc-01"));
    EXPECT_NE(window->currentPage(), page.data());

    window->setSelection(WorkspacePage::scheduledTasks());
    page = window->currentPage();
    window->setTargetInput(QStringLiteral("pc-02"));
    EXPECT_EQ(window->currentPage(), page.data());
    window->model().editTarget();
    EXPECT_NE(window->currentPage(), page.data());

    window->setSelection(WorkspacePage::reports());
    page = window->currentPage();
    EXPECT_TRUE(qobject_cast<ReportsWorkspace*>(page.data()));
    window->model().editTarget();
    window->setTargetInput(QStringLiteral("pc-03"));
    EXPECT_EQ(window->currentPage(), page.data());
}

TEST_F(WindowTest, LaunchRestoresTheRememberedTarget)
{
    const struct {
        bool remember;
        const char* last;
        QString shown;
        bool edited;
    } cases[] = {
        {true, "pc-01.corp.example", "pc-01.corp.example", true},
        {true, "This Mac", "This Mac", false},
        {true, "", "This Mac", false},
        {false, "pc-01.corp.example", "This Mac", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        {
            UserSettings settings(settingsFile());
            settings.setRememberTarget(c.remember);
            settings.setLastTarget(QString::fromLatin1(c.last));
        }
        auto window = makeWindow();
        EXPECT_FALSE(window->sessionTimer()->isActive());
        window->show();
        EXPECT_TRUE(window->hasLaunched());
        EXPECT_EQ(window->targetInput(), c.shown);
        EXPECT_EQ(WorkspaceModelAccess::state(window->model()).targetIsEdited, c.edited);
        ASSERT_TRUE(pumpUntil([&] { return window->sessionTimer()->isActive(); }));
        // This Mac is probed at launch only when it is the target.
        EXPECT_EQ(window->model().active().has_value(), c.shown == u"This Mac");
        EXPECT_EQ(window->sessionTimer()->interval(), 30'000);
        EXPECT_EQ(window->sessionTimer()->timerType(), Qt::PreciseTimer);
    }
}

TEST_F(WindowTest, SessionCheckEndsAnExpiredSession)
{
    fake_.update([&](FakeOperatorSignIn::Script& s) {
        s.expiresAt = clock_.currentDateTime().addSecs(65).toString(Qt::ISODate);
    });
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return window->sessionTimer()->isActive(); }));
    signIn(*window);
    clock_.advance(30s);
    QMetaObject::invokeMethod(window->sessionTimer(), "timeout");
    EXPECT_TRUE(window->console().account());
    clock_.advance(30s);
    QMetaObject::invokeMethod(window->sessionTimer(), "timeout");
    EXPECT_FALSE(window->console().account());
    EXPECT_EQ(window->console().error(), ConsoleModel::sessionExpiredMessage());
}

TEST_F(WindowTest, SignOutClearsTheProbeDevice)
{
    auto window = makeWindow();
    window->show();
    signIn(*window);
    const Identifier device = *Identifier::parse(QStringLiteral("5f0c2a4e-8b1d-4c3a-9e7f-1a2b3c4d5e6f"));
    window->setProbeDeviceID(device);
    WorkspaceModelAccess::state(window->model()).readings.insert(
        DiagnosticPage::storage, LocalReading{DiagnosticPage::storage, clock_.currentDateTime(), {}});
    window->console().signOut();
    EXPECT_FALSE(window->probeDeviceID());
    // This Mac keeps what was read.
    EXPECT_TRUE(window->model().readings().contains(DiagnosticPage::storage));
}

TEST_F(WindowTest, AppearanceFollowsTheSetting)
{
    using WorkspaceTheme::Scheme;
    const Scheme system = WorkspaceTheme::schemeOf(QApplication::palette());
    auto window = makeWindow();
    const struct {
        const char* appearance;
        Scheme scheme;
    } cases[] = {{"Dark", Scheme::dark}, {"Light", Scheme::light}, {"dark", system}, {"System", system}};
    for (const auto& c : cases) {
        // Written by another window's store: this window follows too.
        UserSettings other(settingsFile());
        other.setAppearance(QString::fromLatin1(c.appearance));
        EXPECT_EQ(WorkspaceTheme::schemeOf(window->currentPage()), c.scheme) << c.appearance;
        EXPECT_EQ(WorkspaceTheme::schemeOf(window->sidebar()), Scheme::dark);
        EXPECT_EQ(WorkspaceTheme::schemeOf(window->header()), Scheme::dark);
        EXPECT_EQ(WorkspaceTheme::schemeOf(window->statusBar()), Scheme::dark);
    }
}

TEST_F(WindowTest, EachWindowHasItsOwnModels)
{
    auto first = makeWindow();
    auto second = makeWindow();
    EXPECT_NE(&first->model(), &second->model());
    EXPECT_NE(&first->console(), &second->console());
    first->setTargetInput(QStringLiteral("pc-01"));
    EXPECT_EQ(second->targetInput(), QStringLiteral("This Mac"));
}

TEST_F(WindowTest, ProbeControl)
{
    {
        UserSettings settings(settingsFile());
        settings.setRememberTarget(true);
    }
    auto window = makeWindow();
    window->show();
    // First start: This Mac is probed once, at launch, and not remembered.
    ASSERT_TRUE(pumpUntil([&] { return window->sessionTimer()->isActive(); }));
    ASSERT_EQ(window->model().active(), DiagnosticPage(DiagnosticPage::dashboard));
    EXPECT_TRUE(window->settings().lastTarget().isEmpty());

    // While an operation runs, a probe changes nothing.
    window->setSelection(WorkspacePage::reports());
    const ProbeTarget remote(QStringLiteral("sam@mac-01.local"));
    window->probe(remote, std::nullopt, true);
    EXPECT_EQ(*window->selection(), WorkspacePage::reports());
    EXPECT_TRUE(window->settings().lastTarget().isEmpty());

    ASSERT_TRUE(pumpUntil([&] { return !window->model().active(); }));
    window->openManaged();
    window->probe(ProbeTarget::Local{}, std::nullopt, true);
    EXPECT_EQ(*window->selection(), WorkspacePage::diagnostic(DiagnosticPage::dashboard));
    EXPECT_FALSE(window->preferredDevice());
    EXPECT_EQ(window->settings().lastTarget(), QStringLiteral("This Mac"));
    ASSERT_TRUE(pumpUntil([&] { return !window->model().active(); }));

    // A managed target records its enrollment; remembering off leaves the text.
    window->settings().setRememberTarget(false);
    const Identifier device = *Identifier::parse(QStringLiteral("5f0c2a4e-8b1d-4c3a-9e7f-1a2b3c4d5e6f"));
    window->probe(ProbeTarget::Managed{device, QStringLiteral("FRONTDESK-01"), std::nullopt}, std::nullopt, true);
    EXPECT_EQ(window->probeDeviceID(), device);
    EXPECT_EQ(window->settings().lastTarget(), QStringLiteral("This Mac"));
    ASSERT_TRUE(pumpUntil([&] { return !window->model().active(); }));
}

TEST_F(WindowTest, OpenManagedPrefersTheDeviceTheProbeMatched)
{
    auto window = makeWindow();
    // A host name probe that matched an enrolled device: the target itself is
    // not a managed one, the model's managed device is.
    const Identifier device = *Identifier::parse(QStringLiteral("5f0c2a4e-8b1d-4c3a-9e7f-1a2b3c4d5e6f"));
    WorkspaceState& state = WorkspaceModelAccess::state(window->model());
    state.target = ProbeTarget(QStringLiteral("pc-01.corp.example"));
    state.managedDevice = FleetDevice{.id = device, .name = QStringLiteral("PC-01")};
    window->openManaged();
    EXPECT_EQ(window->preferredDevice(), device);
    EXPECT_EQ(*window->selection(), WorkspacePage::managed());

    state.managedDevice.reset();
    window->openManaged();
    EXPECT_FALSE(window->preferredDevice());
}

TEST_F(WindowTest, DashboardProfileRunsAfterAProbeThatFoundTheDevice)
{
    const struct {
        const char* scope;
        DetectionState management;
        int pagesRun; // 0: no run
    } cases[] = {
        {R"(["network","storage"])", DetectionState::pass, 2},
        {"[]", DetectionState::pass, 0}, // an empty set: the model starts nothing
        {"", DetectionState::pass, 0},
        {R"(["network","storage"])", DetectionState::notApplicable, 0},
        {R"(["network","storage"])", DetectionState::fail, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        {
            UserSettings settings(settingsFile());
            settings.setDashboardScope(QByteArray(c.scope));
        }
        auto window = makeWindow();
        LocalWorkspaceModel& model = window->model();
        WorkspaceState& state = WorkspaceModelAccess::state(model);
        state.isProbing = true;
        Q_EMIT model.isProbingChanged();
        state.isProbing = false;
        state.detections.insert(DetectionMethod::management, DetectionResult(c.management, QString()));
        Q_EMIT model.isProbingChanged();
        EXPECT_EQ(model.active().has_value(), c.pagesRun > 0);
        if (c.pagesRun > 0) {
            EXPECT_EQ(model.total(), c.pagesRun);
        }
        ASSERT_TRUE(pumpUntil([&] { return !model.hasTask(); }));
    }
}

TEST_F(WindowTest, TheHeaderAndTheStatusBarWorkOnTheWindowsState)
{
    auto window = makeWindow();
    TargetBar* bar = window->headerContent()->targetBar();
    EXPECT_EQ(bar->field()->text(), QStringLiteral("This Mac"));
    bar->field()->selectAll();
    QTest::keyClicks(bar->field(), QStringLiteral("pc01.example.com"));
    EXPECT_EQ(window->targetInput(), QStringLiteral("pc01.example.com"));
    EXPECT_EQ(window->statusBarContent()->idleText()->text(), QStringLiteral("pc01.example.com"));
    window->setSelection(WorkspacePage::managed());
    EXPECT_EQ(window->statusBarContent()->idleText()->text(), QStringLiteral("Managed Devices"));

    window->openWindowsIdentity(false);
    ASSERT_TRUE(window->windowsIdentityPrompt());
    EXPECT_EQ(window->windowsIdentityPrompt()->host, QStringLiteral("pc01.example.com"));
    auto* sheet = window->findChild<WinRMTargetSheet*>();
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet->hostField(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(window->windowsIdentityPrompt());

    // A resolution error reaches the status bar's issue line.
    window->setProbeDeviceID(Identifier::random());
    window->submitTarget();
    EXPECT_EQ(window->statusBarContent()->issueText()->text(),
              QStringLiteral("The selected enrollment is unavailable. Refresh Managed Devices and select it again."));
}
