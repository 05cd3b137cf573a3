/*
 * Checks the placeholder blocks a diagnostics page gives while its values are still pending, for
 * the four kinds of computer. The describe() helper flattens blocks into text lines, and the
 * expected lines come from thisMac(), overSSH() and managedMac(), where each later set borrows
 * pages from the one before it. One test compares every page of every kind under default options,
 * and others change ScanOptions to see how storage paths, service labels and log minutes shape the
 * blocks. The Windows kind is compared with WindowsDiagnosticLayout instead of with text lines.
 */
#include "collect/mac/ScanOptions.h"
#include "collect/windows/WindowsDiagnosticLayout.h"
#include "diagnostics/model/DiagnosticPreview.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// One line per block: "F Title: label | label" for field blocks,
// "T Title: column | column" for table blocks.
QStringList describe(const QList<DiagnosticBlock>& blocks)
{
    QStringList lines;
    for (const DiagnosticBlock& block : blocks) {
        // The table decides the line: a block with both a table and fields would show its columns
        // alone, and rows are never shown. EveryValuePendsAndOnlyTheStorageTilesHaveRows covers
        // both gaps by checking rows and by demanding exactly one of the two.
        if (block.table)
            lines.append(QStringLiteral("T ") + block.title + QStringLiteral(": ") + block.table->columns.join(u" | "));
        else {
            QStringList labels;
            for (const DiagnosticField& field : block.fields)
                labels.append(field.label);
            lines.append(QStringLiteral("F ") + block.title + QStringLiteral(": ") + labels.join(u" | "));
        }
    }
    return lines;
}

// Decodes the literals as UTF-8, which titles such as "Last 15 min" with its middle dot need in
// order to equal the QStringLiteral text of the blocks.
QStringList lines(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// These three lines are shared by all three Mac kinds, so a changed column here changes the
// expected storage page of each.
const char* const storageTiles = "T Quick Storage Readouts: Location | Size | Scope";
const char* const localDisks = "T Local Disks: Mount | Device / Share | File System | Total | Used | Free | Free %";
const char* const networkStorage = "T Network Storage: Mount | Device / Share | File System | Total | Used | Free | Free %";

// Expected lines for the localMac kind. Lookup through the const hash gives an empty list for a
// page without an entry, so a new page that has blocks fails the comparison until it is added
// here.
const QHash<DiagnosticPage, QStringList>& thisMac()
{
    // A function-local static is built on the first call and then kept, so overSSH() can read from
    // it while building its own table, whatever the order of the calls.
    static const QHash<DiagnosticPage, QStringList> expected{
        {DiagnosticPage::dashboard,
         lines({"F This Mac: Computer | macOS | Signed-in User | Uptime | Processor Count | Installed Memory",
                "F System Identity: Hardware Model | macOS Build"})},
        {DiagnosticPage::storage,
         lines({storageTiles, localDisks, networkStorage, "F Cloud Storage Cache: Local allocation"})},
        {DiagnosticPage::network,
         lines({"T Adapters / IP Configuration: Adapter | Status | IP Address",
                "T Routes: Destination | Next Hop | Flags | Interface | Expires",
                "T TCP Connections / Listeners: Protocol | State | Local Address | Remote Address",
                "F Default Route: Gateway | Interface", "F DNS Configuration: Resolvers | Search Domains",
                "F System Proxy Configuration: Proxy settings"})},
        {DiagnosticPage::identity,
         lines({"F Logged-on User / Directory Object: Short Name | Full Name | User ID | Primary Group ID",
                "T User Group Membership: Group | Scope", "F Directory Search Policy: Search Policy"})},
        {DiagnosticPage::certificates,
         lines({"T Current Services: Service | State | PID | Last Exit",
                "T Logged-on User Environment: Variable | Value", "T Machine Certificates: Store | Subject | SHA-256",
                "T Logged-on User Certificates: Store | Subject | SHA-256"})},
        {DiagnosticPage::logs, lines({"T Event Log Summary: Severity | Provider | Count | Last Seen | Latest Message"})},
        {DiagnosticPage::hardware,
         lines({"F Hardware and Displays: Hardware Model | Chip | Memory | Displays",
                "F System Extensions: Installed extensions"})},
        {DiagnosticPage::software,
         lines({"T Installed Applications: Application | Version | Bundle ID | Detected Source | Install Location",
                "F Installed Installer Receipts: Package identifiers"})},
        {DiagnosticPage::resources,
         lines({"T Printers: Printer | State",
                "T Mapped Drives: Mount | Device / Share | File System | Total | Used | Free | Free %",
                "F Active SMB Connections: Connected shares"})},
        {DiagnosticPage::profiles, lines({"T Local User Profiles: User | Profile Path | Created | Status"})},
        {DiagnosticPage::performance,
         lines({"F Performance Summary: System Uptime | Available Memory | Installed Memory | CPU Use",
                "T Top Processes: Process | PID | CPU % | Memory %",
                "F Battery and Power Source: Power source | Battery charge",
                "F Power Settings by Source: Power settings", "F Monitored Services: Configured launchd services"})},
        {DiagnosticPage::health,
         lines({"F System Integrity Protection: Status", "F FileVault: Encryption status",
                "F Gatekeeper: Assessment status", "F Software Update History: Installed updates"})},
    };
    return expected;
}

// Expected lines for the sshMac kind. Hardware and health are taken from thisMac(), so an edit to
// those two entries there also changes what is expected here and, through managedMac(), for
// managed Macs.
const QHash<DiagnosticPage, QStringList>& overSSH()
{
    static const QHash<DiagnosticPage, QStringList> expected{
        {DiagnosticPage::dashboard,
         lines({"F SSH Target: Host | User | Port", "F Operating System: macOS Version | Build",
                "F Hardware Model: Hardware Model | Installed Memory", "F Uptime: Uptime"})},
        {DiagnosticPage::storage, lines({storageTiles, localDisks, networkStorage})},
        {DiagnosticPage::network,
         lines({"T Adapters / IP Configuration: Adapter | Status | IP Address", "F Routing Tables: Routes",
                "F TCP and UDP Endpoints: Connections and listeners", "F DNS Configuration: Resolvers | Search Domains"})},
        {DiagnosticPage::identity,
         lines({"F SSH User and Groups: User ID | Primary Group ID | Groups", "F Directory Search Policy: Search Policy"})},
        {DiagnosticPage::certificates, lines({"F System Keychain Certificates: Certificates and fingerprints"})},
        {DiagnosticPage::logs, lines({"F Unified Log Errors and Faults · Last 15 min: Log entries"})},
        {DiagnosticPage::hardware, thisMac()[DiagnosticPage::hardware]},
        {DiagnosticPage::software,
         lines({"F System and Shared Applications: Installed application names",
                "F Installed Installer Receipts: Package identifiers"})},
        {DiagnosticPage::resources,
         lines({"F Mounted Resources: Mounted volumes", "F Configured Printers: Printers and status",
                "F SMB Shares: Connected shares"})},
        {DiagnosticPage::profiles, lines({"F Local Accounts and IDs: User names and IDs"})},
        {DiagnosticPage::performance,
         lines({"F Uptime: Uptime", "F System Load: Load averages", "F Memory Statistics: Virtual memory statistics",
                "F Battery and Power Source: Power source | Battery charge",
                "F Power Settings by Source: Power settings", "F Services in the SSH Login Session: Services"})},
        {DiagnosticPage::health, thisMac()[DiagnosticPage::health]},
    };
    return expected;
}

// Expected lines for the managedMac kind. Dashboard, storage, hardware and performance are spelled
// out; storage has the same lines as over SSH, the other three differ.
QStringList managedMac(DiagnosticPage page)
{
    switch (page) {
    case DiagnosticPage::dashboard:
        return lines({"F Agent System Summary: platform | release | architecture | cpus"});
    case DiagnosticPage::storage:
        return lines({storageTiles, localDisks, networkStorage});
    case DiagnosticPage::hardware:
        return lines({"F Hardware: platform | release | architecture | cpus | physicalMemoryBytes"});
    case DiagnosticPage::performance:
        return lines({"F Performance: platform | release | architecture | cpus | telemetry"});
    // The remaining pages equal the SSH ones. The logs page, for example, expects the title ending
    // in "Last 15 min" here too.
    default:
        return overSSH()[page];
    }
}

} // namespace

TEST(PreviewBlocksTest, KindsInOrderAndHashable)
{
    const auto& all = DiagnosticPreview::allCases();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], DiagnosticPreview::windows);
    EXPECT_EQ(all[1], DiagnosticPreview::localMac);
    EXPECT_EQ(all[2], DiagnosticPreview::sshMac);
    EXPECT_EQ(all[3], DiagnosticPreview::managedMac);
    // The set keeps four members only if no two kinds compare equal, and building it needs a hash
    // for the kind.
    QSet<DiagnosticPreview> set(all.begin(), all.end());
    EXPECT_EQ(set.size(), 4);
    EXPECT_NE(DiagnosticPreview(DiagnosticPreview::sshMac), DiagnosticPreview::managedMac);
}

TEST(PreviewBlocksTest, EveryPageOfEveryKind)
{
    // Untouched options matter to the expected text: with no service labels the services block has
    // its one general field, with no storage paths there are no folder blocks, and the log title
    // says 15 minutes.
    const ScanOptions options;
    for (DiagnosticPage page : DiagnosticPage::allCases()) {
        // Streamed into each failure message, as the loop would otherwise not tell which page
        // differed.
        const std::string name = page.rawValue().toStdString();
        EXPECT_EQ(describe(DiagnosticPreview(DiagnosticPreview::localMac).blocks(page, options)), thisMac()[page])
            << name;
        EXPECT_EQ(describe(DiagnosticPreview(DiagnosticPreview::sshMac).blocks(page, options)), overSSH()[page])
            << name;
        EXPECT_EQ(describe(DiagnosticPreview(DiagnosticPreview::managedMac).blocks(page, options)), managedMac(page))
            << name;
        // Windows placeholders come from the Windows layout; the settings play no part.
        ScanOptions other;
        // Both values would show on a Mac: 90 lies within the 5 to 120 minutes that the SSH log
        // title accepts, and a storage path adds a folder block to the localMac storage page.
        other.logMinutes = 90;
        other.storagePaths = {QStringLiteral("/Users/Shared")};
        const QList<DiagnosticBlock> windows = DiagnosticPreview(DiagnosticPreview::windows).blocks(page, options);
        // Without this check, two empty lists would pass the comparison with the layout.
        EXPECT_FALSE(windows.isEmpty()) << name;
        EXPECT_EQ(windows, WindowsDiagnosticLayout::pendingBlocks(page)) << name;
        EXPECT_EQ(DiagnosticPreview(DiagnosticPreview::windows).blocks(page, other), windows) << name;
    }
}

TEST(PreviewBlocksTest, EveryValuePendsAndOnlyTheStorageTilesHaveRows)
{
    // A label and a path are set so that the named service field and the folder block, both absent
    // under default options, are checked for pending values as well.
    ScanOptions options;
    options.serviceLabels = {QStringLiteral("com.example.agent")};
    options.storagePaths = {QStringLiteral("/Users/tech/Downloads")};
    for (DiagnosticPreview kind : DiagnosticPreview::allCases()) {
        for (DiagnosticPage page : DiagnosticPage::allCases()) {
            for (const DiagnosticBlock& block : kind.blocks(page, options)) {
                const std::string where = page.rawValue().toStdString() + " / " + block.title.toStdString();
                EXPECT_FALSE(block.detail) << where;
                EXPECT_FALSE(block.issue) << where;
                // The two sides must differ, which holds for fields without a table (false, true)
                // and for a table without fields (true, false). A block with both gives false
                // twice and a block with neither gives true twice, and either fails.
                EXPECT_NE(block.fields.isEmpty(), !block.table.has_value()) << where;
                for (const DiagnosticField& field : block.fields)
                    EXPECT_EQ(field.value, QStringLiteral("Pending scan")) << where;
                // Rows are checked for the Mac kinds only. The second condition also guards the
                // dereference of block.table below.
                if (kind == DiagnosticPreview::windows || !block.table)
                    continue;
                if (block.title == u"Quick Storage Readouts") {
                    // Stops the test before index 7 is read from a shorter list. Of the eight
                    // rows, the first and the last are compared in full: the location is named,
                    // the size pends and the scope is empty.
                    ASSERT_EQ(block.table->rows.size(), 8) << where;
                    EXPECT_EQ(block.table->rows[0],
                              (QStringList{QStringLiteral("Free Space"), QStringLiteral("Pending scan"), QString()}));
                    EXPECT_EQ(block.table->rows[7],
                              (QStringList{QStringLiteral("Cloud Storage"), QStringLiteral("Pending scan"), QString()}));
                } else {
                    // Other Mac tables show their headings alone, since how many rows they will
                    // get is not known before the scan.
                    EXPECT_TRUE(block.table->rows.isEmpty()) << where;
                }
            }
        }
    }
}

TEST(PreviewBlocksTest, FolderBlocksForTheFirstEightStoragePaths)
{
    const DiagnosticPreview local(DiagnosticPreview::localMac);
    ScanOptions options;
    // Ten paths are two more than the page takes, so folders 9 and 10 must be dropped.
    for (int i = 1; i <= 10; ++i)
        options.storagePaths.append(QStringLiteral("/Volumes/Data/Folder %1").arg(i));
    const QList<DiagnosticBlock> blocks = local.blocks(DiagnosticPage::storage, options);
    // The four fixed blocks take indexes 0 to 3, with the cloud cache last, so folder n stands at
    // 3 + n: folder 1 at 4 and folder 8 at 11.
    ASSERT_EQ(blocks.size(), 4 + 8);
    EXPECT_EQ(blocks[3].title, QStringLiteral("Cloud Storage Cache"));
    EXPECT_EQ(blocks[4].title, QStringLiteral("Folder Usage · /Volumes/Data/Folder 1"));
    EXPECT_EQ(blocks[11].title, QStringLiteral("Folder Usage · /Volumes/Data/Folder 8"));
    EXPECT_EQ(describe({blocks[11]}), lines({"F Folder Usage · /Volumes/Data/Folder 8: Allocated Size | Measured Files"}));
    // Paths are used as given, also odd ones.
    options.storagePaths = {QStringLiteral("  ~/Library/Caches  ")};
    // The list now holds a single path, so its block is the last one. The two spaces in front
    // survive next to the title's own space, which makes three after the dot, and the tilde is not
    // expanded.
    EXPECT_EQ(local.blocks(DiagnosticPage::storage, options).last().title,
              QStringLiteral("Folder Usage ·   ~/Library/Caches  "));
    // SSH and managed Macs get no cloud or folder blocks.
    options.storagePaths.append(QStringLiteral("/tmp"));
    // Two paths are set by now, yet the count stays at the tiles and the two disk tables.
    EXPECT_EQ(DiagnosticPreview(DiagnosticPreview::sshMac).blocks(DiagnosticPage::storage, options).size(), 3);
    EXPECT_EQ(DiagnosticPreview(DiagnosticPreview::managedMac).blocks(DiagnosticPage::storage, options).size(), 3);
}

TEST(PreviewBlocksTest, MonitoredServicesFollowTheServiceLabels)
{
    ScanOptions options;
    // Each label becomes a field of one block, in the order given, and replaces the general
    // "Configured launchd services" field. The block is read with last() because it closes the
    // performance page.
    options.serviceLabels = {QStringLiteral("com.apple.sshd"), QStringLiteral("org.example.backup")};
    const QList<DiagnosticBlock> blocks =
        DiagnosticPreview(DiagnosticPreview::localMac).blocks(DiagnosticPage::performance, options);
    EXPECT_EQ(describe({blocks.last()}), lines({"F Monitored Services: com.apple.sshd | org.example.backup"}));
}

TEST(PreviewBlocksTest, SshLogTitleClampsTheMinutes)
{
    // The pairs sit on both edges and just outside them: 4 becomes 5 while 5 stays, 121 becomes
    // 120 while 120 stays. A negative number ends at the lower limit like any other value that is
    // too small.
    const std::pair<int, const char*> cases[] = {
        {1, "5"}, {4, "5"}, {5, "5"}, {15, "15"}, {120, "120"}, {121, "120"}, {500, "120"}, {-3, "5"},
    };
    for (const auto& [minutes, shown] : cases) {
        ScanOptions options;
        options.logMinutes = minutes;
        // Managed Macs share the SSH log page, so the same limits are checked for both kinds.
        for (auto kind : {DiagnosticPreview::sshMac, DiagnosticPreview::managedMac}) {
            const QList<DiagnosticBlock> blocks = DiagnosticPreview(kind).blocks(DiagnosticPage::logs, options);
            ASSERT_EQ(blocks.size(), 1);
            EXPECT_EQ(blocks[0].title,
                      QStringLiteral("Unified Log Errors and Faults · Last ") + QString::fromLatin1(shown) +
                          QStringLiteral(" min"))
                << minutes;
        }
    }
}
