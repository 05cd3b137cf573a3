/*
 * Drives the window's chrome (target bar, header, detection and operator panels, status bar)
 * through real widgets and checks what they show and what they ask of the host. A test writes to
 * the ChromeTestHost or sends keys and clicks, then reads the widgets and the host's records, such
 * as probes, prompt and opened. After a direct write to the host's state the test calls refresh()
 * itself before it reads a widget. Sheets open without blocking the test, so they are looked up
 * under the host's sheet parent and closed by hand.
 */
#include "ChromeTestHost.h"

#include "app/DetectionPanel.h"
#include "app/OperatorPanel.h"
#include "app/SSHTargetSheet.h"
#include "app/TargetBar.h"
#include "app/WinRMTargetSheet.h"
#include "app/WorkspaceHeader.h"
#include "app/WorkspaceStatusBar.h"
#include "collect/windows/DirectWinRM.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "service/ModuleValues.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;
using namespace Qt::StringLiterals;

namespace {

WinRMConfiguration configuration(WinRMAuthentication authentication, quint16 port = 5986)
{
    return WinRMConfiguration(WinRMTarget(u"pc01.example.com"_s, port), std::move(authentication));
}

// Runs several rounds because handling one event can post others, for example a resize that leads
// to a new layout.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The dark chrome band the window draws under the header and the status bar.
class ChromeBackground final : public QWidget {
protected:
    // Fills the whole widget, so the screenshots show the chrome on its own dark background.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), WorkspaceTheme::header()); }
};

// A window of `width` around one chrome view, in the dark scheme.
std::unique_ptr<QWidget> chromeWindow(QWidget* view, int width)
{
    auto window = std::make_unique<ChromeBackground>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(20, 11, 20, 12);
    // The layout makes the window the parent of the view, so the view has to come from plain new
    // and dies with the returned window. Callers must keep that window for as long as they use the
    // view.
    layout->addWidget(view);
    WorkspaceTheme::applyScheme(window.get(), WorkspaceTheme::Scheme::dark);
    window->resize(width, window->sizeHint().height());
    window->show();
    settle();
    // The height is set a second time because the size hint may depend on the width: the first
    // pass lays the view out at this width, and the hint read now fits that layout.
    window->resize(width, window->sizeHint().height());
    settle();
    return window;
}

// Keeps the menu's order, so comparing the list checks the order as well as the texts. A separator
// would show up as an entry too.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text());
    return texts;
}

// Finds the first action whose text is exactly equal, including the single '…' character at the
// end of some entries. Gives nullptr when there is none.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Finds the open sheet of a given type, or nullptr if there is none. The last one is taken because
// a sheet of the same type that was closed earlier may still be a child of the parent.
template <typename Sheet>
Sheet* openSheet(const ChromeTestHost& host)
{
    settle();
    const auto sheets = host.sheetParent()->findChildren<Sheet*>();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

// Each test gets a new fixture, so no state passes from one test to the next. The host has to be
// declared before operations, which is built from it.
class ChromeTest : public testing::Test {
protected:
    ChromeTestHost host;
    TargetOperations operations{host};
    ChosenUser user;
};

// --- target bar ---

TEST_F(ChromeTest, TypingIsAnEditAndTheProgramsOwnWritesAreNot)
{
    TargetBar bar(host, operations);
    const Identifier device = Identifier::random();
    host.deviceID = device;
    host.input = QStringLiteral("PC01");
    bar.refresh();
    EXPECT_EQ(bar.field()->text(), u"PC01");
    EXPECT_EQ(host.deviceID, device) << "a program write keeps the device";
    EXPECT_FALSE(host.state().targetIsEdited);

    // The same text again is no edit.
    operations.userEditedTarget(QStringLiteral("PC01"));
    EXPECT_EQ(host.deviceID, device);
    EXPECT_FALSE(host.state().targetIsEdited);

    QTest::keyClicks(bar.field(), QStringLiteral("x"));
    EXPECT_EQ(host.input, u"PC01x");
    EXPECT_FALSE(host.deviceID);
    EXPECT_TRUE(host.state().targetIsEdited);
}

TEST_F(ChromeTest, FieldTextsAndReturnProbesWhatWasTyped)
{
    TargetBar bar(host, operations);
    EXPECT_EQ(bar.field()->placeholderText(), u"Device name, FQDN or IP");
    EXPECT_EQ(bar.field()->accessibleName(), u"Target device");
    EXPECT_TRUE(bar.field()->toolTip().contains(
        u"Enter a hostname, IP address, SSH target, or the exact name of a device in Managed Devices."));
    EXPECT_EQ(bar.optionsButton()->accessibleName(), u"Target options");
    EXPECT_EQ(bar.probeButton()->text(), u"Probe");

    // Empties the field first, or the keys would be added to the text it starts with.
    bar.field()->clear();
    QTest::keyClicks(bar.field(), QStringLiteral("pc01.example.com"));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    // ASSERT rather than EXPECT: it ends the test here, so the reads of probes[0] below cannot run
    // on an empty list. The same pattern is used before other lookups in these tests.
    ASSERT_EQ(host.probes.size(), 1);
    EXPECT_EQ(host.probes[0].target, ProbeTarget(QStringLiteral("pc01.example.com")));
    EXPECT_FALSE(host.probes[0].winRM);
    EXPECT_TRUE(host.probes[0].saveTarget);
    EXPECT_EQ(host.input, u"pc01.example.com") << "a remote target keeps the text as typed";
}

TEST_F(ChromeTest, AResolutionErrorGoesToTheIssueLineAndProbesNothing)
{
    TargetBar bar(host, operations);
    host.input = QStringLiteral("Front Desk PC");
    // A random ID matches no enrolled device. ProbeTarget::resolve() looks at the ID before the
    // text, so the expected sentence is the one about the enrollment and not the one about an
    // unknown name.
    host.deviceID = Identifier::random();
    QTest::mouseClick(bar.probeButton(), Qt::LeftButton);
    EXPECT_TRUE(host.probes.isEmpty());
    EXPECT_EQ(host.model().issue(),
              u"The selected enrollment is unavailable. Refresh Managed Devices and select it again.");
    EXPECT_EQ(host.input, u"Front Desk PC");
}

TEST_F(ChromeTest, OptionsMenuEntries)
{
    TargetBar bar(host, operations);
    EXPECT_EQ(entries(bar.optionsMenu()),
              (QStringList{u"This Mac"_s, u"Configure WinRM HTTPS…"_s, u"Configure SSH…"_s}));

    // An SSH account is in the field on purpose: the menu entry has to replace it and probe the
    // local machine.
    host.input = QStringLiteral("admin@pc01");
    entry(bar.optionsMenu(), QStringLiteral("This Mac"))->trigger();
    EXPECT_EQ(host.input, u"This Mac");
    ASSERT_EQ(host.probes.size(), 1);
    EXPECT_TRUE(host.probes[0].target.isLocal());
    EXPECT_TRUE(host.probes[0].saveTarget);

    // The WinRM sheet opens on the host alone.
    host.input = QStringLiteral("admin@pc01");
    entry(bar.optionsMenu(), QStringLiteral("Configure WinRM HTTPS…"))->trigger();
    ASSERT_TRUE(host.prompt);
    // The account is cut from admin@pc01 and the host remains. The port is the HTTPS default, and
    // without a preference for credentials the sheet starts on integrated sign-in.
    EXPECT_EQ(host.prompt->host, u"pc01");
    EXPECT_EQ(host.prompt->port, 5986);
    EXPECT_FALSE(host.prompt->preferCredentials);
    auto* winRM = openSheet<WinRMTargetSheet>(host);
    ASSERT_TRUE(winRM);
    EXPECT_EQ(winRM->hostField()->text(), u"pc01");
    EXPECT_EQ(winRM->authentication(), WinRMTargetSheet::Authentication::integrated);
    // Kept to check below that the next prompt gets an ID of its own.
    const QUuid first = host.prompt->id;
    winRM->reject();
    settle();
    EXPECT_FALSE(host.prompt) << "closing the sheet ends the prompt";

    // A text that does not parse opens both sheets on an empty host.
    host.input = QStringLiteral("Front Desk PC");
    operations.openWindowsIdentity(true);
    ASSERT_TRUE(host.prompt);
    EXPECT_NE(host.prompt->id, first);
    EXPECT_TRUE(host.prompt->host.isEmpty());
    // Closed before the SSH entry is used, so the two sheets are not open together.
    openSheet<WinRMTargetSheet>(host)->reject();
    entry(bar.optionsMenu(), QStringLiteral("Configure SSH…"))->trigger();
    EXPECT_TRUE(host.choosingTarget);
    auto* ssh = openSheet<SSHTargetSheet>(host);
    ASSERT_TRUE(ssh);
    EXPECT_TRUE(ssh->hostField()->text().isEmpty());
    // No SSH target has been probed in this test, so the user and the port are fallback values.
    // The next test covers the case where the probed target supplies them.
    EXPECT_EQ(ssh->userField()->text(), u"stored");
    EXPECT_EQ(ssh->portField()->text(), u"22");
    ssh->reject();
    settle();
    EXPECT_FALSE(host.choosingTarget);
}

TEST_F(ChromeTest, TheSSHSheetTakesTheAccountFromTheProbedTargetAndConnectProbesIt)
{
    // The probed target and the typed text name different hosts, so a mix-up would show: the host
    // must come from the text (mac02.example.com), the user and port from the target (admin,
    // 2222).
    host.state().target = ProbeTarget(QStringLiteral("admin@mac01:2222"));
    host.input = QStringLiteral("mac02.example.com");
    operations.openSSHSheet();
    auto* sheet = openSheet<SSHTargetSheet>(host);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->hostField()->text(), u"mac02.example.com");
    EXPECT_EQ(sheet->userField()->text(), u"admin");
    EXPECT_EQ(sheet->portField()->text(), u"2222");
    // Return in the port field stands for pressing Connect.
    QTest::keyClick(sheet->portField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(host.probes.size(), 1);
    // The port is part of the text because it is not 22; MacSSHTarget::label() would leave out 22.
    EXPECT_EQ(host.input, u"admin@mac02.example.com:2222");
    EXPECT_EQ(host.probes[0].target.ssh()->port(), 2222);
    EXPECT_FALSE(host.choosingTarget);
}

TEST_F(ChromeTest, TheWindowsSheetsConnectProbesThePCWithItsConfiguration)
{
    host.input = QStringLiteral("pc01");
    operations.openWindowsIdentity(false);
    auto* sheet = openSheet<WinRMTargetSheet>(host);
    ASSERT_TRUE(sheet);
    // Return in the host field connects with the values the sheet opened with; nothing is typed
    // into it.
    QTest::keyClick(sheet->hostField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(host.probes.size(), 1);
    // Built from a Remote directly, so the comparison also shows that no SSH account was attached.
    EXPECT_EQ(host.probes[0].target, ProbeTarget(ProbeTarget::Remote{u"pc01"_s, std::nullopt}));
    ASSERT_TRUE(host.probes[0].winRM);
    // The port belongs to the WinRM configuration, not to the probe target, which holds the bare
    // host name.
    EXPECT_EQ(host.probes[0].winRM->target.endpointText(), u"https://pc01:5986/wsman");
    EXPECT_EQ(host.input, u"pc01");
}

TEST_F(ChromeTest, PickingAManagedDeviceTwiceEditsOnce)
{
    // The device has no hostname, and "Front Desk" is no usable host because of its blank. The
    // label is therefore the device name, although Windows devices otherwise go by their host.
    FleetDevice device{.id = Identifier::random(), .name = QStringLiteral("Front Desk"),
                       .platform = FleetDevice::windowsPlatform};
    operations.selectProbeTarget(device);
    EXPECT_EQ(host.input, ProbeTarget(device).label());
    EXPECT_EQ(host.deviceID, device.id);
    EXPECT_TRUE(host.state().targetIsEdited);
    // Reset by hand, so that a second pick of the same device can be seen to leave the flag alone.
    host.state().targetIsEdited = false;
    operations.selectProbeTarget(device);
    EXPECT_FALSE(host.state().targetIsEdited);
    EXPECT_TRUE(host.probes.isEmpty()) << "picking never probes";
}

TEST_F(ChromeTest, ManagementStatusLine)
{
    TargetBar bar(host, operations);
    // One row holds the management result (or none), whether a probe is running, whether the
    // target is This Mac, and the expected text and symbol. The second row shows that a running
    // probe outranks a pass, the third and fourth differ just in the target, and the last two show
    // that results other than pass and fail read as not probed.
    struct Case {
        std::optional<DetectionState> row;
        bool probing;
        bool local;
        const char16_t* text;
        const char* symbol;
    } cases[] = {
        {std::nullopt, false, true, u"Not probed", "circle"},
        {DetectionState::pass, true, true, u"Probing device", "clock"},
        {DetectionState::pass, false, true, u"Local collection available", "checkmark.circle.fill"},
        {DetectionState::pass, false, false, u"Management connected", "checkmark.circle.fill"},
        {DetectionState::fail, false, false, u"Management unavailable", "exclamationmark.circle.fill"},
        {DetectionState::notApplicable, false, false, u"Not probed", "circle"},
        {DetectionState::testing, false, false, u"Not probed", "circle"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, or the result of the row before would remain when this one has
        // none.
        host.state().detections.clear();
        if (c.row)
            host.state().detections.insert(DetectionMethod::management, DetectionResult(*c.row, u"d"_s));
        host.state().isProbing = c.probing;
        host.state().target = c.local ? ProbeTarget(ProbeTarget::Local{}) : ProbeTarget(u"pc01"_s);
        bar.refresh();
        EXPECT_EQ(bar.statusText()->text(), QString::fromUtf16(c.text));
        EXPECT_EQ(bar.statusSymbolName(), QLatin1String(c.symbol));
        // The colour depends on the management result alone: the row that is probing with a pass
        // expects mint, although its text is "Probing device". An empty optional equals neither
        // state and so ends at the muted colour.
        const QColor expected = c.row == DetectionState::pass   ? WorkspaceTheme::mint()
                                : c.row == DetectionState::fail ? chromeOrange()
                                                                : WorkspaceTheme::chromeMuted();
        EXPECT_EQ(bar.statusText()->palette().color(QPalette::WindowText), expected);
    }
}

TEST_F(ChromeTest, TheInputRowIsDisabledWhileCollecting)
{
    TargetBar bar(host, operations);
    EXPECT_TRUE(bar.inputRow()->isEnabled());
    // An active page is what marks a collection as running; no real collection is started here.
    host.state().active = DiagnosticPage::dashboard;
    bar.refresh();
    EXPECT_FALSE(bar.inputRow()->isEnabled());
}

// --- header layout ---

TEST_F(ChromeTest, HeaderTakesOneRowWhenItFitsElseTwo)
{
    // Created with new because the window made on the next line takes it over as a child.
    auto* header = new WorkspaceHeader(host, operations, user);
    auto window = chromeWindow(header, 1600);
    EXPECT_TRUE(header->isOneRow());
    EXPECT_EQ(header->detectionPanel()->width(), DetectionPanel::oneRowWidth);
    EXPECT_EQ(header->targetBar()->width(), TargetBar::barWidth);
    // Centred on the target bar, with the half computed in whole pixels.
    EXPECT_EQ(header->detectionPanel()->y(), header->targetBar()->y() +
                                                 (header->targetBar()->height() - header->detectionPanel()->height()) / 2);
    // Saving is part of the test: grab() renders the window, and a file that cannot be written
    // fails here.
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("header-1600"))));

    // The same window is made narrower instead of building a new one, so the change from one row
    // to two is tested on a live header. The height is read again after the layout has run, as in
    // chromeWindow().
    window->resize(900, window->height());
    settle();
    window->resize(900, window->sizeHint().height());
    settle();
    EXPECT_FALSE(header->isOneRow());
    EXPECT_LE(header->detectionPanel()->width(), DetectionPanel::twoRowMaximumWidth);
    // QRect::bottom() is the top plus the height minus one, so this asks that the panel start no
    // higher than the last pixel row of the bar.
    EXPECT_GE(header->detectionPanel()->y(), header->targetBar()->geometry().bottom());
    EXPECT_EQ(header->targetBar()->width(), TargetBar::barWidth);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("header-900"))));
}

TEST_F(ChromeTest, BrandBlock)
{
    WorkspaceHeader header(host, operations, user);
    EXPECT_EQ(header.brand()->findChild<QLabel*>(u"brandTitle"_s)->text(), u"Orvane");
    EXPECT_EQ(header.brand()->findChild<QLabel*>(u"brandSubtitle"_s)->text(), u"Device diagnostics and remediation");
    QStringList headings;
    // The headings are found by their shared object name. The expected list fixes their order as
    // well as their wording.
    for (const QLabel* label : header.findChildren<QLabel*>(u"chromeLabel"_s))
        headings.append(label->text());
    EXPECT_EQ(headings, (QStringList{u"TARGET DEVICE"_s, u"DETECTION METHODS"_s, u"RUNNING AS"_s}));
}

// --- detection panel ---

TEST_F(ChromeTest, BeforeAnyProbeEveryChipIsUntested)
{
    DetectionPanel panel(host.model());
    QStringList titles;
    // Walks through the full list of methods, so a method added later changes the title list and
    // has to be entered below.
    for (DetectionMethod method : DetectionMethod::allCases()) {
        DetectionChip* chip = panel.chip(method);
        titles.append(chip->title());
        EXPECT_EQ(chip->text(), u"Untested");
        EXPECT_TRUE(chip->toolTip().contains(u"Probe the selected target to test this method."));
        EXPECT_EQ(chip->accessibleName(), chip->title() + u": Untested"_s);
        QColor muted = WorkspaceTheme::chromeMuted();
        // QColor compares the alpha too, so an untested dot must have exactly this faded shade,
        // not merely the muted colour.
        muted.setAlphaF(0.55f);
        EXPECT_EQ(chip->dotColor(), muted);
    }
    // With neither an SSH target nor a WinRM configuration set, the titles show the ports 22, 5985
    // and 5986.
    EXPECT_EQ(titles, (QStringList{u"DNS"_s, u"PING"_s, u"SSH 22"_s, u"SSH AUTH"_s, u"WINRM 5985"_s, u"WINRM 5986"_s,
                                   u"RPC 135"_s, u"SMB 445"_s, u"MGMT"_s, u"AGENT"_s}));
}

TEST_F(ChromeTest, ChipsFollowTheStatesAndThePorts)
{
    DetectionPanel panel(host.model());
    const std::pair<DetectionState, QColor> cases[] = {
        {DetectionState::testing, chromeOrange()},
        {DetectionState::pass, WorkspaceTheme::mint()},
        {DetectionState::fail, QColor::fromRgbF(1.0f, 0.42f, 0.41f)},
    };
    for (const auto& [state, colour] : cases) {
        // Stored under the same method each time, so the new result takes the place of the one
        // before. The detail holds tags to check how it is passed on.
        host.state().detections.insert(DetectionMethod::dns, DetectionResult(state, u"<b>host</b> answered"_s));
        panel.refresh();
        EXPECT_EQ(panel.chip(DetectionMethod::dns)->text(), state.rawValue());
        EXPECT_EQ(panel.chip(DetectionMethod::dns)->dotColor(), colour);
        // The description keeps the detail as it is, tags included, while the tool tip below must
        // escape it.
        EXPECT_EQ(panel.chip(DetectionMethod::dns)->accessibleDescription(), u"<b>host</b> answered");
    }
    // A tool tip of target text is never markup.
    EXPECT_TRUE(panel.chip(DetectionMethod::dns)->toolTip().contains(u"&lt;b&gt;host&lt;/b&gt;"));

    // The two ports have different sources: 2222 comes from the SSH account of the target, 15986
    // from the WinRM configuration. Both differ from the defaults, so a title that ignores its
    // source would fail.
    host.state().target = ProbeTarget(u"admin@mac01:2222"_s);
    host.state().configuredWinRM = configuration(WinRMAuthentication::integrated(), 15986);
    panel.refresh();
    EXPECT_EQ(panel.chip(DetectionMethod::ssh)->title(), u"SSH 2222");
    EXPECT_EQ(panel.chip(DetectionMethod::winRMHTTPS)->title(), u"WINRM 15986");
}

// --- operator panel ---

TEST_F(ChromeTest, OperatorPanelShowsWhoRunsTheConsole)
{
    // A login name that looks like markup has to appear letter for letter, which is why the text
    // format is checked as well.
    user.name = QStringLiteral("<i>tech</i>");
    // User ID 0 is root; 501 below is an ordinary account. The panel reads the user again on
    // refresh(), so the change needs no new panel.
    user.uid = 0;
    OperatorPanel panel(host, operations, user);
    EXPECT_EQ(panel.loginName()->text(), u"<i>tech</i>");
    EXPECT_EQ(panel.loginName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.privileges()->text(), u"Administrator session");
    user.uid = 501;
    panel.refresh();
    EXPECT_EQ(panel.privileges()->text(), u"Standard privileges");
    // The target is still This Mac here, so there is no remote account to name.
    EXPECT_TRUE(panel.targetIdentity()->isHidden());
    EXPECT_EQ(entries(panel.switchUserMenu()), (QStringList{u"Windows account (WinRM)…"_s, u"Mac account (SSH)…"_s,
                                                            u"Local macOS login…"_s}));

    host.state().target = ProbeTarget(u"pc01.example.com"_s);
    // The configured sign-in names an account while the direct connection uses integrated sign-in.
    // The expected text shows that the configured one is displayed, as the account name without
    // the password.
    host.state().configuredWinRM = configuration(WinRMAuthentication::windows(u"CORP\\ana"_s, u"pw"_s));
    host.state().directWinRM = DirectWinRM(host.state().configuredWinRM->target, WinRMAuthentication::integrated());
    panel.refresh();
    EXPECT_FALSE(panel.targetIdentity()->isHidden());
    EXPECT_EQ(panel.targetIdentity()->text(), u"Target: CORP\\ana");

    // While a page is being collected, neither the account nor the privileges can be changed from
    // this panel.
    host.state().active = DiagnosticPage::dashboard;
    panel.refresh();
    EXPECT_FALSE(panel.switchUserButton()->isEnabled());
    EXPECT_FALSE(panel.elevateButton()->isEnabled());
}

TEST_F(ChromeTest, SwitchUserEntries)
{
    OperatorPanel panel(host, operations, user);
    host.input = QStringLiteral("pc01");
    entry(panel.switchUserMenu(), u"Windows account (WinRM)…"_s)->trigger();
    ASSERT_TRUE(host.prompt);
    // The entry is about choosing an account, so the sheet is asked to prefer credentials; the
    // target bar's own WinRM entry is not.
    EXPECT_TRUE(host.prompt->preferCredentials);
    openSheet<WinRMTargetSheet>(host)->reject();
    entry(panel.switchUserMenu(), u"Mac account (SSH)…"_s)->trigger();
    EXPECT_TRUE(host.choosingTarget);
    openSheet<SSHTargetSheet>(host)->reject();
    entry(panel.switchUserMenu(), u"Local macOS login…"_s)->trigger();
    EXPECT_TRUE(host.showingLocalPrivileges);
    // The alert is an ordinary QMessageBox under the same sheet parent, so the sheet lookup finds
    // it too.
    auto* alert = openSheet<QMessageBox>(host);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), u"Local macOS User and Privileges");
    EXPECT_EQ(alert->text(), TargetOperations::privilegesMessage());
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons()[0]->text(), u"OK");
    // QMessageBox lets Escape press its button when there is just one, so this closes the alert as
    // OK would.
    QTest::keyClick(alert, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(host.showingLocalPrivileges);
}

TEST_F(ChromeTest, ElevateUserRules)
{
    OperatorPanel panel(host, operations, user);
    // This Mac, nothing collected: the health page can be collected.
    EXPECT_TRUE(panel.elevateButton()->isEnabled());

    // Typed text that is no remote host: disabled until the next probe.
    host.state().targetIsEdited = true;
    // With the edited flag set the typed text decides, not the probed target. This text has blanks
    // and does not parse as a host.
    host.input = QStringLiteral("Front Desk PC");
    panel.refresh();
    EXPECT_FALSE(panel.elevateButton()->isEnabled());

    // Any remote host, probed or not; with an SSH user the privileges alert.
    host.input = QStringLiteral("admin@mac01");
    panel.refresh();
    EXPECT_TRUE(panel.elevateButton()->isEnabled());
    // An SSH account leads to the local privileges alert; a host without one leads to the WinRM
    // sheet further down.
    QTest::mouseClick(panel.elevateButton(), Qt::LeftButton);
    EXPECT_TRUE(host.showingLocalPrivileges);
    openSheet<QMessageBox>(host)->reject();
    settle();

    host.input = QStringLiteral("pc01");
    panel.refresh();
    QTest::mouseClick(panel.elevateButton(), Qt::LeftButton);
    ASSERT_TRUE(host.prompt);
    EXPECT_TRUE(host.prompt->preferCredentials);
    openSheet<WinRMTargetSheet>(host)->reject();
    // Neither remote case may open a page, since the health page is the route for This Mac.
    EXPECT_TRUE(host.opened.isEmpty());

    // This Mac: the health page, then the administrator checks.
    host.state().targetIsEdited = false;
    host.input = QStringLiteral("This Mac");
    panel.refresh();
    QTest::mouseClick(panel.elevateButton(), Qt::LeftButton);
    EXPECT_EQ(host.opened, QList<DiagnosticPage>{DiagnosticPage::health});
    EXPECT_EQ(host.model().active(), DiagnosticPage::health);
    // The health page is now the active one, so the refreshed panel has to disable the button
    // until the collection ends.
    panel.refresh();
    EXPECT_FALSE(panel.elevateButton()->isEnabled());
}

// --- status bar ---

TEST_F(ChromeTest, IdleStatusPerPage)
{
    WorkspaceStatusBar bar(host);
    EXPECT_EQ(bar.idleText()->text(), u"This Mac");
    EXPECT_EQ(bar.idleSymbol(), u"laptopcomputer");
    EXPECT_EQ(bar.version()->text(), u"v"_s + appVersion());
    // The bar is never shown in this test, so isVisible() would be false for each child.
    // isVisibleTo() tells whether the child would appear if the bar did.
    EXPECT_FALSE(bar.progress()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.issueText()->isHidden());

    // With no text in the field and a remote target, a general wording stands in for the name.
    host.input.clear();
    host.state().target = ProbeTarget(u"pc01"_s);
    bar.refresh();
    EXPECT_EQ(bar.idleText()->text(), u"Target device");
    EXPECT_EQ(bar.idleSymbol(), u"network");
    host.input = QStringLiteral("<b>pc01</b>");
    bar.refresh();
    EXPECT_EQ(bar.idleText()->text(), u"<b>pc01</b>");
    EXPECT_EQ(bar.idleText()->textFormat(), Qt::PlainText);
    // The remediation page reads This Mac although the field and the target still name pc01; the
    // managed devices page likewise has a text and a symbol of its own.
    host.page = ChromePage::remediation;
    bar.refresh();
    EXPECT_EQ(bar.idleText()->text(), u"This Mac");
    host.page = ChromePage::managedDevices;
    bar.refresh();
    EXPECT_EQ(bar.idleText()->text(), u"Managed Devices");
    EXPECT_EQ(bar.idleSymbol(), u"rectangle.connected.to.line.below");
}

TEST_F(ChromeTest, StatusWhileCollectingAndWithAnIssue)
{
    // Handed over to the window below, which deletes it.
    auto* bar = new WorkspaceStatusBar(host);
    host.state().active = DiagnosticPage::health;
    host.state().count = 0;
    // A total of 0 must not reach the progress bar as its maximum: QProgressBar shows a busy
    // animation when minimum and maximum are both 0.
    host.state().total = 0;
    // The angle brackets check that the issue line shows such text unchanged.
    host.model().setIssue(QStringLiteral("The SSH sign-in failed: <host key changed>."));
    auto window = chromeWindow(bar, 900);
    bar->refresh();
    settle();
    EXPECT_FALSE(bar->idleText()->isVisibleTo(bar));
    EXPECT_TRUE(bar->cancelButton()->isVisibleTo(bar));
    EXPECT_EQ(bar->collectingText()->text(), u"Collecting System Health · 0 of 0");
    EXPECT_EQ(bar->progress()->maximum(), 1) << "a total below 2 counts as 1";
    EXPECT_EQ(bar->progress()->value(), 0);
    EXPECT_EQ(bar->progress()->width(), WorkspaceStatusBar::progressWidth);
    EXPECT_EQ(bar->issueText()->text(), u"The SSH sign-in failed: <host key changed>.");
    EXPECT_EQ(bar->issueText()->palette().color(QPalette::WindowText), chromeOrange());
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("status-bar-collecting"))));

    host.state().count = 3;
    host.state().total = 5;
    bar->refresh();
    EXPECT_EQ(bar->collectingText()->text(), u"Collecting System Health · 3 of 5");
    EXPECT_EQ(bar->progress()->maximum(), 5);
    EXPECT_EQ(bar->progress()->value(), 3);

    // The click clears the issue in the model; the bar is refreshed after that, and the text and
    // its button have to go together.
    QTest::mouseClick(bar->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(host.model().issue());
    bar->refresh();
    EXPECT_TRUE(bar->issueText()->isHidden());
    EXPECT_TRUE(bar->dismissButton()->isHidden());
}

} // namespace
