/*
 * Runs LD::read() for every diagnostic page with its surroundings replaced: macOS tools by scripts
 * under a ToolRoot, and host figures, mounts, interfaces, folders and clock by fakes. SetUp()
 * links these into one LocalSources, a test adjusts the fakes or tools, and read() collects a
 * page. Two tables carry the expectations: recordedTools() holds the commands with their limits,
 * pageCases() the block titles of each page. Several tests walk both tables together, so a changed
 * command or block must be changed there as well. The remaining tests cover single pages,
 * cancellation and the switch to an SSH target.
 */
#include "collect/mac/CommandRunner.h"
#include "collect/mac/LocalDiagnosticsEventLogs.h"
#include "collect/mac/LocalDiagnosticsRead.h"
#include "collect/mac/LocalDiagnosticsRemote.h"
#include "collect/mac/LocalDiagnosticsStorage.h"
#include "collect/mac/LocalDiagnosticsVolumes.h"
#include "platform/Formatters.h"

#include "FakePlatform.h"
#include "StopSignal.h"
#include "support/TestSupport.h"
#include "support/ToolRoot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace LD = ov::LocalDiagnostics;
using ov::DiagnosticBlock;
using ov::DiagnosticField;
using ov::DiagnosticPage;
using ov::LocalReading;

namespace {

// Returns what the test has put into entries, or std::nullopt while nothing is set. SetUp() gives
// it one address.
class ListedInterfaces final : public ov::InterfaceList {
public:
    std::optional<QList<ov::InterfaceAddress>> entries;
    std::optional<QList<ov::InterfaceAddress>> addresses() const override { return entries; }
};

// Pauses end at once (after an optional hook) and are recorded; each reading
// of the date is one second later than the one before.
class PauseClock final : public ov::Clock {
public:
    // Stands still, so time measured with it is zero however long a test really takes.
    TimePoint now() const override { return TimePoint{}; }
    // The counter goes up before it is used: the first reading is start plus one second, the nth
    // start plus n. Tests can therefore work out the expected time from dateReads.
    QDateTime currentDateTime() const override { return start.addSecs(++dateReads); }
    bool sleepFor(std::stop_token stop, Duration duration) const override
    {
        // Recorded before the hook and the stop check, so a cancelled pause is in the list too.
        pauses << duration;
        if (onPause)
            onPause();
        // Checked after the hook, so a hook that requests a stop already makes this same pause
        // report false.
        return !stop.stop_requested();
    }

    QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    std::function<void()> onPause;
    // Mutable, like the counter below, because the Clock functions that change them are const.
    mutable QList<Duration> pauses;
    mutable int dateReads = 0;
};

// Comparing whole title lists finds missing, extra and misplaced blocks in one check.
QStringList titles(const QList<DiagnosticBlock>& blocks)
{
    QStringList out;
    for (const DiagnosticBlock& block : blocks)
        out << block.title;
    return out;
}

// Finds a block by title. A missing one fails the test but yields an empty block, so the caller
// can go on without a null pointer. The result refers into the reading and must not be used after
// the reading is gone.
const DiagnosticBlock& blockOf(const LocalReading& reading, const QString& title)
{
    const DiagnosticBlock* block = ov::findBlock(reading.blocks, title);
    // Static because a reference to it is returned.
    static const DiagnosticBlock none;
    EXPECT_NE(block, nullptr) << title.toStdString();
    return block ? *block : none;
}

// One command line with its answer. The path is the one on a Mac; addTools() places it under the
// tool root, and the limits test takes the root off again before comparing.
struct Tool {
    const char* path;
    QStringList arguments;
    QByteArray output;
    // The limits it runs under.
    double timeout = 7;
    int lines = 500;
};

// The tools of This Mac, each answering only its exact argument list.
QList<Tool> recordedTools()
{
    using ov::test::fixture;
    // A path may occur more than once, as with netstat or pmset, and is then told apart by its
    // arguments. Entries that end with the output use the default limits of 7 and 500; the log and
    // system_profiler entries set a longer timeout, ps and softwareupdate a smaller number of
    // lines. The keychain path under /Users/tester and the 30 minutes of the log depend on the
    // values in SetUp() and must change with them.
    return {
        {"/usr/sbin/sysctl", {u"hw.model"_s, u"kern.osversion"_s}, "hw.model: MacBookPro18,3\nkern.osversion: 23C64\n"},
        {"/usr/sbin/netstat", {u"-rn"_s}, fixture(u"macos/netstat-rn.1.txt"_s)},
        {"/usr/sbin/netstat", {u"-an"_s, u"-p"_s, u"tcp"_s}, fixture(u"macos/netstat-an-p-tcp.handmade.txt"_s)},
        {"/sbin/route", {u"-n"_s, u"get"_s, u"default"_s}, fixture(u"macos/route-get-0.1.txt"_s)},
        {"/usr/sbin/scutil", {u"--dns"_s}, fixture(u"macos/scutil-dns.1.txt"_s)},
        {"/usr/sbin/scutil", {u"--proxy"_s}, fixture(u"macos/scutil-proxy.1.txt"_s)},
        {"/usr/bin/id", {u"-Gn"_s}, fixture(u"macos/id-Gn.1.txt"_s)},
        {"/usr/bin/dscl", {u"/Search"_s, u"-read"_s, u"/"_s, u"SearchPolicy"_s},
         "SearchPolicy:\n dsAttrTypeStandard:CSPSearchPath\n"},
        {"/usr/bin/dscl", {u"."_s, u"-list"_s, u"/Users"_s, u"UniqueID"_s},
         fixture(u"macos/dscl-list-Users-UniqueID.1.txt"_s)},
        {"/bin/launchctl", {u"list"_s}, fixture(u"macos/launchctl-list.1.txt"_s)},
        {"/usr/bin/security",
         {u"find-certificate"_s, u"-a"_s, u"-Z"_s, u"/Library/Keychains/System.keychain"_s},
         fixture(u"macos/security-find-certificate-Z.handmade.txt"_s)},
        {"/usr/bin/security",
         {u"find-certificate"_s, u"-a"_s, u"-Z"_s, u"/Users/tester/Library/Keychains/login.keychain-db"_s},
         fixture(u"macos/security-find-certificate-Z.handmade.txt"_s)},
        {"/usr/bin/log", LD::eventLogArguments(30), fixture(u"macos/log-show-ndjson.handmade.txt"_s), 30},
        {"/usr/sbin/system_profiler",
         {u"-detailLevel"_s, u"mini"_s, u"-timeout"_s, u"8"_s, u"SPHardwareDataType"_s, u"SPDisplaysDataType"_s},
         fixture(u"macos/system_profiler-SPHardwareDataType.1.txt"_s)
             + fixture(u"macos/system_profiler-SPDisplaysDataType.1.txt"_s),
         12},
        {"/usr/bin/systemextensionsctl", {u"list"_s}, fixture(u"macos/systemextensionsctl-list.1.txt"_s)},
        {"/usr/sbin/ioreg", {u"-rd1"_s, u"-c"_s, u"IOPlatformExpertDevice"_s},
         fixture(u"macos/ioreg-rd1-c-IOPlatformExpertDevice.1.txt"_s)},
        {"/usr/sbin/pkgutil", {u"--pkgs"_s}, "com.apple.pkg.MobileAssets\ncom.apple.pkg.XProtectPayloads\n"},
        {"/usr/bin/lpstat", {u"-p"_s}, fixture(u"macos/lpstat-l-p.1.txt"_s)},
        {"/usr/bin/smbutil", {u"statshares"_s, u"-a"_s}, fixture(u"macos/smbutil-statshares-a.1.txt"_s)},
        {"/bin/ps", {u"-Ar"_s, u"-o"_s, u"pid,pcpu,pmem,comm"_s},
         fixture(u"macos/ps-Ar-o-pid-pcpu-pmem-comm.handmade.txt"_s), 7, 30},
        {"/usr/bin/pmset", {u"-g"_s, u"batt"_s}, fixture(u"macos/pmset-g-batt.1.txt"_s)},
        {"/usr/bin/pmset", {u"-g"_s, u"custom"_s}, fixture(u"macos/pmset-g-custom.1.txt"_s)},
        {"/usr/bin/csrutil", {u"status"_s}, fixture(u"macos/csrutil-status.1.txt"_s)},
        {"/usr/bin/fdesetup", {u"status"_s}, "FileVault is On.\n"},
        {"/usr/sbin/spctl", {u"--status"_s}, "assessments enabled\n"},
        {"/usr/sbin/softwareupdate", {u"--history"_s},
         "Display Name                                       Version    Date\n"
         "------------                                       -------    ----\n"
         "macOS Sonoma 14.2                                  14.2       12/12/2023, 09:41:02\n",
         7, 70},
    };
}

// Owns the fakes and the tool root. LocalSources holds plain pointers to the fakes, so a test that
// puts in one of its own must keep it alive until its last read.
class LocalReadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The default locale decides how numbers are written, for example "12.5%" or "12,5%". It
        // belongs to the whole process, so TearDown() sets it back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The two readings differ by 75, 0, 50 and 875, together 1000. The first three add up to
        // 125, which is the 12.5% expected on the performance page.
        host.ticks = {ov::ProcessorTicks{100, 0, 50, 850}, ov::ProcessorTicks{175, 0, 100, 1725}};
        // Shown in decimal units: 17,179,869,184 bytes are "17.18 GB", not 16.
        host.physical = 17'179'869'184;
        host.reclaimable = 4'000'000'000;
        interfaces.entries = QList<ov::InterfaceAddress>{{u"en0"_s, u"192.168.1.20"_s, true}};
        // One local volume and one network share, so the two storage blocks each have something to
        // list.
        mounts.entries = {
            {u"apfs"_s, u"/"_s, u"/dev/disk3s1s1"_s, 4096, 122'070'313, 61'035'156, true},
            {u"smbfs"_s, u"/Volumes/Share"_s, u"//ada@nas/Share"_s, 4096, 244'140'625, 122'070'312, false},
        };
        options.logMinutes = 30;

        sources.root = tools.path();
        sources.host = &host;
        sources.mounts = &mounts;
        sources.interfaces = &interfaces;
        sources.files = &files;
        sources.clock = &clock;
        // The test's own set of variables, so the environment block does not depend on the machine
        // that runs the test.
        sources.environment = QProcessEnvironment();
        sources.environment.insert(u"LANG"_s, u"C"_s);
        sources.environment.insert(u"HOME"_s, u"/Users/tester"_s);
        // The login keychain on the certificates page is looked up below this folder.
        sources.home = u"/Users/tester"_s;
        sources.loginName = u"tester"_s;
        sources.fullName = u"Test User"_s;
        sources.ssh = tools.file(u"/usr/bin/ssh"_s);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Installs the recorded tools. A path given as except is left out with all its argument lists,
    // so that the test can supply its own version; null installs everything.
    void addTools(const char* except = nullptr)
    {
        for (const Tool& tool : recordedTools()) {
            if (except == nullptr || qstrcmp(tool.path, except) != 0)
                tools.addTool(QString::fromUtf8(tool.path), tool.arguments, tool.output);
        }
    }

    // Reads a page of this Mac: the empty third argument means that there is no SSH target.
    LocalReading read(DiagnosticPage page, std::stop_token stop = {})
    {
        return LD::read(page, options, std::nullopt, stop, sources);
    }

    ov::test::ToolRoot tools;
    ov::test::FakeHostStatistics host;
    ov::test::FakeMountTable mounts;
    ov::test::FakeFileTree files;
    ListedInterfaces interfaces;
    PauseClock clock;
    ov::ScanOptions options;
    LD::LocalSources sources;
};

// What a page must contain. toolBlocks is a subset of titles; it is empty for pages whose blocks
// are all made by readers with checks of their own.
struct PageCase {
    DiagnosticPage page;
    QStringList titles;
    // The blocks of tools run here (not of the readers), which must carry
    // the tool's output and no issue.
    QStringList toolBlocks;
};

const QList<PageCase>& pageCases()
{
    // Built once and kept until the program ends, so callers may hold references to its entries.
    static const QList<PageCase> cases{
        {DiagnosticPage::dashboard, {u"This Mac"_s, u"System Identity"_s}, {u"System Identity"_s}},
        {DiagnosticPage::storage,
         {u"Quick Storage Readouts"_s, u"Local Disks"_s, u"Network Storage"_s, u"Cloud Storage Cache"_s},
         {}},
        {DiagnosticPage::network,
         {u"Adapters / IP Configuration"_s, u"Routes"_s, u"TCP Connections / Listeners"_s, u"Default Route"_s,
          u"DNS Configuration"_s, u"System Proxy Configuration"_s},
         {u"Default Route"_s, u"DNS Configuration"_s, u"System Proxy Configuration"_s}},
        {DiagnosticPage::identity,
         {u"Logged-on User / Directory Object"_s, u"User Group Membership"_s, u"Directory Search Policy"_s},
         {u"Directory Search Policy"_s}},
        {DiagnosticPage::certificates,
         {u"Current Services"_s, u"Logged-on User Environment"_s, u"Machine Certificates"_s,
          u"Logged-on User Certificates"_s},
         {}},
        {DiagnosticPage::logs, {u"Event Log Summary"_s}, {}},
        {DiagnosticPage::hardware,
         {u"Hardware and Displays"_s, u"System Extensions"_s, u"Warranty Identity"_s},
         {u"Hardware and Displays"_s, u"System Extensions"_s}},
        {DiagnosticPage::software,
         {u"Installed Applications"_s, u"Installed Installer Receipts"_s},
         {u"Installed Installer Receipts"_s}},
        {DiagnosticPage::resources,
         {u"Printers"_s, u"Mapped Drives"_s, u"Active SMB Connections"_s},
         {u"Active SMB Connections"_s}},
        {DiagnosticPage::profiles, {u"Local User Profiles"_s, u"Local Accounts and IDs"_s}, {}},
        {DiagnosticPage::performance,
         {u"Performance Summary"_s, u"Top Processes"_s, u"Battery and Power Source"_s,
          u"Power Settings by Source"_s, u"Monitored Services"_s},
         {u"Battery and Power Source"_s, u"Power Settings by Source"_s}},
        {DiagnosticPage::health,
         {u"System Integrity Protection"_s, u"FileVault"_s, u"Gatekeeper"_s, u"Software Update History"_s},
         {u"System Integrity Protection"_s, u"FileVault"_s, u"Gatekeeper"_s, u"Software Update History"_s}},
    };
    return cases;
}

// Reads all pages with every tool in working order, then looks at the recorded calls to see that
// no command was skipped, repeated or started with other arguments.
TEST_F(LocalReadTest, EveryPageHasItsBlocksInOrder)
{
    addTools();
    // The home folders of /Users under the root, for the profiles page.
    ASSERT_TRUE(QDir().mkpath(tools.file(u"/Users/tester"_s)));
    // Guards the loops over this table: a page dropped from it by accident would otherwise simply
    // go untested.
    ASSERT_EQ(pageCases().size(), 12);
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.page.rawValue().toStdString());
        // The counter runs on from page to page, so the check below looks at its increase and not
        // at its value.
        const int before = clock.dateReads;
        const LocalReading reading = read(c.page);
        EXPECT_EQ(reading.page, c.page);
        EXPECT_EQ(titles(reading.blocks), c.titles);
        // The time is read once, after the blocks.
        EXPECT_EQ(clock.dateReads, before + 1);
        // The clock's nth reading is start plus n seconds, so this matches the reading just taken.
        EXPECT_EQ(reading.collectedAt, clock.start.addSecs(clock.dateReads));
        for (const QString& title : c.toolBlocks) {
            const DiagnosticBlock& block = blockOf(reading, title);
            EXPECT_EQ(block.issue, std::nullopt) << title.toStdString() << ": " << block.issue.value_or(u""_s).toStdString();
            EXPECT_TRUE(block.detail.has_value()) << title.toStdString();
        }
    }
    // Every tool ran exactly once per run of its page, with its own arguments.
    for (const Tool& tool : recordedTools()) {
        // Some tools serve several blocks, so calls are counted per argument list and not per
        // path.
        const QList<QStringList> calls = tools.calls(QString::fromUtf8(tool.path));
        EXPECT_EQ(calls.count(tool.arguments), 1) << tool.path << " " << tool.arguments.join(u' ').toStdString();
    }
    // Without a target, no page may try to connect anywhere.
    EXPECT_TRUE(tools.calls(u"/usr/bin/ssh"_s).isEmpty());
}

// Compares the limits each command is started with against the table. They do not show in the
// results of short outputs, so an observer collects them at the start of each command.
TEST_F(LocalReadTest, EveryToolRunsUnderItsOwnLimits)
{
    addTools();
    ASSERT_TRUE(QDir().mkpath(tools.file(u"/Users/tester"_s)));
    using Limits = std::pair<double, int>;
    // Each command line keeps a list, so one that is started twice differs from the expected
    // single entry.
    QMap<QString, QList<Limits>> started;
    {
        // The observer is tied to the enclosing block and is gone before the results are compared.
        const LD::ScopedCommandObserver observer([&](const LD::CommandStart& start) {
            EXPECT_FALSE(start.ssh) << start.executable.toStdString();
            // Cutting off the tool root leaves the path as it is on a Mac, which is how the table
            // names it.
            started[start.executable.mid(tools.path().size()) + u' ' + start.arguments.join(u' ')]
                << Limits{start.timeout, start.lines};
        });
        for (const PageCase& c : pageCases())
            (void)read(c.page);
    }
    QMap<QString, QList<Limits>> expected;
    for (const Tool& tool : recordedTools())
        expected[QString::fromUtf8(tool.path) + u' ' + tool.arguments.join(u' ')] << Limits{tool.timeout, tool.lines};
    // Comparing the maps as wholes also finds commands that are missing from the table or were not
    // started.
    EXPECT_EQ(started, expected);
}

// A missing tool must not end the page: the same blocks appear in the same order, and each tool
// block gives the reason in place of output.
TEST_F(LocalReadTest, MissingToolsBecomeIssuesAndEveryPageStillReads)
{
    // An empty tool root: nothing of macOS is there.
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.page.rawValue().toStdString());
        const LocalReading reading = read(c.page);
        // A copy, because the profiles page needs another first title while the shared table stays
        // as it is.
        QStringList expected = c.titles;
        // Without /Users the profiles reader names its block after the failure.
        if (c.page == DiagnosticPage::profiles)
            expected.first() = u"Local Home Folders"_s;
        EXPECT_EQ(titles(reading.blocks), expected);
        for (const QString& title : c.toolBlocks) {
            const DiagnosticBlock& block = blockOf(reading, title);
            EXPECT_EQ(block.issue, u"No such file or directory"_s) << title.toStdString();
            EXPECT_EQ(block.detail, std::nullopt);
        }
    }
}

// A status other than zero puts an issue on its own block but keeps the text that was printed. The
// tool after it runs as usual.
TEST_F(LocalReadTest, OneFailingToolLeavesTheRestOfThePage)
{
    // All entries of fdesetup are left out first, so the failing version is the one that answers.
    addTools("/usr/bin/fdesetup");
    tools.addTool(u"/usr/bin/fdesetup"_s, "FileVault is Off.\n", 1);
    const LocalReading reading = read(DiagnosticPage::health);
    ASSERT_EQ(reading.blocks.size(), 4);
    EXPECT_EQ(reading.blocks.at(1).detail, u"FileVault is Off."_s);
    EXPECT_EQ(reading.blocks.at(1).issue, u"macOS returned status 1."_s);
    EXPECT_EQ(reading.blocks.at(2).detail, u"assessments enabled"_s);
    EXPECT_EQ(reading.blocks.at(2).issue, std::nullopt);
}

// No other tool is installed, so the first three blocks of the page only carry failures; the
// history is the fourth.
TEST_F(LocalReadTest, SoftwareUpdateHistoryKeepsSeventyLines)
{
    QByteArray history;
    for (int i = 1; i <= 100; ++i)
        history += "update " + QByteArray::number(i) + '\n';
    tools.addTool(u"/usr/sbin/softwareupdate"_s, {u"--history"_s}, history);
    const DiagnosticBlock block = read(DiagnosticPage::health).blocks.at(3);
    // The first 70 of 100 lines are kept. Exactly 70 pieces also means that no line break is left
    // at the end.
    EXPECT_EQ(block.detail->split(u'\n').size(), 70);
    EXPECT_TRUE(block.detail->endsWith(u"update 70"_s));
    EXPECT_EQ(block.issue, u"Showing the first 70 lines or 96 KB."_s);
}

TEST_F(LocalReadTest, DashboardDescribesThisMac)
{
    addTools();
    // 93,784.5 seconds are one day (86,400), two hours (7,200), three minutes (180) and 4.5
    // seconds, which are dropped: "1d 2h 3m".
    host.uptime = 93'784.5;
    // Differs from the fake's default of 8, so the 10 in the block must come from this setting.
    host.processors = 10;
    host.version = u"Version 14.2 (Build 23C64)"_s;
    const LocalReading reading = read(DiagnosticPage::dashboard);
    EXPECT_EQ(reading.blocks.at(0),
              (DiagnosticBlock{u"This Mac"_s,
                               {{u"Computer"_s, ov::host::computerName()},
                                {u"macOS"_s, u"Version 14.2 (Build 23C64)"_s},
                                {u"Signed-in User"_s, u"tester"_s},
                                {u"Uptime"_s, u"1d 2h 3m"_s},
                                {u"Processor Count"_s, u"10"_s},
                                {u"Installed Memory"_s, u"17.18 GB"_s}},
                               std::nullopt,
                               std::nullopt,
                               std::nullopt}));
    EXPECT_EQ(reading.blocks.at(1).detail, u"hw.model: MacBookPro18,3\nkern.osversion: 23C64"_s);

    // Memory beyond the signed range is shown at its largest value.
    host.physical = std::numeric_limits<quint64>::max();
    // The largest unsigned value would turn into -1 if it were simply converted to the signed type
    // that byteCount() is given here. Field 5 is the installed memory.
    EXPECT_EQ(read(DiagnosticPage::dashboard).blocks.at(0).fields.at(5).value,
              ov::format::byteCount(std::numeric_limits<qint64>::max(), ov::format::ByteCountStyle::file));
}

// The names come from LocalSources, but the two IDs are those of the running test process, so the
// expected values are asked from the system.
TEST_F(LocalReadTest, IdentityOfTheProcessUser)
{
    addTools();
    const LocalReading reading = read(DiagnosticPage::identity);
    EXPECT_EQ(reading.blocks.at(0).fields,
              (QList<DiagnosticField>{{u"Short Name"_s, u"tester"_s},
                                      {u"Full Name"_s, u"Test User"_s},
                                      {u"User ID"_s, QString::number(::getuid())},
                                      {u"Primary Group ID"_s, QString::number(::getgid())}}));
    EXPECT_FALSE(reading.blocks.at(0).detail || reading.blocks.at(0).issue || reading.blocks.at(0).table);
    EXPECT_EQ(reading.blocks.at(2).detail, u"SearchPolicy:\n dsAttrTypeStandard:CSPSearchPath"_s);
}

// Covers the page without and with chosen folders. Its four fixed blocks come first, and each
// measured folder adds one behind them.
TEST_F(LocalReadTest, StorageMeasuresTheFirstEightFolders)
{
    const QString cloudIssue =
        u"Select specific cloud folders under Settings \u2192 Storage Profiles to measure locally allocated files."_s;
    const QStringList mountTitles{u"Quick Storage Readouts"_s, u"Local Disks"_s, u"Network Storage"_s,
                                  u"Cloud Storage Cache"_s};

    const LocalReading none = read(DiagnosticPage::storage);
    EXPECT_EQ(titles(none.blocks), mountTitles);
    EXPECT_EQ(none.blocks.at(3), (DiagnosticBlock{u"Cloud Storage Cache"_s, {}, std::nullopt, cloudIssue, std::nullopt}));
    // The fake counts every question about a folder and every walk, so zero shows that nothing was
    // touched without a chosen path.
    EXPECT_EQ(files.calls, 0);
    // The network block is the one of network mounts, under its own title.
    EXPECT_EQ(none.blocks.at(2), LD::mounts(true, u"Network Storage"_s, mounts));
    EXPECT_EQ(none.blocks.at(1), LD::mounts(false, std::nullopt, mounts));

    // Two more than the limit of eight, so Folder 8 and Folder 9 must not appear.
    for (int i = 0; i < 10; ++i)
        options.storagePaths << u"/Users/tester/Folder %1"_s.arg(i);
    const LocalReading ten = read(DiagnosticPage::storage);
    QStringList expected = mountTitles;
    for (int i = 0; i < 8; ++i)
        expected << u"Folder Usage \u00b7 /Users/tester/Folder %1"_s.arg(i);
    // The folder blocks begin at index 4, which is why the last check passes mid(4) to
    // storageReadouts().
    EXPECT_EQ(titles(ten.blocks), expected);
    // Choosing folders does not remove the hint from the cloud block.
    EXPECT_EQ(ten.blocks.at(3).issue, cloudIssue);
    // The readout is built from these very blocks, as a local one.
    EXPECT_EQ(ten.blocks.at(0),
              LD::storageReadouts(ten.blocks.at(1), ten.blocks.at(2), ten.blocks.mid(4), false, u"/Users/tester"_s));
}

// Names are listed in sorted order up to 150, but only LANG, LC_ALL, LOGNAME, SHELL and USER keep
// their values. The others are replaced, whether or not their names sound sensitive.
TEST_F(LocalReadTest, EnvironmentShowsOnlyFiveValues)
{
    QProcessEnvironment environment;
    // All these values contain "secret", so the loop further down finds any that gets through.
    for (int i = 0; i < 200; ++i)
        environment.insert(u"VAR_%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"secret %1"_s.arg(i));
    // Longer than the 256 characters that are shown of a value.
    environment.insert(u"SHELL"_s, QString(300, u's'));
    environment.insert(u"LANG"_s, u"en_US.UTF-8"_s);
    environment.insert(u"LC_ALL"_s, u"C"_s);
    environment.insert(u"LOGNAME"_s, u"tester"_s);
    environment.insert(u"USER"_s, u"tester"_s);
    environment.insert(u"AWS_SECRET"_s, u"hunter2"_s);
    environment.insert(u"path"_s, u"/lower/case/sorts/after"_s);
    environment.insert(u"lang"_s, u"not the shown one"_s);

    const DiagnosticBlock block = LD::environmentBlock(environment);
    EXPECT_EQ(block.title, u"Logged-on User Environment"_s);
    ASSERT_EQ(block.fields.size(), 150);
    EXPECT_FALSE(block.detail || block.issue || block.table);
    // Upper case letters come before "_" and lower case ones.
    EXPECT_EQ(block.fields.at(0), (DiagnosticField{u"AWS_SECRET"_s, u"[REDACTED]"_s}));
    EXPECT_EQ(block.fields.at(1), (DiagnosticField{u"LANG"_s, u"en_US.UTF-8"_s}));
    EXPECT_EQ(block.fields.at(2), (DiagnosticField{u"LC_ALL"_s, u"C"_s}));
    EXPECT_EQ(block.fields.at(3), (DiagnosticField{u"LOGNAME"_s, u"tester"_s}));
    EXPECT_EQ(block.fields.at(4), (DiagnosticField{u"SHELL"_s, QString(256, u's')}));
    EXPECT_EQ(block.fields.at(5), (DiagnosticField{u"USER"_s, u"tester"_s}));
    EXPECT_EQ(block.fields.at(6), (DiagnosticField{u"VAR_000"_s, u"[REDACTED]"_s}));
    // Six names sort before the VAR_ group, which leaves 144 places: VAR_000 to VAR_143.
    EXPECT_EQ(block.fields.last(), (DiagnosticField{u"VAR_143"_s, u"[REDACTED]"_s}));
    for (const DiagnosticField& field : block.fields) {
        // Lower case names sort last and fall behind the cut.
        EXPECT_NE(field.label, u"path"_s);
        EXPECT_FALSE(field.value.contains(u"secret"_s)) << field.label.toStdString();
    }

    // A short list keeps every name; the cut counts user-perceived characters.
    QProcessEnvironment small;
    // The letter e and the combining accent after it count as one character, number 256, so only
    // the x is dropped. Counting code units would cut between the letter and its accent.
    small.insert(u"SHELL"_s, QString(255, u'a') + u"e\u0301x"_s);
    // Lower case "lang" is not the LANG whose value may be shown: names are matched with their
    // case.
    small.insert(u"lang"_s, u"x"_s);
    small.insert(u"Z"_s, u""_s);
    EXPECT_EQ(LD::environmentBlock(small).fields,
              (QList<DiagnosticField>{{u"SHELL"_s, QString(255, u'a') + u"e\u0301"_s},
                                      {u"Z"_s, u"[REDACTED]"_s},
                                      {u"lang"_s, u"[REDACTED]"_s}}));
}

// Makes sure that the page uses the redacting block as it is. HOME is not among the five shown
// names, so even this harmless path is replaced.
TEST_F(LocalReadTest, CertificatesPageCarriesTheEnvironmentRule)
{
    addTools();
    const LocalReading reading = read(DiagnosticPage::certificates);
    EXPECT_EQ(reading.blocks.at(1), LD::environmentBlock(sources.environment));
    EXPECT_EQ(reading.blocks.at(1).fields,
              (QList<DiagnosticField>{{u"HOME"_s, u"[REDACTED]"_s}, {u"LANG"_s, u"C"_s}}));
}

TEST_F(LocalReadTest, HardwareWarrantyBlockFromTheRegistry)
{
    addTools();
    const LocalReading reading = read(DiagnosticPage::hardware);
    EXPECT_EQ(reading.blocks.at(2).fields,
              (QList<DiagnosticField>{{u"Manufacturer"_s, u"Apple"_s}, {u"Serial Number"_s, u"CCCCCCCCC"_s}}));
    // The serial number has its place in the warranty block and must not come a second time as a
    // block of its own.
    EXPECT_EQ(ov::findBlock(reading.blocks, u"Mac Serial Number"_s), nullptr);

    // Also when ioreg is missing: the warranty block carries its failure.
    ov::test::ToolRoot empty;
    // From here on the page looks for its tools in a root that has none.
    sources.root = empty.path();
    const DiagnosticBlock failed = read(DiagnosticPage::hardware).blocks.at(2);
    EXPECT_EQ(failed.title, u"Warranty Identity"_s);
    EXPECT_EQ(failed.issue, u"No such file or directory"_s);
}

TEST_F(LocalReadTest, PerformanceMeasuresOverAPause)
{
    addTools();
    const LocalReading reading = read(DiagnosticPage::performance);
    // One pause between the two processor readings. The fake clock only records it, so the test
    // does not wait.
    EXPECT_EQ(clock.pauses, (QList<ov::Clock::Duration>{300ms}));
    EXPECT_EQ(reading.blocks.at(0).fields,
              (QList<DiagnosticField>{{u"System Uptime"_s, u"1d 2h 3m"_s},
                                      {u"Available Memory"_s, u"4 GB"_s},
                                      {u"Installed Memory"_s, u"17.18 GB"_s},
                                      {u"CPU Use"_s, u"12.5%"_s}}));

    // The locale of the user writes the number.
    ov::test::FakeHostStatistics again;
    // A new fake starts again at the first reading. The one from SetUp() has used up its two and
    // would repeat the last, leaving no difference to measure.
    again.ticks = host.ticks;
    sources.host = &again;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // value(3) gives an empty field if the CPU entry is missing, so the check fails without
    // reading past the end of the list.
    EXPECT_EQ(read(DiagnosticPage::performance).blocks.at(0).fields.value(3).value, u"12,5%"_s);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Without a second processor reading there is no CPU field.
    ov::test::FakeHostStatistics fresh;
    fresh.ticks = {ov::ProcessorTicks{100, 0, 50, 850}, std::nullopt};
    sources.host = &fresh;
    const QList<DiagnosticField> fields = read(DiagnosticPage::performance).blocks.at(0).fields;
    // The field is left out altogether; a zero would look like an idle processor.
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields.at(2).label, u"Installed Memory"_s);
}

// The stop request arrives while the page waits between its two processor readings, before any of
// its tools has started.
TEST_F(LocalReadTest, PerformanceCancelledDuringThePause)
{
    addTools();
    std::stop_source stop;
    clock.onPause = [&] { stop.request_stop(); };
    EXPECT_THROW(read(DiagnosticPage::performance, stop.get_token()), ov::Cancelled);
    EXPECT_TRUE(tools.calls(u"/bin/ps"_s).isEmpty());
    EXPECT_TRUE(tools.calls(u"/usr/bin/pmset"_s).isEmpty());
    // The exception leaves before the page is given its time, so no half collected reading is
    // stamped.
    EXPECT_EQ(clock.dateReads, 0);
}

// Cancels while a tool is running. The page runs fdesetup, spctl and softwareupdate in this order,
// so the calls show where it ended.
TEST_F(LocalReadTest, CancelledMidPageThrowsAndStartsNoFurtherTool)
{
    addTools("/usr/sbin/spctl");
    // fdesetup answers, gatekeeper's tool hangs until the test cancels.
    QTemporaryDir dir;
    // Its token is stopped once the script has signalled through the named pipe. The cancellation
    // therefore comes when the tool is known to be running, not after a guessed delay.
    ov::test::StopSignal signal(dir.filePath(u"fifo"_s));
    // With exec, sleep takes the place of the shell, so ending that one process leaves no sleeping
    // child behind.
    tools.addScript(u"/usr/sbin/spctl"_s, signal.signalCommand() + "exec sleep 60\n");
    EXPECT_THROW(read(DiagnosticPage::health, signal.token()), ov::Cancelled);
    EXPECT_EQ(tools.calls(u"/usr/bin/fdesetup"_s).size(), 1);
    EXPECT_EQ(tools.calls(u"/usr/sbin/spctl"_s).size(), 1);
    EXPECT_TRUE(tools.calls(u"/usr/sbin/softwareupdate"_s).isEmpty());
    EXPECT_EQ(clock.dateReads, 0);
}

// A stop requested beforehand must be noticed by every page, including one like storage that
// starts no tool.
TEST_F(LocalReadTest, CancelledBeforeThePageRunsNothing)
{
    addTools();
    std::stop_source stop;
    stop.request_stop();
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.page.rawValue().toStdString());
        EXPECT_THROW(read(c.page, stop.get_token()), ov::Cancelled);
    }
    for (const Tool& tool : recordedTools())
        EXPECT_TRUE(tools.calls(QString::fromUtf8(tool.path)).isEmpty()) << tool.path;
}

// The local tools are all installed and would answer, so their empty call lists show that none was
// tried, not even after the connection failed.
TEST_F(LocalReadTest, AnSSHTargetIsCollectedRemotelyOnly)
{
    addTools();
    // The ssh stand-in cannot reach the Mac.
    tools.addTool(u"/usr/bin/ssh"_s, "ssh: connect to host mac.example port 22: Connection refused\n", 255);
    const ov::MacSSHTarget target(u"mac.example"_s, u"ada"_s, u"22"_s);
    for (const DiagnosticPage page : {DiagnosticPage::dashboard, DiagnosticPage::health}) {
        SCOPED_TRACE(page.rawValue().toStdString());
        // The counter is set back before the second collection, so both take the same clock
        // reading. Otherwise their times would be a second apart and the comparison would fail.
        const int before = clock.dateReads;
        const LocalReading reading = LD::read(page, options, target, {}, sources);
        clock.dateReads = before;
        EXPECT_EQ(reading, LD::remote(page, options, target, {}, sources.ssh, clock));
        // A refused connection still produces blocks, so the comparison above is not one between
        // two empty readings.
        EXPECT_FALSE(reading.blocks.isEmpty());
    }
    EXPECT_FALSE(tools.calls(u"/usr/bin/ssh"_s).isEmpty());
    for (const Tool& tool : recordedTools())
        EXPECT_TRUE(tools.calls(QString::fromUtf8(tool.path)).isEmpty()) << tool.path;
}

} // namespace
