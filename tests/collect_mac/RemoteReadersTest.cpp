/*
 * Feeds recorded and hand-written command output for uptime, network interfaces and volumes to the
 * LD::remote readers and compares the blocks they return. The run() helper wraps such text in a
 * DiagnosticBlock, and fixtureText() supplies the recorded listings. The readers fall back in
 * different ways when nothing parses: remoteUptime returns a block with only an issue,
 * remoteAdapters returns no block, and remoteVolumes hands the input block back after its
 * readouts. The test fixture fixes the default locale around each test, because many expected
 * values are formatted text.
 */
#include "collect/mac/LocalDiagnosticsRemote.h"

#include "collect/mac/LocalDiagnosticsVolumes.h"
#include "support/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;

namespace {

// Expected texts such as "250.79 GB" use a US decimal point, so the default locale is set before
// each test. TearDown sets the system locale; it does not save and put back an earlier default.
class RemoteReaders : public testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// Sets only title, detail and issue, so fields or a table in a result must come from the reader
// under test. A detail of nullopt stands for a command that gave no text.
DiagnosticBlock run(const QString& title, std::optional<QString> detail, std::optional<QString> issue = std::nullopt)
{
    DiagnosticBlock block;
    block.title = title;
    block.detail = std::move(detail);
    block.issue = std::move(issue);
    return block;
}

QString fixtureText(const QString& name)
{
    // Trimming also removes blanks at the very start and end of the listing, so blanks that matter
    // there need a literal, as in VolumeLineCases.
    return QString::fromUtf8(test::fixture(u"macos/"_s + name)).trimmed();
}

// --- uptime ----------------------------------------------------------------

const QString noBootTime = u"The host did not return a usable boot time."_s;

TEST_F(RemoteReaders, UptimeFromBootTimeAndNow)
{
    // The first line of a recorded listing; 1592836479 + 93784 seconds later.
    const QString boot = fixtureText(u"sysctl-kern.boottime.1.txt"_s).section(u'\n', 0, 0);
    const DiagnosticBlock block = LD::remoteUptime(run(u"Uptime"_s, boot + u"\n1426099781"_s));
    // A parsed uptime is only the field: detail, table and issue must all be empty, so the raw two
    // lines are not carried along.
    EXPECT_EQ(block, (DiagnosticBlock{u"Uptime"_s, {{u"Uptime"_s, u"1d 2h 3m"_s}}, {}, {}, {}}));
}

TEST_F(RemoteReaders, UptimeCases)
{
    // The detail must hold exactly two non-blank lines, the boot time and then the current time.
    // With sec = 100 and 160 the difference is 60 seconds, shown as "1m"; 160.9 gives the same.
    // Blank lines between them do not count, but a third line with text, a unit as in "160s" or a
    // boot time after the current time makes the whole input unusable.
    const struct {
        const char* name;
        std::optional<QString> detail;
        std::optional<QString> runIssue;
        // Absent: the issue-only block.
        std::optional<QString> uptime;
        // Read only when uptime is absent, so most failing cases can leave it at the general
        // message.
        QString issue = noBootTime;
    } cases[] = {
        {"BootEqualsNow", u"{ sec = 100, usec = 0 }\n100"_s, {}, u"0s"_s},
        {"EmptyLinesDropped", u"{ sec = 100, usec = 0 }\n\n\n160"_s, {}, u"1m"_s},
        {"NowWithFraction", u"{ sec = 100 }\n160.9"_s, {}, u"1m"_s},
        {"ThirdLine", u"{ sec = 100 }\n160\nextra"_s, {}, {}},
        {"OneLine", u"{ sec = 100 }"_s, {}, {}},
        {"NoDetail", std::nullopt, {}, {}},
        {"NoDigitAfterMarker", u"{ sec = x }\n160"_s, {}, {}},
        {"LegacyTextNoMarker", u"kern.boottime = Tue Mar 10 11:46:37 2015\n160"_s, {}, {}},
        {"NowNotANumber", u"{ sec = 100 }\nnow"_s, {}, {}},
        {"NowWithUnit", u"{ sec = 100 }\n160s"_s, {}, {}},
        {"BootAfterNow", u"{ sec = 200 }\n160"_s, {}, {}},
        {"RunIssueWins", std::nullopt, u"SSH could not connect to the configured Mac."_s, {},
         u"SSH could not connect to the configured Mac."_s},
        // The figures parse: the run's notice does not matter then.
        {"ParsedDespiteRunIssue", u"{ sec = 100 }\n160"_s, u"macOS returned status 1."_s, u"1m"_s},
    };
    for (const auto& c : cases) {
        const DiagnosticBlock block = LD::remoteUptime(run(u"Uptime"_s, c.detail, c.runIssue));
        EXPECT_EQ(block.title, u"Uptime"_s) << c.name;
        EXPECT_FALSE(block.detail) << c.name;
        EXPECT_FALSE(block.table) << c.name;
        // Success and failure exclude each other: a parsed uptime clears even an issue passed in
        // by the run, and a failure leaves no fields but always an issue, the run's own if it had
        // one.
        if (c.uptime) {
            EXPECT_EQ(block.fields, (QList<DiagnosticField>{{u"Uptime"_s, *c.uptime}})) << c.name;
            EXPECT_FALSE(block.issue) << c.name;
        } else {
            EXPECT_TRUE(block.fields.isEmpty()) << c.name;
            EXPECT_EQ(block.issue, c.issue) << c.name;
        }
    }
}

// --- interfaces -------------------------------------------------------------

const QStringList adapterColumns{u"Adapter"_s, u"Status"_s, u"IP Address"_s};

TEST_F(RemoteReaders, AdaptersFromRecordedListing)
{
    const QString listing = fixtureText(u"ifconfig-a.2.txt"_s);
    const std::optional<DiagnosticBlock> block = LD::remoteAdapters(run(u"Network Interfaces"_s, listing));
    // ASSERT stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(block);
    EXPECT_EQ(block->title, u"Adapters / IP Configuration"_s);
    EXPECT_TRUE(block->fields.isEmpty());
    // The raw listing stays beside the table, unlike in the uptime block.
    EXPECT_EQ(block->detail, listing);
    EXPECT_FALSE(block->issue);
    ASSERT_TRUE(block->table);
    EXPECT_EQ(block->table->columns, adapterColumns);
    const QList<QStringList> rows{
        {u"lo0"_s, u"Up"_s, u"127.0.0.1, ::1, fe80::1%lo0"_s},
        {u"gif0"_s, u"—"_s, u""_s},
        {u"stf0"_s, u"—"_s, u""_s},
        {u"XHC0"_s, u"—"_s, u""_s},
        {u"XHC1"_s, u"—"_s, u""_s},
        {u"XHC20"_s, u"—"_s, u""_s},
        {u"VHC128"_s, u"—"_s, u""_s},
        {u"en5"_s, u"Up"_s, u"fe80::aede:48ff:fe00:1020%en5"_s},
        {u"ap1"_s, u"—"_s, u""_s},
        {u"en0"_s, u"Up"_s,
         u"fe80::4dd:cbd7:2743:da63%en0, 192.168.1.221, 2600:1700:bab0:d40:1874:4566:6499:f3d1, "
         "2600:1700:bab0:d40:30d4:c067:a56d:5888, 2600:1700:bab0:d40:342e:1ac7:8bdb:6c3d, "
         "2600:1700:bab0:d40:fdd1:e943:edd4:5187, 2600:1700:bab0:d40::39"_s},
        {u"p2p0"_s, u"Up"_s, u""_s},
        {u"awdl0"_s, u"Up"_s, u"fe80::7c05:c1ff:fe24:14ca%awdl0"_s},
        {u"en1"_s, u"Up"_s, u""_s},
        {u"en2"_s, u"Up"_s, u""_s},
        {u"en3"_s, u"Up"_s, u""_s},
        {u"en4"_s, u"Up"_s, u""_s},
        {u"bridge0"_s, u"Up"_s, u""_s},
        {u"utun0"_s, u"Up"_s, u"fe80::7b12:adc2:a089:c4d8%utun0"_s},
        {u"vmnet1"_s, u"Up"_s, u"192.168.101.1"_s},
        {u"vmnet8"_s, u"Up"_s, u"192.168.71.1"_s},
        {u"utun1"_s, u"Up"_s, u"fe80::a08a:46aa:a738:2ea7%utun1"_s},
    };
    // The comparison includes row order. Addresses are joined in one cell without grouping by
    // family: en0 has an fe80 address before its IPv4 one. Scope suffixes such as %en0 stay, and
    // an interface without an address has an empty cell, while the dash is used only for the
    // status.
    EXPECT_EQ(block->table->rows, rows);
}

TEST_F(RemoteReaders, AdapterCases)
{
    // A missing block and a missing table both become an empty list, so a parse failure shows up
    // as a row mismatch and not as access to an empty optional.
    const auto rows = [](const QString& detail) {
        const std::optional<DiagnosticBlock> block = LD::remoteAdapters(run(u"Network Interfaces"_s, detail));
        return block && block->table ? block->table->rows : QList<QStringList>{};
    };
    // UP as the only flag: neither "<UP," nor ",UP," is in the line.
    EXPECT_EQ(rows(u"en9: flags=1<UP> mtu 1500"_s), (QList<QStringList>{{u"en9"_s, u"—"_s, u""_s}}));
    // Here UP stands between two commas; the cases below cover UP directly after the opening
    // bracket.
    EXPECT_EQ(rows(u"en9: flags=8863<RUNNING,UP,SIMPLEX> mtu 1500"_s), (QList<QStringList>{{u"en9"_s, u"Up"_s, u""_s}}));
    // A header without ":" continues the previous interface; a lone "inet" word is no address.
    EXPECT_EQ(rows(u"en0: flags=8863<UP,RUNNING>\nen1 flags=8863<UP,RUNNING>\ninet 10.0.0.2 netmask 0xff\n\tinet\n"
                   "\tinet6 fe80::1%en0 prefixlen 64\n\tinet6 fe80::2%en0\n\tether 00:11:22"_s),
              (QList<QStringList>{{u"en0"_s, u"Up"_s, u"10.0.0.2, fe80::1%en0, fe80::2%en0"_s}}));
    // Lines before the first interface are ignored.
    EXPECT_EQ(rows(u"\tinet 10.9.9.9\nlo0: flags=8049<UP,LOOPBACK>\n\tinet 127.0.0.1"_s),
              (QList<QStringList>{{u"lo0"_s, u"Up"_s, u"127.0.0.1"_s}}));
    // Nothing parses: the raw block stays.
    EXPECT_FALSE(LD::remoteAdapters(run(u"Network Interfaces"_s, u"\tinet 10.0.0.1"_s)));
    EXPECT_FALSE(LD::remoteAdapters(run(u"Network Interfaces"_s, std::nullopt, u"SSH could not connect."_s)));
}

TEST_F(RemoteReaders, AdaptersKeepTheRunIssue)
{
    const std::optional<DiagnosticBlock> block = LD::remoteAdapters(
        run(u"Network Interfaces"_s, u"lo0: flags=8049<UP,LOOPBACK>"_s, u"Showing the first 500 lines or 96 KB."_s));
    ASSERT_TRUE(block);
    // A cut listing can still parse, so the notice has to survive next to the table. The uptime
    // reader does the opposite and drops the issue once it has its figures.
    EXPECT_EQ(block->issue, u"Showing the first 500 lines or 96 KB."_s);
}

// --- volumes ------------------------------------------------------------------

TEST_F(RemoteReaders, VolumesFromRecordedListing)
{
    const QList<DiagnosticBlock> blocks =
        LD::remoteVolumes(run(u"Mounted Volumes"_s, fixtureText(u"df-P-k-t-apfs.1.txt"_s)));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks.at(0).title, u"Quick Storage Readouts"_s);
    EXPECT_EQ(blocks.at(1).title, u"Local Disks"_s);
    EXPECT_EQ(blocks.at(2).title, u"Network Storage"_s);
    ASSERT_TRUE(blocks.at(1).table);
    EXPECT_EQ(blocks.at(1).table->columns, LD::mountTableColumns());
    EXPECT_TRUE(blocks.at(1).fields.isEmpty());
    // The column padding before the mount point is not part of it.
    const QList<QStringList> rows{
        {u"/"_s, u"/dev/disk1s1"_s, u"—"_s, u"250.79 GB"_s, u"126.19 GB"_s, u"122.85 GB"_s, u"49.0%"_s},
        {u"/private/var/vm"_s, u"/dev/disk1s4"_s, u"—"_s, u"250.79 GB"_s, u"1.07 GB"_s, u"122.85 GB"_s, u"49.0%"_s},
    };
    // The last column is available space divided by size, not the Capacity column of the listing:
    // 122.85 / 250.79 gives 49.0% for both volumes, although their used space differs widely.
    EXPECT_EQ(blocks.at(1).table->rows, rows);
    ASSERT_TRUE(blocks.at(2).table);
    // Without network volumes the third block is still returned, with an empty table, so the
    // positions of the blocks stay fixed.
    EXPECT_TRUE(blocks.at(2).table->rows.isEmpty());
    // The readout found the startup volume.
    ASSERT_TRUE(blocks.at(0).table);
    // value(0) gives an empty row when there is none, so the check fails with a message instead of
    // reading out of range.
    EXPECT_TRUE(blocks.at(0).table->rows.value(0).join(u' ').contains(u"122.85 GB"_s))
        << blocks.at(0).table->rows.value(0).join(u'|').toStdString();
}

TEST_F(RemoteReaders, VolumeLineCases)
{
    const QString header = u"Filesystem 1024-blocks Used Available Capacity Mounted on\n"_s;
    // Four of these lines must appear in neither table: the auto_home map, the line without a
    // mount point, the one with "x" as used space, and the one whose size is too large. A bad line
    // is dropped alone and the lines after it are still read.
    const QList<DiagnosticBlock> blocks = LD::remoteVolumes(run(
        u"Mounted Volumes"_s,
        header
            + u"//admin@nas._smb._tcp.local/Share 200 175 25 88% /Volumes/Share Name\n"
              "nas:/export/home 400 100 300 25% /Volumes/nfs\n"
              "map auto_home 0 0 0 100% /System/Volumes/Data/home\n"
              "/dev/disk2s1 100 50 50 50%\n"
              "/dev/disk3s1 100 x 50 50% /Volumes/Bad\n"
              "/dev/disk4s1 18014398509481984 0 0 0% /Volumes/Huge\n"
              "/dev/disk5s1 18014398509481983 1 18014398509481983 1% /Volumes/Largest\n"
              "/dev/disk6s1 1 2 3 4% /Volumes/Odd  Blanks \n"_s));
    ASSERT_EQ(blocks.size(), 3);
    ASSERT_TRUE(blocks.at(1).table && blocks.at(2).table);
    // Sizes are counted in blocks of 1024 bytes. 18014398509481983 blocks are 2^64 - 1024 bytes,
    // the last count that fits in 64 unsigned bits; one block more, as in Huge, drops the line.
    // The expected text stops at 9.22 EB, the signed 64-bit maximum. The percentage is not capped:
    // 3 available of 1 gives 300.0%.
    const QList<QStringList> local{
        {u"/Volumes/Largest"_s, u"/dev/disk5s1"_s, u"—"_s, u"9.22 EB"_s, u"1 KB"_s, u"9.22 EB"_s, u"100.0%"_s},
        // Blanks inside and at the end of a mount point stay.
        {u"/Volumes/Odd  Blanks "_s, u"/dev/disk6s1"_s, u"—"_s, u"1 KB"_s, u"2 KB"_s, u"3 KB"_s, u"300.0%"_s},
    };
    EXPECT_EQ(blocks.at(1).table->rows, local);
    // Sources starting with "//" or written as host:/path land here. For the share, 200 blocks are
    // 204800 bytes, shown as 205 KB, and 25 / 200 gives 12.5% free, where the listing says 88%
    // used.
    const QList<QStringList> network{
        {u"/Volumes/Share Name"_s, u"//admin@nas._smb._tcp.local/Share"_s, u"—"_s, u"205 KB"_s, u"179 KB"_s,
         u"26 KB"_s, u"12.5%"_s},
        {u"/Volumes/nfs"_s, u"nas:/export/home"_s, u"—"_s, u"410 KB"_s, u"102 KB"_s, u"307 KB"_s, u"75.0%"_s},
    };
    EXPECT_EQ(blocks.at(2).table->rows, network);
}

TEST_F(RemoteReaders, NoParsableVolumeKeepsTheRawBlock)
{
    const DiagnosticBlock raw = run(u"Mounted Volumes"_s, u"Filesystem 1024-blocks Used Available Capacity Mounted on"_s,
                                    u"macOS returned status 1."_s);
    const QList<DiagnosticBlock> blocks = LD::remoteVolumes(raw);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks.at(0).title, u"Quick Storage Readouts"_s);
    // The whole block is compared, so its title, header text and run issue must come back
    // unchanged.
    EXPECT_EQ(blocks.at(1), raw);

    // No output at all takes the same path as a listing with only a header: readouts first, then
    // the input block.
    const QList<DiagnosticBlock> empty = LD::remoteVolumes(run(u"Mounted Volumes"_s, std::nullopt));
    ASSERT_EQ(empty.size(), 2);
    EXPECT_EQ(empty.at(1).title, u"Mounted Volumes"_s);
}

} // namespace
