/*
 * Checks the readers that turn the text of macOS network, group, service and printer tools into
 * rows, and the one that turns interface addresses into a diagnostic block. Most tests pass a
 * fixture or a short literal straight to a reader and compare whole rows, so cell order and row
 * order both count. The group test also runs through a scripted id tool, and the interface tests
 * use a fake list, except the last, which reads the machine itself. Expected counts and rows
 * belong to the fixture files, so a changed fixture needs changed numbers here.
 */
#include "collect/mac/LocalDiagnosticsConnections.h"
#include "collect/mac/LocalDiagnosticsGroups.h"
#include "collect/mac/LocalDiagnosticsInterfaces.h"
#include "collect/mac/LocalDiagnosticsPrinters.h"
#include "collect/mac/LocalDiagnosticsRoutes.h"
#include "collect/mac/LocalDiagnosticsServices.h"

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

TEST(RoutesTest, RoutingTablesWithoutTitlesAndHeaders)
{
    const Rows rows = LD::routeRows(ov::test::macOutput("netstat-rn.1.txt"));
    // Stops the test on a wrong count, so that the indexed reads below can't run past the end of
    // the list.
    ASSERT_EQ(rows.size(), 16);
    // Four pieces give four cells; the Expire column fills the fifth.
    EXPECT_EQ(rows.at(0), (QStringList{u"default"_s, u"link#18"_s, u"UCSg"_s, u"utun3"_s}));
    EXPECT_EQ(rows.at(2), (QStringList{u"8.8.8.8"_s, u"link#18"_s, u"UHW3Ig"_s, u"utun3"_s, u"11"_s}));
    // The fifth cell is carried over as text, so it may hold a mark such as "!" as well as a
    // number.
    EXPECT_EQ(rows.last(), (QStringList{u"169.254"_s, u"link#11"_s, u"UCS"_s, u"en0"_s, u"!"_s}));
}

TEST(RoutesTest, BothSectionsAndWideLayouts)
{
    // Two sections with a header each; lines of 7 and 8 pieces keep their first five.
    const Rows rows = LD::routeRows(ov::test::macOutput("netstat-rnl.1.txt"));
    ASSERT_EQ(rows.size(), 89);
    // Each section has its own header, so all rows are checked: a header skipped only once would
    // turn up in the middle as a route to "Destination".
    for (const QStringList& row : rows) {
        EXPECT_EQ(row.size(), 5);
        EXPECT_NE(row.at(0), u"Destination"_s);
    }
    EXPECT_EQ(rows.at(0), (QStringList{u"default"_s, u"192.168.1.254"_s, u"UGSc"_s, u"83"_s, u"24"_s}));
    // An IPv6 route shows that reading goes on past the IPv4 section. Its zone suffix %en0 must
    // stay on the gateway.
    EXPECT_TRUE(rows.contains(QStringList{u"default"_s, u"fe80::feae:34ff:fea1:3a80%en0"_s, u"UGc"_s, u"7"_s, u"0"_s}));

    const Rows trailing = LD::routeRows(ov::test::macOutput("netstat-rn.2.txt"));
    EXPECT_EQ(trailing.size(), 19);
    EXPECT_EQ(trailing.at(0), (QStringList{u"default"_s, u"192.168.0.1"_s, u"UGSc"_s, u"en8"_s}));
}

TEST(ConnectionsTest, TcpLinesOfBothFamilies)
{
    // The cells are protocol, state, local and foreign address, while netstat prints the state
    // last. The port stays joined to its address by a dot, so 192.168.1.20.53211 is port 53211 on
    // 192.168.1.20.
    EXPECT_EQ(LD::connectionRows(ov::test::macOutput("netstat-an-p-tcp.handmade.txt")),
              (Rows{{u"tcp4"_s, u"ESTABLISHED"_s, u"192.168.1.20.53211"_s, u"192.0.2.52.443"_s},
                    {u"tcp6"_s, u"ESTABLISHED"_s, u"fe80::1c2b:3d4e:.5000"_s, u"fe80::aede:48ff:.49617"_s},
                    {u"tcp4"_s, u"LISTEN"_s, u"127.0.0.1.631"_s, u"*.*"_s},
                    {u"tcp6"_s, u"LISTEN"_s, u"*.22"_s, u"*.*"_s},
                    {u"tcp4"_s, u"LISTEN"_s, u"*.22"_s, u"*.*"_s},
                    {u"tcp46"_s, u"LISTEN"_s, u"*.5900"_s, u"*.*"_s},
                    {u"tcp4"_s, u"CLOSE_WAIT"_s, u"192.168.1.20.53190"_s, u"192.0.2.80.443"_s}}));
}

TEST(ConnectionsTest, RecordedListingDropsOtherProtocols)
{
    const Rows rows = LD::connectionRows(ov::test::macOutput("netstat.1.txt"));
    ASSERT_EQ(rows.size(), 53);
    // Host and service names pass through as netstat printed them, here a cut-off host name and
    // "https" in place of a port number.
    EXPECT_EQ(rows.at(0),
              (QStringList{u"tcp4"_s, u"ESTABLISHED"_s, u"someone-mac.attl.62979"_s, u"40.77.18.167.https"_s}));
    EXPECT_EQ(rows.last(),
              (QStringList{u"tcp6"_s, u"TIME_WAIT"_s, u"someone-mac.attl.62983"_s, u"2600:9000:2202:9.https"_s}));
}

TEST(ConnectionsTest, LineWithoutStateShowsADash)
{
    // Four lines give one row. The first has both addresses but no state and gets the dash; the
    // second lacks the foreign address and is dropped. The last two have enough pieces, but their
    // protocol doesn't begin with "tcp"; "xtcp" shows that containing it is not enough.
    EXPECT_EQ(LD::connectionRows(u"tcp4 0 0 *.7000 *.*\ntcp4 0 0 *.7001\nudp4 0 0 *.53 *.* x\nxtcp 0 0 a b c"_s),
              (Rows{{u"tcp4"_s, u"\u2014"_s, u"*.7000"_s, u"*.*"_s}}));
}

TEST(GroupsTest, EveryNameIsALocalSessionGroup)
{
    const Rows rows = LD::groupRows(ov::test::macOutput("id-Gn.1.txt"));
    ASSERT_EQ(rows.size(), 19);
    EXPECT_EQ(rows.at(0), (QStringList{u"staff"_s, u"Local session"_s}));
    EXPECT_EQ(rows.at(15), (QStringList{u"com.apple.access_ssh-disabled"_s, u"Local session"_s}));
    EXPECT_EQ(rows.last(), (QStringList{u"com.apple.sharepoint.group.4"_s, u"Local session"_s}));
}

TEST(GroupsTest, TrailingNewlineListsNoEmptyGroup)
{
    ov::test::ToolRoot tools;
    // The output ends in a newline, as the real tool's does. Splitting on single spaces alone
    // would leave "admin\n" as a name.
    tools.addTool(u"/usr/bin/id"_s, {u"-Gn"_s}, "staff admin\n");
    EXPECT_EQ(
        LD::groups({}, tools.path()),
        (DiagnosticBlock{u"User Group Membership"_s,
                         {},
                         std::nullopt,
                         std::nullopt,
                         ov::DiagnosticTable{{u"Group"_s, u"Scope"_s},
                                             {{u"staff"_s, u"Local session"_s}, {u"admin"_s, u"Local session"_s}}}}));
    // The whole output counts, not line by line.
    EXPECT_EQ(LD::groupRows(u"a\tb\nc"_s).size(), 3);
}

// launchctl prints PID, status and label; a row holds label, state, PID and status. The state
// comes from the PID: "-" reads Idle and 279 reads Running. In the literal at the end the header
// also has three pieces, so it must be recognised as a header to be left out.
TEST(ServicesTest, RecordedLaunchdList)
{
    const Rows rows = LD::serviceRows(ov::test::macOutput("launchctl-list.1.txt"));
    ASSERT_EQ(rows.size(), 34);
    EXPECT_EQ(rows.at(0), (QStringList{u"com.apple.CoreAuthentication.daemon"_s, u"Idle"_s, u"-"_s, u"0"_s}));
    EXPECT_EQ(rows.at(3), (QStringList{u"com.apple.Finder"_s, u"Running"_s, u"279"_s, u"0"_s}));
    EXPECT_EQ(rows.last(), (QStringList{u"com.apple.java.InstallOnDemand"_s, u"Idle"_s, u"-"_s, u"0"_s}));
    // Only lines of exactly three pieces.
    EXPECT_EQ(LD::serviceRows(u"PID\tStatus\tLabel\n1\t0\ta b\n-\t-9\tc\n2 0"_s),
              (Rows{{u"c"_s, u"Idle"_s, u"-"_s, u"-9"_s}}));
}

TEST(PrintersTest, PrinterLinesKeepTheirWholeState)
{
    EXPECT_EQ(LD::printerRows(ov::test::macOutput("lpstat-l-p.1.txt")),
              (Rows{{u"_4BARCODE_4B_2054K"_s, u"is idle.  enabled since Fri Mar 20 22:04:10 2026"_s},
                    {u"_4BARCODE_4B_2054K_2"_s, u"is idle.  enabled since Wed Jul 24 10:43:25 2024"_s}}));
    // Leading white space is allowed, so the indented line counts, but the first word must be
    // exactly "printer", which rules out "printers". A name without a state gives no row. The
    // double space before "enabled" survives because the state is the untouched rest of the line.
    EXPECT_EQ(LD::printerRows(u"printer lab disabled since Mon\n\tprinter x y\nprinters a b\nprinter solo\n"_s
                              u"printer office now printing office-12.  enabled since Tue"_s),
              (Rows{{u"lab"_s, u"disabled since Mon"_s},
                    {u"x"_s, u"y"_s},
                    {u"office"_s, u"now printing office-12.  enabled since Tue"_s}}));
}

class FakeInterfaceList final : public ov::InterfaceList {
public:
    // Unset stands for a list that could not be read, which is also how a new fake starts; an
    // empty list means the read worked but found nothing.
    std::optional<QList<ov::InterfaceAddress>> entries;
    std::optional<QList<ov::InterfaceAddress>> addresses() const override { return entries; }
};

TEST(InterfacesTest, AddressesByInterfaceName)
{
    FakeInterfaceList list;
    list.entries = QList<ov::InterfaceAddress>{
        {u"lo0"_s, u"127.0.0.1"_s, true},
        {u"en0"_s, std::nullopt, true}, // the link-layer entry
        {u"en0"_s, u"fe80::1c2b:3d4e:5f60:7181%en0"_s, true},
        {u"en0"_s, u"192.168.1.20"_s, true},
        {u"lo0"_s, u"::1"_s, true},
        {u"lo0"_s, u"127.0.0.1"_s, true}, // duplicates collapse
        {u"awdl0"_s, u"fe80::a0b1:c2ff:fed3:e4f5%awdl0"_s, true},
        {u"gif0"_s, std::nullopt, false}, // no IP address: not listed
        {u"utun3"_s, u"10.8.0.2"_s, true},
        {u"utun3"_s, u"10.8.0.3"_s, false}, // the last entry's flags hold
    };
    const DiagnosticBlock block = LD::interfaces(list);
    EXPECT_EQ(block.title, u"Adapters / IP Configuration"_s);
    EXPECT_EQ(block.fields,
              (QList<DiagnosticField>{
                  {u"awdl0"_s, u"fe80::a0b1:c2ff:fed3:e4f5%awdl0"_s},
                  {u"en0"_s, u"192.168.1.20, fe80::1c2b:3d4e:5f60:7181%en0"_s},
                  {u"lo0"_s, u"127.0.0.1, ::1"_s},
                  {u"utun3"_s, u"10.8.0.2, 10.8.0.3"_s},
              }));
    EXPECT_EQ(block.detail, std::nullopt);
    EXPECT_EQ(block.issue, std::nullopt);
    EXPECT_EQ(block.table,
              (ov::DiagnosticTable{{u"Adapter"_s, u"Status"_s, u"IP Address"_s},
                                   {{u"awdl0"_s, u"Up"_s, u"fe80::a0b1:c2ff:fed3:e4f5%awdl0"_s},
                                    {u"en0"_s, u"Up"_s, u"192.168.1.20, fe80::1c2b:3d4e:5f60:7181%en0"_s},
                                    {u"lo0"_s, u"Up"_s, u"127.0.0.1, ::1"_s},
                                    {u"utun3"_s, u"Down"_s, u"10.8.0.2, 10.8.0.3"_s}}}));
}

TEST(InterfacesTest, NoListGivesTheIssue)
{
    // The failure block has a title of its own and no table, so callers can tell it from a machine
    // without addresses.
    const DiagnosticBlock failed{u"Interfaces and IP Addresses"_s,
                                 {},
                                 std::nullopt,
                                 u"macOS did not return the interface list."_s,
                                 std::nullopt};
    FakeInterfaceList list;
    EXPECT_EQ(LD::interfaces(list), failed);
    list.entries = QList<ov::InterfaceAddress>{};
    EXPECT_EQ(LD::interfaces(list), failed);
    // Entries without an IP address still make a list, only an empty one.
    list.entries = QList<ov::InterfaceAddress>{{u"gif0"_s, std::nullopt, false}};
    // The read worked here, so the block has its usual title, a table with headers but no rows,
    // and no issue.
    EXPECT_EQ(LD::interfaces(list),
              (DiagnosticBlock{u"Adapters / IP Configuration"_s,
                               {},
                               std::nullopt,
                               std::nullopt,
                               ov::DiagnosticTable{{u"Adapter"_s, u"Status"_s, u"IP Address"_s}, {}}}));
}

TEST(InterfacesTest, ThisMachineHasItsLoopback)
{
    // Without an argument the real interface list is read, so this needs a machine whose loopback
    // is up.
    const DiagnosticBlock block = LD::interfaces();
    ASSERT_EQ(block.title, u"Adapters / IP Configuration"_s) << block.issue.value_or(QString()).toStdString();
    ASSERT_TRUE(block.table.has_value());
    // Searches by address, not by interface name, and with contains because one cell may join
    // several addresses.
    const auto loopback = std::find_if(block.table->rows.begin(), block.table->rows.end(),
                                       [](const QStringList& row) { return row.at(2).contains(u"127.0.0.1"_s); });
    ASSERT_NE(loopback, block.table->rows.end());
    EXPECT_EQ(loopback->at(1), u"Up"_s);
}

} // namespace
