#include "collect/mac/LocalDiagnosticsCertificates.h"
#include "collect/mac/LocalDiagnosticsEventLogs.h"
#include "collect/mac/LocalDiagnosticsMonitoredServices.h"
#include "collect/mac/LocalDiagnosticsProcesses.h"

#include "MacFixtures.h"
#include "support/TestSupport.h"
#include "support/ToolRoot.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;
using ov::DiagnosticBlock;
using ov::DiagnosticField;
using Rows = QList<QStringList>;

namespace {

// The first cell of each row is the last component of this path, not the whole path.
const QString systemKeychain = u"/Library/Keychains/System.keychain"_s;

// Rows keep the order of the listing. A subject given as <NULL> stays in the table as that text.
TEST(CertificatesTest, RowsOfAKeychainListing)
{
    const Rows rows =
        LD::certificateRows(ov::test::macOutput("security-find-certificate-Z.handmade.txt"), systemKeychain);
    EXPECT_EQ(rows,
              (Rows{{u"System.keychain"_s, u"com.example.systemdefault"_s,
                     u"3C8E2C1E7B5B0C2A7E4D9F1A6B3C8D2E5F4A1B7C9D0E3F6A2B5C8D1E4F7A0B3C"_s},
                    {u"System.keychain"_s, u"Example Device CA"_s,
                     u"A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90"_s},
                    {u"System.keychain"_s, u"<NULL>"_s,
                     u"00FF11EE22DD33CC44BB55AA6699778800FF11EE22DD33CC44BB55AA66997788"_s}}));
}

// Rows are formed line by line. In the second pair of inputs the label comes first and gets a row
// without a hash; the hash after it opens a new row, and the bare label behind that adds nothing.
// In the third, the text after the first "=" is "a=b "c"" with its outer quotes, which become a=b
// "c once both ends are trimmed.
TEST(CertificatesTest, EdgeCasesOfTheListing)
{
    const QString login = u"/Users/tech/Library/Keychains/login.keychain-db"_s;
    // No label line: the hash alone; other hash kinds are ignored.
    EXPECT_EQ(LD::certificateRows(u"SHA-256 hash: AB12\nSHA-1 hash: FF00\nkeychain: \"x\""_s, login),
              (Rows{{u"login.keychain-db"_s, u""_s, u"AB12"_s}}));
    // No SHA-256 line and no label means no row at all, not an empty one.
    EXPECT_TRUE(LD::certificateRows(u"SHA-1 hash: FF00\nkeychain: \"x\"\nclass: 0x80001000"_s, login).isEmpty());
    // A label before any hash still makes a row; a label without "=" is ignored.
    EXPECT_EQ(
        LD::certificateRows(u"    \"labl\"<blob>=\" Lone \"\nSHA-256 hash:   CD34  \n    \"labl\"<blob>"_s, login),
        (Rows{{u"login.keychain-db"_s, u"Lone"_s, u""_s}, {u"login.keychain-db"_s, u""_s, u"CD34"_s}}));
    // The subject is what follows the first "=", quotes and spaces trimmed at both ends.
    EXPECT_EQ(LD::certificateRows(u"SHA-256 hash: 01\n    \"labl\"<blob>=\"a=b \"c\"\""_s, login),
              (Rows{{u"login.keychain-db"_s, u"a=b \"c"_s, u"01"_s}}));
    // The hash line must begin the line.
    EXPECT_TRUE(LD::certificateRows(u"  SHA-256 hash: 01"_s, login).isEmpty());
}

// An empty keychain and a failed search must look different: the first gives a table without rows
// and no issue, the second no table but an issue.
TEST(CertificatesTest, KeychainWithoutCertificates)
{
    ov::test::ToolRoot tools;
    const QStringList arguments{u"find-certificate"_s, u"-a"_s, u"-Z"_s, systemKeychain};
    // The output names the keychain and nothing else, and the tool ends with success.
    tools.addTool(u"/usr/bin/security"_s, arguments, "keychain: \"/Library/Keychains/System.keychain\"\n");
    const DiagnosticBlock quiet = LD::certificates(u"Machine Certificates"_s, systemKeychain, {}, tools.path());
    ASSERT_TRUE(quiet.table.has_value());
    EXPECT_TRUE(quiet.table->rows.isEmpty());
    EXPECT_EQ(quiet.issue, std::nullopt);

    ov::test::ToolRoot failing;
    failing.addTool(u"/usr/bin/security"_s,
                    "security: SecKeychainSearchCopyNext: The specified item could not be found in the keychain.\n",
                    44);
    const DiagnosticBlock failed = LD::certificates(u"Machine Certificates"_s, systemKeychain, {}, failing.path());
    EXPECT_EQ(failed.table, std::nullopt);
    EXPECT_EQ(failed.issue, u"macOS returned status 44."_s);
    // The tool's own words are kept as the detail, trimmed, so the reader of the report sees more
    // than the status number.
    EXPECT_EQ(failed.detail,
              u"security: SecKeychainSearchCopyNext: The specified item could not be found in the keychain."_s);
}

// Values outside the range are moved to its nearest end: 0 and -3 become 5, 600 becomes 120. Both
// ends and a value between them pass unchanged.
TEST(EventLogsTest, TheSpanIsHeldToFiveUpToOneHundredTwentyMinutes)
{
    const struct {
        int minutes;
        const char* last;
    } cases[] = {{0, "5m"}, {-3, "5m"}, {5, "5m"}, {15, "15m"}, {120, "120m"}, {600, "120m"}};
    for (const auto& c : cases)
        EXPECT_EQ(LD::eventLogArguments(c.minutes).at(2), QString::fromUtf8(c.last)) << c.minutes;

    ov::test::ToolRoot tools;
    tools.addTool(u"/usr/bin/log"_s, "");
    LD::eventLogs(0, {}, tools.path());
    LD::eventLogs(600, {}, tools.path());
    const auto calls = tools.calls(u"/usr/bin/log"_s);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0).at(2), u"5m"_s);
    EXPECT_EQ(calls.at(1).at(2), u"120m"_s);
}

// Events are grouped by level, provider and message together. A group shows its count and the time
// of its latest event, and groups are ordered by that time, newest first.
TEST(EventLogsTest, EventsGroupedLatestFirst)
{
    const QString message = u"Failed to open database: disk I/O error"_s;
    EXPECT_EQ(LD::eventLogRows(ov::test::macOutput("log-show-ndjson.handmade.txt")),
              (Rows{
                  // The same message as a fault is a group of its own.
                  {u"Fault"_s, u"com.example.store"_s, u"1"_s, u"2024-05-31 10:00:07.000000-0700"_s, message},
                  // Three errors: one row with the last event's time.
                  {u"Error"_s, u"com.example.store"_s, u"3"_s, u"2024-05-31 10:00:06.600000-0700"_s, message},
                  // An empty subsystem is an empty provider.
                  {u"Fault"_s, u""_s, u"1"_s, u"2024-05-31 10:00:02.000000-0700"_s, u"Connection interrupted"_s},
                  // Without a subsystem: the last component of the image path.
                  {u"Error"_s, u"exampled"_s, u"1"_s, u"2024-05-31 09:59:59.000000-0700"_s,
                   u"Unable to reach update server"_s},
              }));
}

// A record that has a message but nothing else does make a row, as the next test shows, so this
// checks that the closing record is not taken for such an event.
TEST(EventLogsTest, TheClosingRecordAloneGivesNoRow)
{
    EXPECT_TRUE(LD::eventLogRows(ov::test::macOutput("log-show-ndjson-finished.1.txt")).isEmpty());
}

TEST(EventLogsTest, MissingKeysAndBrokenLines)
{
    // Eight lines, four of which are events. A subsystem or level that is not a string counts as
    // absent, so the second line takes its provider from the image path, where the slash at the
    // end is ignored. The path "/" and the relative path are shown as they are. The line cut
    // short, the array, the bare string and the numeric message are skipped without disturbing the
    // others.
    const QString detail = uR"({"eventMessage":"no keys"}
{"eventMessage":"numeric subsystem","subsystem":7,"processImagePath":"/usr/libexec/agent/","messageType":3}
{"eventMessage":"root image","processImagePath":"/"}
{"eventMessage":"relative image","processImagePath":"bin/tool","timestamp":"2024-01-01 00:00:00"}
{"eventMessage":"cut by the cap","subsys
["eventMessage","an array"]
"just text"
{"eventMessage":12,"timestamp":"2099"})"_s;
    // Stands for a missing level or time in the expected rows.
    const QString dash = u"\u2014"_s;
    EXPECT_EQ(LD::eventLogRows(detail),
              (Rows{// "—" sorts after every digit, so it comes first in descending order;
                    // equal times keep the order in which their groups first appeared.
                    {dash, u"Unknown"_s, u"1"_s, dash, u"no keys"_s},
                    {dash, u"agent"_s, u"1"_s, dash, u"numeric subsystem"_s},
                    {dash, u"/"_s, u"1"_s, dash, u"root image"_s},
                    {dash, u"bin/tool"_s, u"1"_s, u"2024-01-01 00:00:00"_s, u"relative image"_s}}));
}

TEST(EventLogsTest, EndToEndThroughTheTool)
{
    ov::test::ToolRoot tools;
    tools.addTool(u"/usr/bin/log"_s, LD::eventLogArguments(30),
                  ov::test::fixture(u"macos/log-show-ndjson.handmade.txt"_s));
    const DiagnosticBlock block = LD::eventLogs(30, {}, tools.path());
    EXPECT_EQ(block.title, u"Event Log Summary"_s);
    EXPECT_EQ(block.issue, std::nullopt);
    ASSERT_TRUE(block.table.has_value());
    EXPECT_EQ(block.table->rows.size(), 4);
    // The second row is the group of three errors.
    EXPECT_EQ(block.table->rows.at(1).at(2), u"3"_s);
}

// The command moves from the last column of the output to the first cell. Three figures precede it
// on a line, and what follows belongs to the command, so a path such as "Example Notes.app" stays
// whole. In the short input, the first line is dropped as the header and "2 0.0" for having too
// few pieces.
TEST(ProcessesTest, CommandsKeepTheirBlanks)
{
    EXPECT_EQ(LD::processRows(ov::test::macOutput("ps-Ar-o-pid-pcpu-pmem-comm.handmade.txt")),
              (Rows{{u"/System/Library/CoreServices/WindowServer.app/Contents/MacOS/WindowServer"_s, u"412"_s,
                     u"38.5"_s, u"2.1"_s},
                    {u"/Applications/Example Notes.app/Contents/MacOS/Example Notes"_s, u"1893"_s, u"12.0"_s, u"4.6"_s},
                    {u"/usr/libexec/logd"_s, u"93"_s, u"3.2"_s, u"0.3"_s},
                    {u"/sbin/launchd"_s, u"1"_s, u"0.4"_s, u"0.1"_s},
                    {u"(ps)"_s, u"7021"_s, u"0.0"_s, u"0.0"_s}}));
    // The first line is the header whatever it holds; short lines are skipped.
    EXPECT_EQ(LD::processRows(u"1 2.0 3.0 first\n2 0.0\n3 1.0 1.0 third"_s),
              (Rows{{u"third"_s, u"3"_s, u"1.0"_s, u"1.0"_s}}));
}

const QString launchctl = u"/bin/launchctl"_s;

// Fields come back in the order of the labels asked for. A number in the PID column means running,
// a "-" means idle with the last exit status, and labels must match completely. In the second
// input "5 0 x extra" has four pieces, so "-\t-9\tx" is the first line that fits and wins over PID
// 7.
TEST(MonitoredServicesTest, StatesOfTheWatchedLabels)
{
    const QString listing = ov::test::macOutput("launchctl-list.1.txt");
    EXPECT_EQ(LD::monitoredServiceStates(listing,
                                         {u"com.apple.Finder"_s, u"com.apple.quicklook"_s, u"com.apple.MRT"_s,
                                          u"com.apple.bird"_s, u"Label"_s}),
              (QList<DiagnosticField>{
                  {u"com.apple.Finder"_s, u"Running \u00b7 PID 279"_s},
                  {u"com.apple.quicklook"_s, u"Idle \u00b7 last exit 0"_s},
                  // Only a substring of com.apple.MRTa.
                  {u"com.apple.MRT"_s, u"Absent from this login session"_s},
                  {u"com.apple.bird"_s, u"Running \u00b7 PID 324"_s},
                  // The header line is no service.
                  {u"Label"_s, u"Absent from this login session"_s},
              }));
    // The first line of exactly three pieces wins; other lines are skipped.
    EXPECT_EQ(LD::monitoredServiceStates(u"PID Status Label\n5 0 x extra\n-\t-9\tx\n7\t0\tx"_s, {u"x"_s}),
              (QList<DiagnosticField>{{u"x"_s, u"Idle \u00b7 last exit -9"_s}}));
}

// The tool is installed and would answer, so the empty call list shows that the reader chose not
// to start it.
TEST(MonitoredServicesTest, WithoutLabelsNoToolRuns)
{
    ov::test::ToolRoot tools;
    tools.addTool(launchctl, "PID\tStatus\tLabel\n");
    EXPECT_EQ(LD::monitoredServices({}, {}, tools.path()),
              (DiagnosticBlock{
                  u"Monitored Services"_s, {}, std::nullopt, u"Add launchd labels in Settings."_s, std::nullopt}));
    EXPECT_TRUE(tools.calls(launchctl).isEmpty());
}

// A label that launchd does not list is an ordinary result with a field of its own, not an issue.
TEST(MonitoredServicesTest, EndToEndThroughTheTool)
{
    ov::test::ToolRoot tools;
    tools.addTool(launchctl, {u"list"_s}, ov::test::fixture(u"macos/launchctl-list.1.txt"_s));
    EXPECT_EQ(LD::monitoredServices({u"com.apple.CommCenter"_s, u"com.example.absent"_s}, {}, tools.path()),
              (DiagnosticBlock{u"Monitored Services"_s,
                               {{u"com.apple.CommCenter"_s, u"Running \u00b7 PID 354"_s},
                                {u"com.example.absent"_s, u"Absent from this login session"_s}},
                               std::nullopt,
                               std::nullopt,
                               std::nullopt}));
}

// When the listing cannot be relied on, no service states are derived from it. The block then
// shows the tool's text, if there is any, with the reason as its issue.
TEST(MonitoredServicesTest, ProblemsShowTheRawBlock)
{
    ov::test::ToolRoot tools;
    const QStringList labels{u"com.example.job"_s};

    // The header and 600 services make 601 lines. At no more than 23 bytes per service they stay
    // far below 96 KB, so the line limit is the one that applies.
    QByteArray longList = "PID\tStatus\tLabel\n";
    for (int i = 0; i < 600; ++i)
        longList += "-\t0\tcom.example.job" + QByteArray::number(i) + '\n';
    tools.addTool(launchctl, longList);
    const DiagnosticBlock cut = LD::monitoredServices(labels, {}, tools.path());
    EXPECT_EQ(cut.issue, u"Showing the first 500 lines or 96 KB."_s);
    // A label behind the cut would look absent, so no states are given at all.
    EXPECT_TRUE(cut.fields.isEmpty());
    ASSERT_TRUE(cut.detail.has_value());
    // 500 lines are joined by 499 line breaks.
    EXPECT_EQ(cut.detail->count(u'\n'), 499);

    // The watched label is in this output, yet the failed status alone is enough to withhold its
    // state.
    tools.addTool(launchctl, "PID\tStatus\tLabel\n-\t0\tcom.example.job\n", 3);
    EXPECT_EQ(LD::monitoredServices(labels, {}, tools.path()),
              (DiagnosticBlock{u"Monitored Services"_s,
                               {},
                               u"PID\tStatus\tLabel\n-\t0\tcom.example.job"_s,
                               u"macOS returned status 3."_s,
                               std::nullopt}));

    // Success without any output gives a block with neither fields nor issue; the label is not
    // reported as absent.
    tools.addTool(launchctl, "");
    EXPECT_EQ(LD::monitoredServices(labels, {}, tools.path()),
              (DiagnosticBlock{u"Monitored Services"_s, {}, std::nullopt, std::nullopt, std::nullopt}));
}

} // namespace
