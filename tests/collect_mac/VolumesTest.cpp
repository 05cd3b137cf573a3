/*
 * Tests two functions: mounts(), which turns a mount table into fields and rows for local disks or
 * network storage, and networkReadouts(), which gathers addresses, gateways and DNS servers from
 * other blocks by their titles. Apart from one test that reads the real machine, mounts come from
 * a fake table passed as the last argument. The network blocks are built by hand, partly from
 * recorded tool output, and their order matters: the first usable routing block wins.
 */
#include "collect/mac/LocalDiagnosticsVolumes.h"

#include "FakePlatform.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Stands in each capacity cell of a mount whose sizes are missing or make no sense.
const QString dash = QStringLiteral("\u2014");

class VolumesTest : public ::testing::Test {
protected:
    // Sizes are formatted by the default locale. Without this, a machine set to German, say, would
    // print "122,88 GB" and fail the comparisons.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process, so it is put back for tests outside this
    // fixture.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// Total and available count blocks, not bytes: 30,000,000 blocks of 4096 bytes are 122.88 GB.
MountEntry entry(const char* type, const char* mount, const char* device, quint64 blockSize, quint64 total,
                 quint64 available, bool local = true)
{
    return {QString::fromUtf8(type), QString::fromUtf8(mount), QString::fromUtf8(device), blockSize, total, available, local};
}

// Listed out of order on purpose, to test the sorting. The devfs, autofs and /System/Volumes/Data
// entries must appear in neither list. The SMB share keeps its local flag, so only its type can
// mark it as network storage.
test::FakeMountTable sampleMac()
{
    test::FakeMountTable table;
    table.entries = {
        entry("apfs", "/Volumes/alpha", "/dev/disk7s1", 512, 2'000'000, 1'500'000),
        entry("apfs", "/", "/dev/disk3s1s1", 4096, 122'061'322, 30'000'000),
        entry("devfs", "/dev", "devfs", 512, 400, 0),
        entry("apfs", "/System/Volumes/Data", "/dev/disk3s5", 4096, 122'061'322, 30'000'000),
        entry("smbfs", "/Volumes/Share", "//tech@server/Share", 4096, 1000, 500),
        entry("nfs", "/Volumes/NFS", "server:/export", 4096, 1000, 500, false),
        entry("osxfuse", "/Volumes/Fuse", "sshfs@host", 4096, 0, 0, false),
        entry("apfs", "/Volumes/Zeta", "/dev/disk5s1", 4096, 0, 0),           // no capacity
        entry("msdos", "/Volumes/USB", "/dev/disk6s1", 512, 1000, 2000),      // more free than total
        entry("apfs", "/Volumes/Huge", "/dev/disk8s1", 1ULL << 40, 1ULL << 30, 0), // size overflows 64 bits
        entry("autofs", "/System/Volumes/Data/home", "map auto_home", 0, 0, 0),
    };
    return table;
}

} // namespace

TEST_F(VolumesTest, LocalDisks)
{
    const test::FakeMountTable table = sampleMac();
    // The flag chooses network storage (true) or local disks (false); without a title the function
    // picks its own.
    const DiagnosticBlock block = LocalDiagnostics::mounts(false, std::nullopt, table);
    EXPECT_EQ(block.title, QStringLiteral("Local Disks"));
    EXPECT_FALSE(block.issue);
    EXPECT_FALSE(block.detail);
    // Plain code point order: "/Volumes/Zeta" sorts before "/Volumes/alpha".
    const QList<DiagnosticField> fields{
        {QStringLiteral("/"), QStringLiteral("APFS \u00b7 122.88 GB free of 499.96 GB")},
        {QStringLiteral("/Volumes/Huge"), QStringLiteral("apfs")},
        {QStringLiteral("/Volumes/USB"), QStringLiteral("msdos")},
        {QStringLiteral("/Volumes/Zeta"), QStringLiteral("apfs")},
        {QStringLiteral("/Volumes/alpha"), QStringLiteral("APFS \u00b7 768 MB free of 1.02 GB")},
    };
    // With usable sizes a field shows the type in capitals. Without them it falls back to the bare
    // type as the system gave it, such as "apfs", although the table below has capitals either
    // way.
    EXPECT_EQ(block.fields, fields);
    ASSERT_TRUE(block.table);
    EXPECT_EQ(block.table->columns, LocalDiagnostics::mountTableColumns());
    EXPECT_EQ(block.table->columns.size(), 7);
    // The last column is the share that is free. For "/", 122,061,322 blocks of 4096 bytes are
    // 499.96 GB; 122.88 GB of that is free, which leaves 377.08 GB used and gives 24.6%. Huge
    // would need 2^40 times 2^30 bytes, beyond 64 bits, and USB would have a negative used size,
    // so both get dashes instead of wrong numbers.
    const QList<QStringList> rows{
        {"/", "/dev/disk3s1s1", "APFS", "499.96 GB", "377.08 GB", "122.88 GB", "24.6%"},
        {"/Volumes/Huge", "/dev/disk8s1", "APFS", dash, dash, dash, dash},
        {"/Volumes/USB", "/dev/disk6s1", "MSDOS", dash, dash, dash, dash},
        {"/Volumes/Zeta", "/dev/disk5s1", "APFS", dash, dash, dash, dash},
        {"/Volumes/alpha", "/dev/disk7s1", "APFS", "1.02 GB", "256 MB", "768 MB", "75.0%"},
    };
    EXPECT_EQ(block.table->rows, rows);
}

TEST_F(VolumesTest, NetworkStorage)
{
    const test::FakeMountTable table = sampleMac();
    const DiagnosticBlock block = LocalDiagnostics::mounts(true, QStringLiteral("Mapped Drives"), table);
    EXPECT_EQ(block.title, QStringLiteral("Mapped Drives"));
    // The caller's title only replaces the default one; it has no part in choosing the mounts.
    EXPECT_EQ(LocalDiagnostics::mounts(true, std::nullopt, table).title, QStringLiteral("Network Storage"));
    ASSERT_TRUE(block.table);
    QStringList mounts;
    for (const QStringList& row : block.table->rows)
        mounts << row.first();
    // The SMB share by its type, the others by their missing local flag; "/" is left out.
    EXPECT_EQ(mounts, (QStringList{"/Volumes/Fuse", "/Volumes/NFS", "/Volumes/Share"}));
    // 1000 blocks of 4096 bytes are 4,096,000 bytes, shown as "4.1 MB", and half of that,
    // 2,048,000, is shown as "2 MB". Megabytes here get at most one decimal, gigabytes two.
    EXPECT_EQ(block.table->rows.last(),
              (QStringList{"/Volumes/Share", "//tech@server/Share", "SMBFS", "4.1 MB", "2 MB", "2 MB", "50.0%"}));
    // This mount reports zero blocks, so its field holds nothing but the type.
    EXPECT_EQ(block.fields.first(), (DiagnosticField{QStringLiteral("/Volumes/Fuse"), QStringLiteral("osxfuse")}));
}

TEST_F(VolumesTest, NoMountInformation)
{
    // A table with no entries at all counts as a failed query: there is an issue and no table, so
    // the reader can tell it from a Mac without such mounts.
    const test::FakeMountTable empty;
    const DiagnosticBlock block = LocalDiagnostics::mounts(false, std::nullopt, empty);
    EXPECT_EQ(block.title, QStringLiteral("Local Disks"));
    EXPECT_EQ(block.issue, QStringLiteral("macOS did not return mount information."));
    EXPECT_TRUE(block.fields.isEmpty());
    EXPECT_FALSE(block.table);

    // Entries that are all filtered out still give an (empty) table and no issue.
    test::FakeMountTable onlyRoot;
    onlyRoot.entries = {entry("apfs", "/", "/dev/disk1", 4096, 10, 5)};
    const DiagnosticBlock network = LocalDiagnostics::mounts(true, std::nullopt, onlyRoot);
    EXPECT_FALSE(network.issue);
    ASSERT_TRUE(network.table);
    EXPECT_TRUE(network.table->rows.isEmpty());
}

TEST_F(VolumesTest, LooksAtTheFirst512Entries)
{
    // In no particular order, as the kernel lists them: the cut comes before
    // the sort, so the 512 first listed are shown, in mount-point order.
    QStringList points;
    for (int i = 0; i < 600; ++i)
        points << QStringLiteral("/Volumes/V%1").arg(i, 3, 10, QLatin1Char('0'));
    // A fixed seed gives the same shuffle on each run, so a failure can be repeated.
    std::mt19937 random(19);
    std::shuffle(points.begin(), points.end(), random);
    test::FakeMountTable table;
    for (const QString& point : points)
        table.entries << entry("apfs", point.toUtf8(), "/dev/x", 4096, 10, 5);
    // Builds the expected rows in the same order of steps: cut, then sort. Sorting first would
    // show V000 to V511 instead.
    QStringList shown = points.mid(0, 512);
    std::sort(shown.begin(), shown.end());
    const DiagnosticBlock block = LocalDiagnostics::mounts(false, std::nullopt, table);
    ASSERT_TRUE(block.table);
    QStringList rows;
    for (const QStringList& row : block.table->rows)
        rows << row.first();
    EXPECT_EQ(rows, shown);
    // The fields obey the same limit as the rows.
    EXPECT_EQ(block.fields.size(), 512);
}

TEST_F(VolumesTest, ThisMachineListsItsRoot)
{
    // With no table passed, the mounts come from the running system. The checks therefore use only
    // what any machine should have: a root with a known size.
    const DiagnosticBlock block = LocalDiagnostics::mounts(false);
    ASSERT_TRUE(block.table);
    const auto root = std::find_if(block.table->rows.begin(), block.table->rows.end(),
                                   [](const QStringList& row) { return row.first() == QLatin1String("/"); });
    // Fatal, because the lines below dereference the iterator.
    ASSERT_NE(root, block.table->rows.end());
    // Cell 3 is the total size and cell 6 the free percentage; a dash would mean that the sizes
    // were not usable.
    EXPECT_NE(root->at(3), dash);
    EXPECT_TRUE(root->at(6).endsWith(QLatin1Char('%')));
}

namespace {

// A block as it looks after successful parsing: rows in the table, no detail and no issue.
DiagnosticBlock tableBlock(const QString& title, const QStringList& columns, const QList<QStringList>& rows)
{
    DiagnosticBlock block;
    block.title = title;
    block.table = DiagnosticTable{columns, rows};
    return block;
}

// A block that carries raw tool output and no table, which networkReadouts has to search line by
// line.
DiagnosticBlock detailBlock(const QString& title, const QString& detail)
{
    DiagnosticBlock block;
    block.title = title;
    block.detail = detail;
    return block;
}

// A missing label is recorded as a failure. The empty list returned alone would let a test that
// expects no values pass by mistake.
QStringList valuesOf(const QList<NetworkReadout>& readouts, const char* label)
{
    for (const NetworkReadout& r : readouts) {
        if (r.label == QLatin1String(label))
            return r.values;
    }
    ADD_FAILURE() << "no readout " << label;
    return {};
}

} // namespace

TEST_F(VolumesTest, NetworkReadoutsFromWindowsTables)
{
    // The cells mix commas, line breaks, tabs, dashes and a host name, and two rows are shorter
    // than their header. A missing cell must be passed over, not read past the end of the row.
    const QList<DiagnosticBlock> blocks{
        tableBlock(QStringLiteral("Adapters / IP Configuration"),
                   {"Adapter", "IP Address", "Gateway", "DNS"},
                   {
                       {"Ethernet", "192.168.1.20, fe80::1c2b:3a4d%12", "192.168.1.1", "192.168.1.1,\n8.8.8.8"},
                       {"Wi-Fi", "\u2014", "\u2014", "\t9.9.9.9 "},
                       {"Loopback", "localhost", "", ""},
                       {"Short"},
                       {"Teredo", "2001:0:2851:782c::1\r\n10.0.0.5", "192.168.1.1", "8.8.8.8"},
                   }),
        tableBlock(QStringLiteral("Routes"), {"Destination", "Mask"}, {{"default", "x"}}), // no "Next Hop"
        tableBlock(QStringLiteral("Routes"), {"Destination", "Next Hop", "Metric"},
                   {
                       {"0.0.0.0/0", "192.168.1.254", "25"},
                       {"10.0.0.0/8", "10.0.0.1", "5"},
                       {"::/0", "fe80::1", "256"},
                       {"default"},
                       {"Default", "1.1.1.1"},
                   }),
        tableBlock(QStringLiteral("Routes"), {"Destination", "Next Hop"}, {{"default", "172.16.0.1"}}), // not the first
    };
    const QList<NetworkReadout> readouts = LocalDiagnostics::networkReadouts(blocks);
    // Fatal, because the checks below use fixed positions in the list.
    ASSERT_EQ(readouts.size(), 4);
    EXPECT_EQ(readouts[0].label, QStringLiteral("IPv4 Addresses"));
    EXPECT_EQ(readouts[1].label, QStringLiteral("IPv6 Addresses"));
    EXPECT_EQ(readouts[2].label, QStringLiteral("Default Gateways"));
    EXPECT_EQ(readouts[3].label, QStringLiteral("DNS Servers"));
    // One cell can hold both kinds of address: the Teredo cell is split at its line break and
    // gives one value to each list. "localhost" and the dash are no addresses and disappear.
    EXPECT_EQ(readouts[0].values, (QStringList{"192.168.1.20", "10.0.0.5"}));
    EXPECT_EQ(readouts[1].values, (QStringList{"fe80::1c2b:3a4d%12", "2001:0:2851:782c::1"}));
    EXPECT_EQ(readouts[2].values, (QStringList{"192.168.1.1", "192.168.1.254", "fe80::1"}));
    EXPECT_EQ(readouts[3].values, (QStringList{"192.168.1.1", "8.8.8.8", "9.9.9.9"}));
}

TEST_F(VolumesTest, NetworkReadoutsFromMacTools)
{
    // Has no DNS column, so the DNS servers in this test can come only from the scutil text.
    DiagnosticBlock adapters = tableBlock(QStringLiteral("Adapters / IP Configuration"),
                                          {"Interface", "IP Address", "Gateway"},
                                          {{"en0", "192.168.0.23", "192.168.0.1"}});
    // Three edge cases: a colon with nothing after it gives an empty value, a line without a colon
    // is skipped, and tabs around the colon and the value are trimmed.
    const QString resolverExtra = QStringLiteral("  nameserver[9] :\nnameserver[8] no colon\n  nameserver[7]\t:\t10.1.1.1\t\n");
    const QList<DiagnosticBlock> blocks{
        adapters,
        detailBlock(QStringLiteral("Routing Tables"), QString::fromUtf8(test::fixture("macos/netstat-rn.2.txt"))),
        detailBlock(QStringLiteral("Routing Tables"), QStringLiteral("default 10.9.9.9\n")), // not the first
        detailBlock(QStringLiteral("DNS Configuration"),
                    QString::fromUtf8(test::fixture("macos/scutil-dns.3.txt") + test::fixture("macos/scutil-dns.4.txt"))
                        + resolverExtra),
    };
    const QList<NetworkReadout> readouts = LocalDiagnostics::networkReadouts(blocks);
    EXPECT_EQ(valuesOf(readouts, "Default Gateways"), (QStringList{"192.168.0.1", "link#16"}));
    // The zone suffix stays; the repeated server is listed once; an empty value counts.
    EXPECT_EQ(valuesOf(readouts, "DNS Servers"),
              (QStringList{"fe80::8e3b:adff:fead:7bf6%en0", "192.168.1.1", "", "10.1.1.1"}));
    // Addresses are taken from the adapters table alone; those in the routing and DNS text do not
    // count as this machine's.
    EXPECT_EQ(valuesOf(readouts, "IPv4 Addresses"), QStringList{"192.168.0.23"});
    EXPECT_TRUE(valuesOf(readouts, "IPv6 Addresses").isEmpty());
}

TEST_F(VolumesTest, NetworkReadoutsOfRecordedOutputs)
{
    const QList<DiagnosticBlock> blocks{
        detailBlock(QStringLiteral("Routing Tables"), QString::fromUtf8(test::fixture("macos/netstat-rnl.1.txt"))),
        detailBlock(QStringLiteral("DNS Configuration"), QString::fromUtf8(test::fixture("macos/scutil-dns.2.txt"))),
    };
    const QList<NetworkReadout> readouts = LocalDiagnostics::networkReadouts(blocks);
    // There is no adapters block, so the routing text supplies them all, IPv4 and IPv6 in one
    // list. The four utun gateways differ only in their zone, so dropping the suffix would merge
    // them into one.
    EXPECT_EQ(valuesOf(readouts, "Default Gateways"),
              (QStringList{"192.168.1.254", "fe80::feae:34ff:fea1:3a80%en0", "fe80::%utun0", "fe80::%utun1",
                           "fe80::%utun2", "fe80::%utun3"}));
    EXPECT_EQ(valuesOf(readouts, "DNS Servers"),
              (QStringList{"192.168.10.1", "fde2:c0d2:6cb1:0:62b5:8dff:fecc:bddf",
                           "2a02:8109:b59e:7800:62b5:8dff:fecc:bddf"}));
}

TEST_F(VolumesTest, NetworkReadoutsOfNothing)
{
    const QList<NetworkReadout> readouts = LocalDiagnostics::networkReadouts({});
    // Empty input still gives all four readouts, each without values, so a caller can show the
    // labels without a special case.
    ASSERT_EQ(readouts.size(), 4);
    for (const NetworkReadout& r : readouts)
        EXPECT_TRUE(r.values.isEmpty()) << r.label.toStdString();
    // An adapters block without a table, a DNS block without detail.
    DiagnosticBlock adapters;
    // A valid address in the wrong place: adapters are read from their table, so this text must
    // add nothing.
    adapters.title = QStringLiteral("Adapters / IP Configuration");
    adapters.detail = QStringLiteral("192.168.1.2");
    // Has nothing but its title; the absent detail has to be treated as no servers.
    DiagnosticBlock dns;
    dns.title = QStringLiteral("DNS Configuration");
    for (const NetworkReadout& r : LocalDiagnostics::networkReadouts({adapters, dns}))
        EXPECT_TRUE(r.values.isEmpty()) << r.label.toStdString();
}
