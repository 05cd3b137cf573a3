/*
 * Compares what WindowsDiagnosticLayout::pendingBlocks returns for twelve diagnostic pages with a
 * catalogue written out by hand. One table pairs a page with its expected blocks, and one loop
 * asks for the page's blocks and compares them by position, so the order of blocks, columns and
 * labels is part of the contract. A block is expected either as a list of fields or as a table,
 * and the Expected entry decides which by having columns or not. Any change of a title, column or
 * label in the layout needs the same change here.
 */
#include "collect/windows/WindowsDiagnosticLayout.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;

namespace {

// One block as the layout should return it. Three shapes are in use: labels without columns is a
// field block, columns without labels is a table with no rows, and both together is a table with
// one pending row per label.
struct Expected {
    QString title;
    QStringList columns; // empty for a field block
    QStringList labels;  // field labels, or first-column cells of pending rows
};

// Keeps empty parts, so an empty text would give a list of one empty string, not an empty list.
// That is why field blocks below pass {} for their columns: the check for a field block relies on
// isEmpty().
QStringList split(const char* text)
{
    return QString::fromUtf8(text).split(u'|');
}

// Leaves the labels empty, which makes the loop below demand a table that is present, has these
// columns and holds zero rows.
Expected grid(const char* title, const char* columns)
{
    return {QString::fromUtf8(title), split(columns), {}};
}

} // namespace

TEST(WindowsPendingBlocksTest, EveryPageShowsItsCatalogueWithPlaceholders)
{
    // The literals are joined before the split, so a piece that continues on the next source line
    // must end with its own bar. Without the bar after "Teams Cache" the two neighbouring labels
    // would merge into one and the row count would drop from 11 to 10.
    const Expected storageTiles{u"Quick Storage Readouts"_s, split("Location|Size|Scope"),
                                split("User Profile|All User Profiles|User Temp|Outlook OST|Downloads|Teams Cache|"
                                      "SCCM Cache|Windows Temp|OneDrive Cache|SharePoint Cache|iCloud Drive")};
    // The order of the pages does not matter to the checks, but the order of the blocks inside
    // each page does.
    const QList<std::pair<DiagnosticPage, QList<Expected>>> pages{
        {DiagnosticPage::dashboard,
         {{u"Device"_s, {}, split("Device|Logged-on user|Uptime|Connectivity|Operating system|OS build|Manufacturer|Model|Serial|Domain")}}},
        {DiagnosticPage::storage,
         {storageTiles,
          grid("Local Disks", "Drive|Label|Total|Used|Free|Free %"),
          grid("Network Storage", "Drive|Remote Path|Total|Used|Free|Status"),
          grid("Cloud Storage Cache", "Type|User|Local Cache|Logical|Online-only|Path"),
          grid("Known Storage Consumers", "Consumer|Category|Local Size|Logical Size|Reclamation|Path"),
          grid("Custom Storage Profile Results", "Label|User|Size|Files|Status|Path")}},
        {DiagnosticPage::network,
         {grid("Adapters / IP Configuration", "Adapter|Status|DHCP|IP Address|Gateway|DNS"),
          grid("Routes", "Destination|Mask|Next Hop|Metric|Interface"),
          grid("TCP Connections / Listeners", "State|Local Address|Port|Remote Address|Remote Port|PID|Process")}},
        {DiagnosticPage::identity,
         {grid("Logged-on User / Directory Object", "Property|Value"),
          grid("Device / Directory Object", "Property|Value"),
          grid("User Group Membership (Direct)", "Group|Distinguished Name"),
          grid("Device / Directory Membership", "Group|Distinguished Name")}},
        {DiagnosticPage::certificates,
         {grid("Current Services", "Display name|Service name|Status|Startup type|PID|Account / context|Description"),
          grid("Machine Certificates", "Store|Subject|Issuer|Expires|Days|Status"),
          grid("Logged-on User Certificates", "Store|Subject|Issuer|Expires|Days|Status"),
          grid("Machine / PC Environment", "Variable|Value|Source"),
          grid("Logged-on User Environment", "Variable|Value|Source")}},
        {DiagnosticPage::logs,
         {grid("Event Log Summary", "Severity|Log|Provider|Event ID|Count|Last Seen|Latest Message")}},
        {DiagnosticPage::hardware,
         {grid("System / BIOS / Hardware", "Property|Value"),
          grid("Plug and Play Devices", "Health|Device|Class|Manufacturer|State|Problem|Status|Instance ID"),
          grid("Installed Drivers", "Device|Driver Version|Driver Date|Manufacturer|INF")}},
        {DiagnosticPage::software,
         {grid("Installed Applications", "Application|Version|Publisher / Vendor|Architecture|Install Date|Detected Source|"
                                         "Install Type|Package / Receipt ID|Install Location|Evidence")}},
        {DiagnosticPage::resources,
         {grid("Printers", "Name|Server|Port|Driver"),
          grid("Mapped Drives", "Drive|Remote Path|State|Total|Used|Free|Free %|Capacity|User"),
          grid("Active SMB Connections", "Server|Share|User|Dialect|Open Files"),
          grid("Shares Exposed by Target", "Name|Path|Description")}},
        {DiagnosticPage::profiles,
         {{u"Profile Summary"_s, {}, split("Profiles|Eligible for Deletion|Eligible Profile Size")},
          grid("Local User Profiles", "User|Profile Path|Size|Created|Last Sign-In|Type|Days|Profile Last Activity|Status|SID")}},
        {DiagnosticPage::performance,
         {{u"Performance Summary"_s, split("Metric|Value"), split("Uptime|CPU Load|Memory Used|Available Memory|Active Power Plan")},
          grid("Battery Health", "Battery|State|Charge %|Health %|Cycles|Runtime"),
          grid("Power Plans", "Plan|Active|GUID"),
          grid("Top Processes", "Process|PID|CPU %|Private Working Set|I/O per sec|Threads"),
          grid("Automatic Services Not Running", "Service|Display Name|State|Start Mode|Exit Code"),
          grid("Monitored Services", "Pattern|Service|Display Name|State|Start Mode|Expected State|Expected Start|Status")}},
        {DiagnosticPage::health,
         {grid("Windows Health Summary", "Check|Result"),
          grid("BitLocker", "Volume|Volume Status|Protection|Method|Encrypted %"),
          grid("Windows Updates", "Date|Result|KB|Title"),
          grid("Installed Hotfixes", "HotFix|Description|Installed|Installed By")}},
    };
    // Counts the entries of the table above, so a page dropped from it by accident is noticed.
    // Adding a page means raising this number too.
    ASSERT_EQ(pages.size(), 12);

    for (const auto& [page, expected] : pages) {
        // Both traces add the page and the block title to a failure message, since the same
        // expectations run for every entry.
        SCOPED_TRACE(page.rawValue().toStdString());
        const QList<DiagnosticBlock> blocks = WindowsDiagnosticLayout::pendingBlocks(page);
        // The sizes must agree before the loop indexes both lists with the same i. A mismatch ends
        // the whole test, so later pages are then not compared.
        ASSERT_EQ(blocks.size(), expected.size());
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const DiagnosticBlock& block = blocks[i];
            const Expected& want = expected[i];
            SCOPED_TRACE(want.title.toStdString());
            EXPECT_EQ(block.title, want.title);
            EXPECT_FALSE(block.detail);
            EXPECT_FALSE(block.issue);
            // Having no columns selects the field block: no table may exist, and each label must
            // carry the placeholder as its value. For example, "Profile Summary" expects three
            // fields, the first being "Profiles" with "Pending scan".
            if (want.columns.isEmpty()) {
                EXPECT_FALSE(block.table);
                ASSERT_EQ(block.fields.size(), want.labels.size());
                for (qsizetype f = 0; f < block.fields.size(); ++f)
                    EXPECT_EQ(block.fields[f], (DiagnosticField{want.labels[f], u"Pending scan"_s}));
                continue;
            }
            EXPECT_TRUE(block.fields.isEmpty());
            // Fatal, because the lines below dereference the table.
            ASSERT_TRUE(block.table);
            EXPECT_EQ(block.table->columns, want.columns);
            ASSERT_EQ(block.table->rows.size(), want.labels.size());
            for (qsizetype r = 0; r < want.labels.size(); ++r) {
                // The placeholder goes in the second column. "Performance Summary" has two
                // columns, so its first row is "Uptime", "Pending scan".
                QStringList row{want.labels[r], u"Pending scan"_s};
                // A row needs as many cells as there are columns. "Quick Storage Readouts" has
                // three, so its first row is "User Profile", "Pending scan" and an empty cell
                // under "Scope".
                if (want.columns.size() == 3)
                    row.append(QString());
                EXPECT_EQ(block.table->rows[r], row);
            }
        }
    }
}
