/*
 * Collects diagnostic pages over SSH from a test server that answers registered command lines with
 * prepared output and exit status. A test registers its commands first, then collects a page, and
 * compares both the command lines that reached the server and the blocks built from the replies. A
 * command that was not registered still reaches the server and fails with status 64, so a test may
 * register only what it looks at. The later tests cover a refused connection, the time limit of
 * each command and a stop in the middle of a page.
 */
#include "collect/mac/CommandRunner.h"
#include "collect/mac/LocalDiagnosticsRemote.h"

#include "platform/Error.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <thread>

using namespace ov;
using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;

namespace {

// One command a page is expected to run, with the reply the server gives. The same list feeds
// serve and lines, so the script and the expectation can't drift apart. The title is the one the
// command runs under; a block built from parsed output may carry another, as "Mac Serial Number"
// ends up in "Warranty Identity".
struct Command {
    QString title;
    QStringList words;
    QByteArray output;
    int status = 0;
};

// Returns bytes, not text, because the server sends the output as it stands and decoding it is
// part of what is tested.
QByteArray recorded(const char* name)
{
    return test::fixture(u"macos/"_s + QString::fromLatin1(name));
}

// Boot time and current time come from the same host in one command, so a difference between the
// two machines' clocks can't distort the uptime. The words reach the remote shell quoted one by
// one, so the && needs a shell of its own to work.
const QStringList uptimeWords{u"/bin/sh"_s, u"-c"_s, u"/usr/sbin/sysctl -n kern.boottime && /bin/date +%s"_s};
// 93,784 seconds after the recorded boot time.
const QByteArray uptimeOutput = "{ sec = 1592836479, usec = 918881 } Mon Jun 22 07:34:39 2020\n1592930263\n";

class RemoteCollection : public testing::Test {
protected:
    // Sizes and percentages such as "205 KB" and "12.5%" follow the default locale, so it is fixed
    // here; a machine with a decimal comma would otherwise fail.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process and would carry over into later tests.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    MacSSHTarget target() const { return MacSSHTarget(server.host(), server.user(), QString::number(server.port())); }

    // Collects one page through the client that accepts the server's key. The default stop token
    // has no source, so a stop can never be requested through it.
    LocalReading collect(DiagnosticPage page, int logMinutes = 15, std::stop_token stop = {})
    {
        ScanOptions options;
        options.logMinutes = logMinutes;
        return LD::remote(page, options, target(), stop, server.ssh(), clock);
    }

    // Must run before collect, since the server answers only what it already knows.
    void serve(const QList<Command>& commands)
    {
        for (const Command& command : commands)
            server.addCommand(command.words, command.output, command.status);
    }

    // Gives the command lines in the form the server records them, quoting included, so that a
    // comparison covers words, quoting and order at once.
    QStringList lines(const QList<Command>& commands) const
    {
        QStringList lines;
        for (const Command& command : commands)
            lines << test::SshServer::remoteLine(command.words);
        return lines;
    }

    test::SshServer server;
    // Set by hand, so the collection time can be compared for equality; a running clock would have
    // moved on by then.
    ManualClock clock;
};

QStringList titles(const LocalReading& reading)
{
    QStringList titles;
    for (const DiagnosticBlock& block : reading.blocks)
        titles << block.title;
    return titles;
}

// Pages whose blocks are the tools' raw output, one block per command.
struct RawPage {
    // Becomes the last part of the test's name, where GoogleTest accepts letters and digits but no
    // spaces.
    const char* name;
    DiagnosticPage page;
    QList<Command> commands;
};

// GoogleTest finds this overload by the argument's type and uses it in its messages; otherwise it
// would print the struct as raw bytes.
void PrintTo(const RawPage& p, std::ostream* os)
{
    *os << p.name;
}

class RawPages : public RemoteCollection, public testing::WithParamInterface<RawPage> {};

TEST_P(RawPages, CommandsInOrderAndTheirOutput)
{
    const RawPage& p = GetParam();
    serve(p.commands);
    const LocalReading reading = collect(p.page);
    EXPECT_EQ(server.commands(), lines(p.commands)) << server.log().toStdString();
    EXPECT_EQ(reading.page, p.page);
    EXPECT_EQ(reading.collectedAt, clock.currentDateTime());
    // The loop indexes both lists with the same i, so the sizes must agree before it starts.
    ASSERT_EQ(reading.blocks.size(), p.commands.size());
    for (qsizetype i = 0; i < p.commands.size(); ++i) {
        const DiagnosticBlock& block = reading.blocks.at(i);
        EXPECT_EQ(block.title, p.commands.at(i).title);
        // The output is decoded as UTF-8 and trimmed only at its two ends; line breaks inside
        // stay. The accented application name in the Software case would come out wrong under a
        // one-byte encoding.
        EXPECT_EQ(block.detail, QString::fromUtf8(p.commands.at(i).output).trimmed()) << block.title.toStdString();
        EXPECT_FALSE(block.issue) << block.title.toStdString() << ": " << block.issue.value_or(QString()).toStdString();
        EXPECT_TRUE(block.fields.isEmpty());
        EXPECT_FALSE(block.table);
    }
}

// No command here names a status, so each one exits with 0. The pages left out build fields or
// tables, or have a command line that depends on a setting, and are tested one by one below.
INSTANTIATE_TEST_SUITE_P(
    SSH, RawPages,
    testing::Values(
        RawPage{"Identity", DiagnosticPage::identity,
                {{u"SSH User and Groups"_s, {u"/usr/bin/id"_s}, recorded("id.1.txt")},
                 {u"Directory Search Policy"_s, {u"/usr/bin/dscl"_s, u"/Search"_s, u"-read"_s, u"/"_s, u"SearchPolicy"_s},
                  "SearchPolicy:\n dsAttrTypeStandard:LSPSearchPath\n"}}},
        RawPage{"Certificates", DiagnosticPage::certificates,
                {{u"System Keychain Certificates"_s,
                  {u"/usr/bin/security"_s, u"find-certificate"_s, u"-a"_s, u"-Z"_s,
                   u"/Library/Keychains/System.keychain"_s},
                  "SHA-256 hash: 0A1B\nSHA-1 hash: 2C3D\nkeychain: \"/Library/Keychains/System.keychain\"\n"}}},
        RawPage{"Software", DiagnosticPage::software,
                {{u"System and Shared Applications"_s,
                  {u"/bin/ls"_s, u"-1"_s, u"/Applications"_s, u"/System/Applications"_s},
                  "/Applications:\nSafari.app\nCaf\xc3\xa9 \xe2\x80\x94 Tools.app\n\n/System/Applications:\nMail.app\n"},
                 {u"Installed Installer Receipts"_s, {u"/usr/sbin/pkgutil"_s, u"--pkgs"_s},
                  "com.apple.pkg.RosettaUpdateAuto\ncom.example.agent\n"}}},
        RawPage{"Resources", DiagnosticPage::resources,
                {{u"Mounted Resources"_s, {u"/sbin/mount"_s}, recorded("mount.1.txt")},
                 {u"Configured Printers"_s, {u"/usr/bin/lpstat"_s, u"-p"_s}, recorded("lpstat-l-p.1.txt")},
                 {u"SMB Shares"_s, {u"/usr/bin/smbutil"_s, u"statshares"_s, u"-a"_s},
                  recorded("smbutil-statshares-a.1.txt")}}},
        RawPage{"Profiles", DiagnosticPage::profiles,
                {{u"Local Accounts and IDs"_s, {u"/usr/bin/dscl"_s, u"."_s, u"-list"_s, u"/Users"_s, u"UniqueID"_s},
                  recorded("dscl-list-Users-UniqueID.1.txt")}}},
        RawPage{"Health", DiagnosticPage::health,
                {{u"System Integrity Protection"_s, {u"/usr/bin/csrutil"_s, u"status"_s}, recorded("csrutil-status.1.txt")},
                 {u"FileVault"_s, {u"/usr/bin/fdesetup"_s, u"status"_s}, "FileVault is On.\n"},
                 {u"Gatekeeper"_s, {u"/usr/sbin/spctl"_s, u"--status"_s}, "assessments enabled\n"},
                 {u"Software Update History"_s, {u"/usr/sbin/softwareupdate"_s, u"--history"_s},
                  "Display Name                                       Version    Date                  \n"
                  "------------                                       -------    ----                  \n"
                  "macOS Sonoma 14.2.1                                14.2.1     01/12/2024, 09:14:03  \n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteCollection, Dashboard)
{
    const QList<Command> commands{
        {u"Operating System"_s, {u"/usr/bin/sw_vers"_s}, recorded("sw_vers.1.txt")},
        {u"Hardware Model"_s, {u"/usr/sbin/sysctl"_s, u"hw.model"_s, u"hw.memsize"_s},
         "hw.model: MacBookPro18,3\nhw.memsize: 17179869184\n"},
        {u"Uptime"_s, uptimeWords, uptimeOutput},
    };
    serve(commands);
    const LocalReading reading = collect(DiagnosticPage::dashboard);
    EXPECT_EQ(server.commands(), lines(commands));
    // Three commands give four blocks: the target block comes first and needs no command, so each
    // command's block sits one place after its index in the list.
    EXPECT_EQ(titles(reading), (QStringList{u"SSH Target"_s, u"Operating System"_s, u"Hardware Model"_s, u"Uptime"_s}));
    ASSERT_EQ(reading.blocks.size(), 4);
    // Describes the connection itself. It stays free of issues even when the Mac can't be reached,
    // as a later test shows.
    EXPECT_EQ(reading.blocks.at(0),
              (DiagnosticBlock{u"SSH Target"_s,
                               {{u"Host"_s, u"127.0.0.1"_s},
                                {u"User"_s, server.user()},
                                {u"Port"_s, QString::number(server.port())}},
                               {}, {}, {}}));
    EXPECT_EQ(reading.blocks.at(1).detail, QString::fromUtf8(recorded("sw_vers.1.txt")).trimmed());
    EXPECT_EQ(reading.blocks.at(2).detail, u"hw.model: MacBookPro18,3\nhw.memsize: 17179869184"_s);
    // 1592930263 - 1592836479 = 93784 seconds, which is one day (86400) with 7384 left: two hours
    // (7200) and 184 seconds, so three minutes. The last four seconds are dropped.
    EXPECT_EQ(reading.blocks.at(3), (DiagnosticBlock{u"Uptime"_s, {{u"Uptime"_s, u"1d 2h 3m"_s}}, {}, {}, {}}));
}

TEST_F(RemoteCollection, Performance)
{
    // The uptime command exits with 0 here, yet its text can't be used. The block then gets an
    // issue, and the raw text is not shown as detail.
    const QList<Command> commands{
        {u"Uptime"_s, uptimeWords, "kern.boottime = Tue Mar 10 11:46:37 2015\n1592930263\n"},
        {u"System Load"_s, {u"/usr/bin/uptime"_s}, recorded("uptime.1.txt")},
        {u"Memory Statistics"_s, {u"/usr/bin/vm_stat"_s}, recorded("vm_stat.1.txt")},
        {u"Battery and Power Source"_s, {u"/usr/bin/pmset"_s, u"-g"_s, u"batt"_s}, recorded("pmset-g-batt.1.txt")},
        {u"Power Settings by Source"_s, {u"/usr/bin/pmset"_s, u"-g"_s, u"custom"_s}, recorded("pmset-g-custom.1.txt")},
        {u"Services in the SSH Login Session"_s, {u"/bin/launchctl"_s, u"list"_s}, recorded("launchctl-list.1.txt")},
    };
    serve(commands);
    const LocalReading reading = collect(DiagnosticPage::performance);
    EXPECT_EQ(server.commands(), lines(commands));
    ASSERT_EQ(reading.blocks.size(), 6);
    // The legacy boot-time text has no "sec = ".
    EXPECT_EQ(reading.blocks.at(0),
              (DiagnosticBlock{u"Uptime"_s, {}, {}, u"The host did not return a usable boot time."_s, {}}));
    // This page has no target block, so blocks and commands share their index. The loop starts at
    // 1 because the uptime block was compared as a whole above.
    for (qsizetype i = 1; i < commands.size(); ++i) {
        EXPECT_EQ(reading.blocks.at(i).title, commands.at(i).title);
        EXPECT_EQ(reading.blocks.at(i).detail, QString::fromUtf8(commands.at(i).output).trimmed());
    }
}

TEST_F(RemoteCollection, StorageFromDiskFreeListing)
{
    // The added line has a source that begins with "//" and lands under network storage, while the
    // recorded volumes count as local disks.
    server.addCommand({u"/bin/df"_s, u"-P"_s, u"-k"_s},
                      recorded("df-P-k-t-apfs.1.txt")
                          + "//admin@nas._smb._tcp.local/Share   200   175   25   88%   /Volumes/Share\n");
    const LocalReading reading = collect(DiagnosticPage::storage);
    // Written out by hand instead of through remoteLine, which pins the quoting itself: each word
    // stands in its own single quotes.
    EXPECT_EQ(server.commands(), QStringList{u"'/bin/df' '-P' '-k'"_s});
    EXPECT_EQ(titles(reading), (QStringList{u"Quick Storage Readouts"_s, u"Local Disks"_s, u"Network Storage"_s}));
    ASSERT_EQ(reading.blocks.size(), 3);
    // Both tables are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(reading.blocks.at(1).table && reading.blocks.at(2).table);
    EXPECT_EQ(reading.blocks.at(1).table->rows.size(), 2);
    EXPECT_EQ(reading.blocks.at(1).table->rows.value(0).value(0), u"/"_s);
    // df counts blocks of 1024 bytes and the cells use units of 1000: 200 blocks are 204800 bytes,
    // shown as 205 KB, 175 are 179 KB and 25 are 26 KB. The percentage is the free share, 25 / 200
    // = 12.5%, and not the used share of 88% that df prints.
    EXPECT_EQ(reading.blocks.at(2).table->rows,
              (QList<QStringList>{{u"/Volumes/Share"_s, u"//admin@nas._smb._tcp.local/Share"_s, u"—"_s, u"205 KB"_s,
                                   u"179 KB"_s, u"26 KB"_s, u"12.5%"_s}}));
}

TEST_F(RemoteCollection, StorageWhenDfFails)
{
    server.addCommand({u"/bin/df"_s, u"-P"_s, u"-k"_s}, "df: /Volumes/Gone: No such file or directory\n", 1);
    const LocalReading reading = collect(DiagnosticPage::storage);
    // A failed df gives one block under the command's own title in place of the two tables; the
    // readouts block before it stays.
    EXPECT_EQ(titles(reading), (QStringList{u"Quick Storage Readouts"_s, u"Mounted Volumes"_s}));
    ASSERT_EQ(reading.blocks.size(), 2);
    EXPECT_EQ(reading.blocks.at(1).issue, u"macOS returned status 1."_s);
    // What the tool printed is kept beside the issue, since it usually holds the reason for the
    // failure.
    EXPECT_EQ(reading.blocks.at(1).detail, u"df: /Volumes/Gone: No such file or directory"_s);
}

TEST_F(RemoteCollection, Network)
{
    const QList<Command> commands{
        {u"Network Interfaces"_s, {u"/sbin/ifconfig"_s, u"-a"_s}, recorded("ifconfig-a.1.txt")},
        {u"Routing Tables"_s, {u"/usr/sbin/netstat"_s, u"-rn"_s}, recorded("netstat-rn.1.txt")},
        {u"TCP and UDP Endpoints"_s, {u"/usr/sbin/netstat"_s, u"-an"_s}, recorded("netstat.1.txt")},
        {u"DNS Configuration"_s, {u"/usr/sbin/scutil"_s, u"--dns"_s}, recorded("scutil-dns.1.txt")},
    };
    serve(commands);
    const LocalReading reading = collect(DiagnosticPage::network);
    EXPECT_EQ(server.commands(), lines(commands));
    // Once the ifconfig output parses, its block takes the title used for local interfaces and no
    // longer that of the command, "Network Interfaces".
    EXPECT_EQ(titles(reading), (QStringList{u"Adapters / IP Configuration"_s, u"Routing Tables"_s,
                                            u"TCP and UDP Endpoints"_s, u"DNS Configuration"_s}));
    ASSERT_EQ(reading.blocks.size(), 4);
    const DiagnosticBlock& adapters = reading.blocks.at(0);
    ASSERT_TRUE(adapters.table);
    EXPECT_EQ(adapters.table->rows.value(0), (QStringList{u"lo0"_s, u"Up"_s, u"127.0.0.1, ::1, fe80::1%lo0"_s}));
    // The table is an addition: the full ifconfig text stays in the detail.
    EXPECT_EQ(adapters.detail, QString::fromUtf8(recorded("ifconfig-a.1.txt")).trimmed());
    EXPECT_EQ(reading.blocks.at(1).detail, QString::fromUtf8(recorded("netstat-rn.1.txt")).trimmed());
}

TEST_F(RemoteCollection, NetworkInterfacesThatDoNotParseStayRaw)
{
    // An address line with no interface line before it belongs to no adapter, so there is nothing
    // to build a table from.
    server.addCommand({u"/sbin/ifconfig"_s, u"-a"_s}, "\tinet 10.0.0.1\n");
    const LocalReading reading = collect(DiagnosticPage::network);
    // Only one command was registered, but the page still yields a block for each of its four.
    ASSERT_EQ(reading.blocks.size(), 4);
    EXPECT_EQ(reading.blocks.at(0).title, u"Network Interfaces"_s);
    EXPECT_EQ(reading.blocks.at(0).detail, u"inet 10.0.0.1"_s);
    // The commands that were not registered fail as a wrong command line would.
    EXPECT_EQ(reading.blocks.at(1).issue, u"macOS returned status 64."_s);
}

TEST_F(RemoteCollection, Hardware)
{
    // The profiler's own timeout of 8 is shorter than the 14 its run is given, so the tool can
    // give up by itself before the run is cut off.
    const QList<Command> commands{
        {u"Hardware and Displays"_s,
         {u"/usr/sbin/system_profiler"_s, u"-detailLevel"_s, u"mini"_s, u"-timeout"_s, u"8"_s,
          u"SPHardwareDataType"_s, u"SPDisplaysDataType"_s},
         recorded("system_profiler-SPHardwareDataType.1.txt")},
        {u"System Extensions"_s, {u"/usr/bin/systemextensionsctl"_s, u"list"_s}, recorded("systemextensionsctl-list.1.txt")},
        {u"Mac Serial Number"_s, {u"/usr/sbin/ioreg"_s, u"-rd1"_s, u"-c"_s, u"IOPlatformExpertDevice"_s},
         recorded("ioreg-rd1-c-IOPlatformExpertDevice.1.txt")},
    };
    serve(commands);
    const LocalReading reading = collect(DiagnosticPage::hardware);
    EXPECT_EQ(server.commands(), lines(commands));
    EXPECT_EQ(titles(reading), (QStringList{u"Hardware and Displays"_s, u"System Extensions"_s, u"Warranty Identity"_s}));
    ASSERT_EQ(reading.blocks.size(), 3);
    // The ioreg listing is reduced to two fields. Comparing the whole block also proves that the
    // raw listing is not carried along as detail.
    EXPECT_EQ(reading.blocks.at(2), (DiagnosticBlock{u"Warranty Identity"_s,
                                                     {{u"Manufacturer"_s, u"Apple"_s},
                                                      {u"Serial Number"_s, u"CCCCCCCCC"_s}},
                                                     {}, {}, {}}));
}

TEST_F(RemoteCollection, LogMinutesAreClamped)
{
    // One value below the range, one inside and one above: 2 is raised to 5, 15 stays, and 600 is
    // cut to 120.
    const struct {
        int setting;
        int minutes;
    } cases[] = {{2, 5}, {15, 15}, {600, 120}};
    for (const auto& c : cases) {
        const QStringList words{u"/usr/bin/log"_s, u"show"_s, u"--last"_s, QStringLiteral("%1m").arg(c.minutes),
                                u"--style"_s, u"compact"_s, u"--predicate"_s,
                                u"messageType == error OR messageType == fault"_s};
        // Only the command with the clamped number is registered. Any other number would meet an
        // unknown command line, fail with status 64 and leave an issue in the block.
        server.addCommand(words, "2024-01-12 09:14:03.123 E  kernel[0:1a] (AppleACPI) failure\n");
        const LocalReading reading = collect(DiagnosticPage::logs, c.setting);
        // The server keeps the lines of earlier rounds, so only the last one belongs to this case.
        EXPECT_EQ(server.commands().last(), test::SshServer::remoteLine(words));
        ASSERT_EQ(reading.blocks.size(), 1);
        // The title must name the clamped minutes, not the setting, or it would promise a span
        // that was not read.
        EXPECT_EQ(reading.blocks.at(0).title, QStringLiteral("Unified Log Errors and Faults · Last %1 min").arg(c.minutes));
        EXPECT_FALSE(reading.blocks.at(0).issue) << reading.blocks.at(0).issue.value_or(QString()).toStdString();
    }
}

TEST_F(RemoteCollection, MissingToolGivesItsStatus)
{
    // 127 is the status a shell returns for a command it can't find. Its message arrives as output
    // and becomes the detail.
    server.addCommand({u"/usr/bin/csrutil"_s, u"status"_s}, "zsh:1: no such file or directory: /usr/bin/csrutil\n", 127);
    server.addCommand({u"/usr/bin/fdesetup"_s, u"status"_s}, "FileVault is Off.\n");
    const LocalReading reading = collect(DiagnosticPage::health);
    ASSERT_EQ(reading.blocks.size(), 4);
    EXPECT_EQ(reading.blocks.at(0).issue, u"macOS returned status 127."_s);
    EXPECT_EQ(reading.blocks.at(0).detail, u"zsh:1: no such file or directory: /usr/bin/csrutil"_s);
    // The page goes on after a failing tool.
    EXPECT_EQ(reading.blocks.at(1).detail, u"FileVault is Off."_s);
    EXPECT_FALSE(reading.blocks.at(1).issue);
    // The last two commands are not registered and fail as well, but they must still have been
    // sent.
    EXPECT_EQ(server.commands().size(), 4);
}

TEST_F(RemoteCollection, UnreachableMacMarksEveryBlock)
{
    ScanOptions options;
    // Calls LD::remote directly because collect uses the client that knows the host key. This one
    // doesn't, so the connection is refused before any command can run.
    const LocalReading reading =
        LD::remote(DiagnosticPage::dashboard, options, target(), {}, server.sshWithUnknownHostKey(), clock);
    EXPECT_TRUE(server.commands().isEmpty());
    ASSERT_EQ(reading.blocks.size(), 4);
    EXPECT_FALSE(reading.blocks.at(0).issue);
    // Starts at 1 because the target block needs no connection and has no issue.
    for (qsizetype i = 1; i < 4; ++i)
        EXPECT_EQ(reading.blocks.at(i).issue, u"SSH could not connect to the configured Mac."_s)
            << reading.blocks.at(i).title.toStdString();
    // The uptime block carries the runner's issue and nothing else.
    EXPECT_EQ(reading.blocks.at(3),
              (DiagnosticBlock{u"Uptime"_s, {}, {}, u"SSH could not connect to the configured Mac."_s, {}}));
}

TEST_F(RemoteCollection, EveryCommandRunsUnderItsOwnLimit)
{
    // ssh refuses the host at once, so nothing waits; the limits are what
    // each run was started with.
    QMap<QString, QList<double>> started;
    {
        // The observer lives until the inner block closes, so the map is complete and no longer
        // written to when it is compared. It sees a command at its start, which is why the refused
        // connections still count.
        const LD::ScopedCommandObserver observer([&](const LD::CommandStart& start) {
            EXPECT_TRUE(start.ssh) << start.title.toStdString();
            EXPECT_EQ(start.lines, 500) << start.title.toStdString();
            // Keeps a list for each title and not just the last value, so a command started twice,
            // or with differing limits, shows up.
            started[start.title] << start.timeout;
        });
        // The minutes are part of the log command's title, which is a key in the expected map.
        ScanOptions options;
        options.logMinutes = 15;
        // Going through all pages covers each command they start. A new command fails the
        // comparison until its title and limit are added below.
        for (const DiagnosticPage page : DiagnosticPage::allCases())
            (void)LD::remote(page, options, target(), {}, server.sshWithUnknownHostKey(), clock);
    }
    QMap<QString, QList<double>> expected;
    for (const char* title :
         {"Operating System", "Hardware Model", "Mounted Volumes", "Network Interfaces", "Routing Tables",
          "TCP and UDP Endpoints", "DNS Configuration", "SSH User and Groups", "Directory Search Policy",
          "System Keychain Certificates", "System Extensions", "Mac Serial Number", "System and Shared Applications",
          "Installed Installer Receipts", "Mounted Resources", "Configured Printers", "SMB Shares",
          "Local Accounts and IDs", "System Load", "Memory Statistics", "Battery and Power Source",
          "Power Settings by Source", "Services in the SSH Login Session", "System Integrity Protection", "FileVault",
          "Gatekeeper", "Software Update History"})
        expected[QString::fromUtf8(title)] = {10};
    // Two entries because both the dashboard and the performance page ask for the uptime.
    expected[u"Uptime"_s] = {10, 10};
    expected[u"Unified Log Errors and Faults \u00b7 Last 15 min"_s] = {30};
    expected[u"Hardware and Displays"_s] = {14};
    // Map equality works both ways: a command that was never started fails the test just as an
    // unexpected one does.
    EXPECT_EQ(started, expected);
}

TEST_F(RemoteCollection, StopDuringAPageEndsTheRestAndReturnsNothing)
{
    server.addCommand({u"/usr/bin/uptime"_s}, recorded("uptime.1.txt"));
    std::stop_source stop;
    // Has to be set up before collect, which blocks this thread until the page ends. The helper
    // thread requests the stop once the uptime command is running. It is declared after the stop
    // source and so is joined before that is destroyed.
    std::jthread canceller = server.stopOnceRunning(uptimeWords, stop);
    const auto begun = std::chrono::steady_clock::now();
    // Cancellation leaves as an exception, so the caller never gets a page with only some of its
    // blocks.
    EXPECT_THROW(collect(DiagnosticPage::performance, 15, stop.get_token()), Cancelled);
    // Eight seconds is less than the uptime command's own limit of 10, so a run that merely timed
    // out could not pass for one that was stopped.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(8));
    // The commands after the stop were not started.
    EXPECT_EQ(server.commands(), QStringList{test::SshServer::remoteLine(uptimeWords)});
}

} // namespace
