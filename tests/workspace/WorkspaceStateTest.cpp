/*
 * Builds WorkspaceState values by small steps and checks which target, connection and permissions
 * they report. The steps are functions that change one state; all() chains them and make() applies
 * the chain to a fresh state, so no case sees the changes of another. Most tests are tables whose
 * rows set up two competing conditions and name the one that must win, so together they fix the
 * order in which the rules apply. A changed rule order in WorkspaceState should therefore show up
 * as a failing row with its name in the message.
 */
#include "WorkspaceTestSupport.h"
#include "workspace/WorkspaceState.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov {
namespace {

using namespace test;

using Arrange = std::function<void(WorkspaceState&)>;

void passSSH(WorkspaceState& s)
{
    s.detections.insert(DetectionMethod::sshAuth, row(DetectionState::pass));
}

void failSSH(WorkspaceState& s)
{
    s.detections.insert(DetectionMethod::sshAuth, row(DetectionState::fail));
}

// Sets the client and leaves the target alone, so on a fresh state the target is still This Mac.
// Cases about a remote host have to set the target as well.
void direct(WorkspaceState& s)
{
    s.directWinRM = winRM();
}

// Fills in the target, the device and the permission together. Cases about a refused scan start
// from this working state and then spoil a single field.
void agent(WorkspaceState& s, const QString& platform)
{
    s.target = remoteTarget();
    s.managedDevice = managedDevice(platform);
    s.canRequestManagedScans = true;
}

// The steps are copied into a vector because the array behind an initializer list does not outlive
// the call, while the returned function runs later. They run in the order given, so a later step
// may change what an earlier one has set.
Arrange all(std::initializer_list<Arrange> steps)
{
    return [list = std::vector<Arrange>(steps)](WorkspaceState& s) {
        for (const auto& step : list)
            step(s);
    };
}

WorkspaceState make(const Arrange& setup)
{
    WorkspaceState s;
    setup(s);
    return s;
}

// A new fixture is made for each test, so the bundle exists before the test body runs and is gone
// before the next test starts.
class WorkspaceStateTest : public testing::Test {
    WorkspaceBundle bundle_;
};

TEST_F(WorkspaceStateTest, NewStateIsThisMac)
{
    // No setup step is applied, so these are the defaults that the rows with an empty setup rely
    // on in the tests below.
    const WorkspaceState s;
    EXPECT_TRUE(s.target.isLocal());
    EXPECT_TRUE(s.detections.isEmpty());
    EXPECT_FALSE(s.active);
    // A new state already has a revision, even though no target has been chosen yet.
    EXPECT_FALSE(s.targetRevision.isNull());
    for (DiagnosticPage page : DiagnosticPage::allCases())
        EXPECT_TRUE(s.canCollect(page)) << page.rawValue().toStdString();
    EXPECT_FALSE(s.remoteIdentity());
    // These two are ASSERTs because the check after them goes through the optional and the
    // pointer.
    ASSERT_TRUE(s.scheduledTaskTarget());
    ASSERT_NE(s.scheduledTaskTarget()->asMac(), nullptr);
    // A Mac target without an SSH part means this Mac; one with an SSH part means a remote Mac.
    EXPECT_FALSE(s.scheduledTaskTarget()->asMac()->ssh);
    EXPECT_EQ(s.winRMPort(), 5986);
    EXPECT_TRUE(s.canRemediateThisMac());
    EXPECT_FALSE(s.isWindowsTarget());
}

TEST_F(WorkspaceStateTest, IsWindowsTarget)
{
    struct Case {
        const char* name;
        Arrange setup;
        bool expected;
    };
    // A direct client makes the target Windows whatever else is set. Without one, the device
    // platform must be exactly "win32" and there must be no passed SSH check. A failed SSH row
    // counts the same as no row.
    const Case cases[] = {
        {"direct WinRM wins over a passed SSH check and a Mac device",
         all({direct, passSSH, [](WorkspaceState& s) { s.managedDevice = managedDevice("darwin"); }}), true},
        {"no device", [](WorkspaceState& s) { s.target = remoteTarget(); }, false},
        {"Mac device", [](WorkspaceState& s) { agent(s, "darwin"); }, false},
        {"platform compared exactly", [](WorkspaceState& s) { agent(s, "Win32"); }, false},
        {"Windows device without an SSH row", [](WorkspaceState& s) { agent(s, "win32"); }, true},
        {"Windows device with a failed SSH check", all({[](WorkspaceState& s) { agent(s, "win32"); }, failSSH}), true},
        {"Windows device with a passed SSH check", all({[](WorkspaceState& s) { agent(s, "win32"); }, passSSH}),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make(c.setup).isWindowsTarget(), c.expected) << c.name;
}

TEST_F(WorkspaceStateTest, CanCollectInRuleOrder)
{
    // Later steps in the table write through managedDevice and its capabilities, so this step has
    // to come first in each chain that uses it.
    const auto windowsAgent = [](WorkspaceState& s) { agent(s, "win32"); };
    const auto macAgent = [](WorkspaceState& s) { agent(s, "darwin"); };
    struct Case {
        const char* name;
        Arrange setup;
        DiagnosticPage page;
        bool expected;
    };
    // The rows follow the order of the rules: an edited target refuses, then This Mac allows, then
    // a direct client, then verified SSH. After that a configured endpoint without a client
    // refuses, even with a usable agent behind it. Last come the conditions of the agent:
    // permission, online, not revoked, and its diagnostics capability.
    const Case cases[] = {
        {"edited This Mac", [](WorkspaceState& s) { s.targetIsEdited = true; }, DiagnosticPage::dashboard, false},
        {"edited beats direct WinRM", all({direct, [](WorkspaceState& s) { s.targetIsEdited = true; }}),
         DiagnosticPage::network, false},
        {"This Mac", [](WorkspaceState&) {}, DiagnosticPage::logs, true},
        {"This Mac beats a configured endpoint",
         [](WorkspaceState& s) { s.configuredWinRM = configuration(WinRMAuthentication::integrated()); },
         DiagnosticPage::logs, true},
        {"direct WinRM", all({[](WorkspaceState& s) { s.target = remoteTarget(); }, direct}),
         DiagnosticPage::network, true},
        {"verified SSH beats a configured endpoint",
         all({[](WorkspaceState& s) {
                  // The target needs its own SSH part as well as the passed row; the row below
                  // with remoteTarget() has the same passed check and is refused.
                  s.target = sshTarget();
                  s.configuredWinRM = configuration(WinRMAuthentication::integrated());
              },
              passSSH}),
         DiagnosticPage::profiles, true},
        {"passed SSH row without an SSH part", all({[](WorkspaceState& s) { s.target = remoteTarget(); }, passSSH}),
         DiagnosticPage::dashboard, false},
        {"failed SSH", all({[](WorkspaceState& s) { s.target = sshTarget(); }, failSSH}), DiagnosticPage::dashboard,
         false},
        {"configured but unconfirmed endpoint blocks the agent",
         all({windowsAgent,
              [](WorkspaceState& s) { s.configuredWinRM = configuration(WinRMAuthentication::integrated()); }}),
         DiagnosticPage::dashboard, false},
        {"no managed-scan permission",
         all({windowsAgent, [](WorkspaceState& s) { s.canRequestManagedScans = false; }}), DiagnosticPage::dashboard,
         false},
        {"offline device", all({windowsAgent, [](WorkspaceState& s) { s.managedDevice->online = false; }}),
         DiagnosticPage::dashboard, false},
        {"revoked device", all({windowsAgent, [](WorkspaceState& s) { s.managedDevice->revoked = true; }}),
         DiagnosticPage::dashboard, false},
        {"diagnostics level 2",
         all({windowsAgent, [](WorkspaceState& s) { s.managedDevice->capabilities->diagnostics = 2; }}),
         DiagnosticPage::dashboard, false},
        {"no capabilities", all({windowsAgent, [](WorkspaceState& s) { s.managedDevice->capabilities.reset(); }}),
         DiagnosticPage::dashboard, false},
        {"Mac agent: hardware", macAgent, DiagnosticPage::hardware, true},
        {"Mac agent: dashboard", macAgent, DiagnosticPage::dashboard, true},
        {"Mac agent: network", macAgent, DiagnosticPage::network, false},
        {"Mac agent: health", macAgent, DiagnosticPage::health, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make(c.setup).canCollect(c.page), c.expected) << c.name;

    // A Windows agent offers all the pages, in contrast to the Mac agent above, which has hardware
    // and dashboard but not network or health.
    const WorkspaceState windows = make(windowsAgent);
    for (DiagnosticPage page : DiagnosticPage::allCases())
        EXPECT_TRUE(windows.canCollect(page)) << page.rawValue().toStdString();
    EXPECT_TRUE(windows.canCollectSections());
    EXPECT_TRUE(make(macAgent).canCollectSections());
    // A remote target with no client, SSH or agent has no way to collect anything, so the sections
    // are refused too.
    EXPECT_FALSE(make([](WorkspaceState& s) { s.target = remoteTarget(); }).canCollectSections());
}

TEST_F(WorkspaceStateTest, CollectionRequirementNamesTheFirstUnmetCondition)
{
    // The expected sentences are written out in full, so a change of wording in WorkspaceState has
    // to be made here as well.
    const QString probe = QStringLiteral("Click Probe to select the target before running a scan.");
    const QString transport = QStringLiteral("For Windows, configure a trusted WinRM HTTPS connection or use an "
                                             "enrolled agent. For macOS, use SSH or select This Mac.");
    const QString offline = QStringLiteral("The enrolled device is offline. Refresh the target when the agent reconnects.");
    const QString permission =
        QStringLiteral("Sign in with an operator account that has Diagnostics permission, then probe again.");
    const QString section = QStringLiteral("This agent does not advertise this diagnostic section.");
    const auto windowsAgent = [](WorkspaceState& s) { agent(s, "win32"); };
    struct Case {
        const char* name;
        Arrange setup;
        QString expected;
    };
    // The message follows the first condition that is not met: edited target, missing device,
    // offline device, missing permission. If none of these applies, the section text is returned,
    // even for a Mac agent that can collect some pages.
    const Case cases[] = {
        {"edited, no device", [](WorkspaceState& s) { s.targetIsEdited = true; }, probe},
        {"edited with an offline device",
         all({windowsAgent,
              [](WorkspaceState& s) {
                  // Two conditions are unmet at once, and the edited target must be the one that
                  // is named.
                  s.targetIsEdited = true;
                  s.managedDevice->online = false;
              }}),
         probe},
        {"no device", [](WorkspaceState& s) { s.target = remoteTarget(); }, transport},
        {"offline beats permission",
         all({windowsAgent,
              [](WorkspaceState& s) {
                  // Both the connection and the permission are missing here, and the offline text
                  // has to win.
                  s.managedDevice->online = false;
                  s.canRequestManagedScans = false;
              }}),
         offline},
        {"permission", all({windowsAgent, [](WorkspaceState& s) { s.canRequestManagedScans = false; }}), permission},
        {"otherwise the section", [](WorkspaceState& s) { agent(s, "darwin"); }, section},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make(c.setup).collectionRequirement(), c.expected) << c.name;
}

TEST_F(WorkspaceStateTest, WinRMPortFollowsTheConfiguredEndpoint)
{
    EXPECT_EQ(WorkspaceState().winRMPort(), 5986);
    // Takes a port, stores it in a configured endpoint and returns what the state reports. No
    // client is set, so the port follows the configuration even before a connection is confirmed.
    const auto port = [](quint16 configured) {
        WorkspaceState s;
        s.configuredWinRM = configuration(WinRMAuthentication::integrated(), configured);
        return s.winRMPort();
    };
    // This value differs from the default of 5986, so a state that ignored its configuration would
    // fail here; the next line alone could not show that.
    EXPECT_EQ(port(5985), 5985);
    EXPECT_EQ(port(5986), 5986);
    EXPECT_EQ(port(443), 443);
}

TEST_F(WorkspaceStateTest, ConnectionsForRemediationAndScheduledTasks)
{
    enum class Kind { none, thisMac, windows, sshMac };
    // Reduces a target to one word that can be compared in the table. What is not Windows is read
    // as a Mac, and its SSH part separates the remote one from this one.
    const auto kindOf = [](const std::optional<ScheduledTaskTarget>& t) {
        if (!t)
            return Kind::none;
        if (t->asWindows())
            return Kind::windows;
        return t->asMac()->ssh ? Kind::sshMac : Kind::thisMac;
    };
    struct Case {
        const char* name;
        Arrange setup;
        Kind tasks;
        bool remediation;
        bool thisMac;
    };
    // The three answers do not follow the same order. With This Mac as the target and a WinRM
    // client present, scheduled tasks stay on this Mac while a remediation connection is still
    // offered. On a remote target the client wins over verified SSH for both. An edited target
    // turns all three off.
    const Case cases[] = {
        {"This Mac", [](WorkspaceState&) {}, Kind::thisMac, false, true},
        {"This Mac beats a WinRM client", direct, Kind::thisMac, true, true},
        {"edited This Mac", [](WorkspaceState& s) { s.targetIsEdited = true; }, Kind::none, false, false},
        {"edited with a WinRM client", all({direct, [](WorkspaceState& s) { s.targetIsEdited = true; }}), Kind::none,
         false, false},
        {"direct WinRM beats verified SSH", all({[](WorkspaceState& s) { s.target = sshTarget(); }, passSSH, direct}),
         Kind::windows, true, false},
        {"verified SSH", all({[](WorkspaceState& s) { s.target = sshTarget(); }, passSSH}), Kind::sshMac, false, false},
        {"failed SSH", all({[](WorkspaceState& s) { s.target = sshTarget(); }, failSSH}), Kind::none, false, false},
        {"agent only", [](WorkspaceState& s) { agent(s, "win32"); }, Kind::none, false, false},
    };
    // The state is built once per row, so the three answers are checked against the same setup.
    for (const Case& c : cases) {
        const WorkspaceState s = make(c.setup);
        EXPECT_EQ(kindOf(s.scheduledTaskTarget()), c.tasks) << c.name;
        EXPECT_EQ(s.remediationConnection().has_value(), c.remediation) << c.name;
        EXPECT_EQ(s.canRemediateThisMac(), c.thisMac) << c.name;
    }
    const WorkspaceState ssh = make(all({[](WorkspaceState& s) { s.target = sshTarget(); }, passSSH}));
    // The table only shows that an SSH part exists; this checks that it is the one from the
    // target.
    EXPECT_EQ(ssh.scheduledTaskTarget()->asMac()->ssh, sshTarget().ssh());
}

TEST_F(WorkspaceStateTest, RemoteIdentity)
{
    struct Case {
        const char* name;
        Arrange setup;
        std::optional<QString> expected;
    };
    // With a direct client the identity is the configured Windows account, or "Kerberos" when
    // integrated sign-in or no configuration is set. Without a client, verified SSH gives the user
    // name of the target, and otherwise there is no identity.
    const Case cases[] = {
        {"direct WinRM with a Windows account",
         all({direct,
              [](WorkspaceState& s) {
                  s.configuredWinRM = configuration(WinRMAuthentication::windows("CORP\\admin", "secret"));
              }}),
         QStringLiteral("CORP\\admin")},
        {"direct WinRM with the Kerberos sign-in",
         all({direct, [](WorkspaceState& s) { s.configuredWinRM = configuration(WinRMAuthentication::integrated()); }}),
         QStringLiteral("Kerberos")},
        {"direct WinRM without a configuration", direct, QStringLiteral("Kerberos")},
        {"direct WinRM beats verified SSH", all({[](WorkspaceState& s) { s.target = sshTarget(); }, passSSH, direct}),
         QStringLiteral("Kerberos")},
        {"verified SSH", all({[](WorkspaceState& s) { s.target = sshTarget(); }, passSSH}), QStringLiteral("admin")},
        {"failed SSH", all({[](WorkspaceState& s) { s.target = sshTarget(); }, failSSH}), std::nullopt},
        {"configured account alone is no identity",
         [](WorkspaceState& s) {
             // The same account as in the first row, but with no direct client. An account that
             // has been entered but not used for a connection must not be shown as the identity.
             s.target = remoteTarget();
             s.configuredWinRM = configuration(WinRMAuthentication::windows("CORP\\admin", "secret"));
         },
         std::nullopt},
        {"This Mac", [](WorkspaceState&) {}, std::nullopt},
    };
    // Comparing optionals tells a missing identity apart from an empty text.
    for (const Case& c : cases)
        EXPECT_EQ(make(c.setup).remoteIdentity(), c.expected) << c.name;
}

} // namespace
} // namespace ov
