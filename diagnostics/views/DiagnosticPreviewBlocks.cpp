// The placeholder tables of every page for every kind of target. They live
// with the views because they read the Mac scan settings and the Windows
// layout, both of which sit above the result model.
#include "diagnostics/model/DiagnosticPreview.h"

#include "collect/mac/ScanOptions.h"
#include "collect/windows/WindowsDiagnosticLayout.h"

#include <algorithm>

namespace ov {

namespace {

using namespace Qt::StringLiterals;
using Labels = QStringList;

// Carries labels without values; the title and labels pass straight through to the preview model's
// field builder.
DiagnosticBlock fieldBlock(const QString& title, const Labels& labels)
{
    return DiagnosticPreview::fields(title, labels);
}

DiagnosticBlock tableBlock(const QString& title, const Labels& columns)
{
    // The empty third argument is the row list, so the block shows its column headings with no
    // rows under them.
    return DiagnosticPreview::table(title, columns, {});
}

// Shared by Local Disks, Network Storage and the Mapped Drives table of the resources page, so a
// changed column here changes them together.
const Labels& diskColumns()
{
    // Built on the first call and kept for the life of the program, which is why handing out a
    // reference is fine.
    static const Labels columns{u"Mount"_s,  u"Device / Share"_s, u"File System"_s, u"Total"_s,
                                u"Used"_s,   u"Free"_s,           u"Free %"_s};
    return columns;
}

// Caps the Folder Usage blocks on the local storage page. The type matches what size() returns,
// because std::min needs both arguments to have the same type.
constexpr qsizetype folderBlockLimit = 8;

} // namespace

using namespace Qt::StringLiterals;

// Chooses the layout by kind of target first and by page second. The scan options reach the Mac
// layouts; the Windows layout depends on the page alone.
QList<DiagnosticBlock> DiagnosticPreview::blocks(DiagnosticPage page, const ScanOptions& options) const
{
    switch (value_) {
    case windows:
        return WindowsDiagnosticLayout::pendingBlocks(page);
    case localMac:
        return localBlocks(page, options);
    case sshMac:
        return sshBlocks(page, options);
    // A managed Mac has its own layout for dashboard, storage, hardware and performance, and
    // borrows the SSH layout for the rest.
    case managedMac:
        switch (page) {
        case DiagnosticPage::dashboard:
            return {fieldBlock(u"Agent System Summary"_s,
                               {u"platform"_s, u"release"_s, u"architecture"_s, u"cpus"_s})};
        case DiagnosticPage::storage:
            return storage();
        case DiagnosticPage::hardware:
            return {fieldBlock(u"Hardware"_s, {u"platform"_s, u"release"_s, u"architecture"_s, u"cpus"_s,
                                                u"physicalMemoryBytes"_s})};
        case DiagnosticPage::performance:
            return {fieldBlock(u"Performance"_s,
                               {u"platform"_s, u"release"_s, u"architecture"_s, u"cpus"_s, u"telemetry"_s})};
        // A page added to the enum lands here without a compiler warning and takes whatever
        // sshBlocks() returns for it.
        default:
            return sshBlocks(page, options);
        }
    }
    // Reached when value_ matches none of the four kinds. The managedMac case cannot fall through
    // to here, since its inner switch returns on every path.
    return {};
}

// The part of the storage page that local, SSH and managed Macs have in common. The const blocks()
// calls it although it is not const itself, so it has to be static and cannot depend on value_.
QList<DiagnosticBlock> DiagnosticPreview::storage()
{
    return {
        storageTiles({u"Free Space"_s, u"Used Space"_s, u"Disk Capacity"_s, u"Free Percentage"_s,
                      u"Local Volumes"_s, u"Network Shares"_s, u"Downloads"_s, u"Cloud Storage"_s}),
        tableBlock(u"Local Disks"_s, diskColumns()),
        tableBlock(u"Network Storage"_s, diskColumns()),
    };
}

// Also supplies the hardware and health pages of SSH targets, and through them the health page of
// managed Macs. An edit to those two cases therefore shows up beyond the local Mac.
QList<DiagnosticBlock> DiagnosticPreview::localBlocks(DiagnosticPage page, const ScanOptions& options)
{
    switch (page) {
    case DiagnosticPage::dashboard:
        return {
            fieldBlock(u"This Mac"_s, {u"Computer"_s, u"macOS"_s, u"Signed-in User"_s, u"Uptime"_s,
                                        u"Processor Count"_s, u"Installed Memory"_s}),
            fieldBlock(u"System Identity"_s, {u"Hardware Model"_s, u"macOS Build"_s}),
        };
    case DiagnosticPage::storage: {
        // Takes its own copy of the three shared blocks and appends to it. With the cache block
        // and at most eight folders, the page holds up to 12 blocks.
        QList<DiagnosticBlock> blocks = storage();
        blocks.append(fieldBlock(u"Cloud Storage Cache"_s, {u"Local allocation"_s}));
        // Ten configured paths give 8 blocks, three give 3, and an empty list gives 0, so the loop
        // is skipped.
        const qsizetype folders = std::min(options.storagePaths.size(), folderBlockLimit);
        for (qsizetype i = 0; i < folders; ++i) {
            // The path goes into the title unchanged and in configured order. A path listed twice
            // gives two blocks with the same title.
            blocks.append(fieldBlock(u"Folder Usage · "_s + options.storagePaths[i],
                                     {u"Allocated Size"_s, u"Measured Files"_s}));
        }
        return blocks;
    }
    case DiagnosticPage::network:
        return {
            tableBlock(u"Adapters / IP Configuration"_s, {u"Adapter"_s, u"Status"_s, u"IP Address"_s}),
            tableBlock(u"Routes"_s, {u"Destination"_s, u"Next Hop"_s, u"Flags"_s, u"Interface"_s, u"Expires"_s}),
            tableBlock(u"TCP Connections / Listeners"_s,
                       {u"Protocol"_s, u"State"_s, u"Local Address"_s, u"Remote Address"_s}),
            fieldBlock(u"Default Route"_s, {u"Gateway"_s, u"Interface"_s}),
            fieldBlock(u"DNS Configuration"_s, {u"Resolvers"_s, u"Search Domains"_s}),
            fieldBlock(u"System Proxy Configuration"_s, {u"Proxy settings"_s}),
        };
    case DiagnosticPage::identity:
        return {
            fieldBlock(u"Logged-on User / Directory Object"_s,
                       {u"Short Name"_s, u"Full Name"_s, u"User ID"_s, u"Primary Group ID"_s}),
            tableBlock(u"User Group Membership"_s, {u"Group"_s, u"Scope"_s}),
            fieldBlock(u"Directory Search Policy"_s, {u"Search Policy"_s}),
        };
    case DiagnosticPage::certificates:
        // This page combines services, user environment and certificates. The two certificate
        // tables use the same columns and differ in title alone.
        return {
            tableBlock(u"Current Services"_s, {u"Service"_s, u"State"_s, u"PID"_s, u"Last Exit"_s}),
            tableBlock(u"Logged-on User Environment"_s, {u"Variable"_s, u"Value"_s}),
            tableBlock(u"Machine Certificates"_s, {u"Store"_s, u"Subject"_s, u"SHA-256"_s}),
            tableBlock(u"Logged-on User Certificates"_s, {u"Store"_s, u"Subject"_s, u"SHA-256"_s}),
        };
    case DiagnosticPage::logs:
        return {tableBlock(u"Event Log Summary"_s,
                           {u"Severity"_s, u"Provider"_s, u"Count"_s, u"Last Seen"_s, u"Latest Message"_s})};
    case DiagnosticPage::hardware:
        return {
            fieldBlock(u"Hardware and Displays"_s, {u"Hardware Model"_s, u"Chip"_s, u"Memory"_s, u"Displays"_s}),
            fieldBlock(u"System Extensions"_s, {u"Installed extensions"_s}),
        };
    case DiagnosticPage::software:
        return {
            tableBlock(u"Installed Applications"_s, {u"Application"_s, u"Version"_s, u"Bundle ID"_s,
                                                       u"Detected Source"_s, u"Install Location"_s}),
            fieldBlock(u"Installed Installer Receipts"_s, {u"Package identifiers"_s}),
        };
    case DiagnosticPage::resources:
        // Mapped Drives reuses the disk columns, so it lines up with the tables of the storage
        // page.
        return {
            tableBlock(u"Printers"_s, {u"Printer"_s, u"State"_s}),
            tableBlock(u"Mapped Drives"_s, diskColumns()),
            fieldBlock(u"Active SMB Connections"_s, {u"Connected shares"_s}),
        };
    case DiagnosticPage::profiles:
        return {tableBlock(u"Local User Profiles"_s, {u"User"_s, u"Profile Path"_s, u"Created"_s, u"Status"_s})};
    case DiagnosticPage::performance:
        // With no service labels configured, Monitored Services shows one generic label instead of
        // an empty block. Otherwise it shows the whole configured list, with no cap like the one
        // on folders.
        return {
            fieldBlock(u"Performance Summary"_s,
                       {u"System Uptime"_s, u"Available Memory"_s, u"Installed Memory"_s, u"CPU Use"_s}),
            tableBlock(u"Top Processes"_s, {u"Process"_s, u"PID"_s, u"CPU %"_s, u"Memory %"_s}),
            fieldBlock(u"Battery and Power Source"_s, {u"Power source"_s, u"Battery charge"_s}),
            fieldBlock(u"Power Settings by Source"_s, {u"Power settings"_s}),
            fieldBlock(u"Monitored Services"_s, options.serviceLabels.isEmpty()
                                                     ? Labels{u"Configured launchd services"_s}
                                                     : options.serviceLabels),
        };
    case DiagnosticPage::health:
        return {
            fieldBlock(u"System Integrity Protection"_s, {u"Status"_s}),
            fieldBlock(u"FileVault"_s, {u"Encryption status"_s}),
            fieldBlock(u"Gatekeeper"_s, {u"Assessment status"_s}),
            fieldBlock(u"Software Update History"_s, {u"Installed updates"_s}),
        };
    }
    // Gives an empty list for a page without a case. As the switch has no default, a compiler that
    // checks enum switches can still point out a missing page.
    return {};
}

// The layout for a Mac reached over SSH, and the fallback for managed Macs. Several subjects that
// are multi-column tables on the local Mac are a single field here, such as routes, connections
// and installed applications.
QList<DiagnosticBlock> DiagnosticPreview::sshBlocks(DiagnosticPage page, const ScanOptions& options)
{
    switch (page) {
    case DiagnosticPage::dashboard:
        return {
            fieldBlock(u"SSH Target"_s, {u"Host"_s, u"User"_s, u"Port"_s}),
            fieldBlock(u"Operating System"_s, {u"macOS Version"_s, u"Build"_s}),
            fieldBlock(u"Hardware Model"_s, {u"Hardware Model"_s, u"Installed Memory"_s}),
            fieldBlock(u"Uptime"_s, {u"Uptime"_s}),
        };
    case DiagnosticPage::storage:
        return storage();
    case DiagnosticPage::network:
        return {
            tableBlock(u"Adapters / IP Configuration"_s, {u"Adapter"_s, u"Status"_s, u"IP Address"_s}),
            fieldBlock(u"Routing Tables"_s, {u"Routes"_s}),
            fieldBlock(u"TCP and UDP Endpoints"_s, {u"Connections and listeners"_s}),
            fieldBlock(u"DNS Configuration"_s, {u"Resolvers"_s, u"Search Domains"_s}),
        };
    case DiagnosticPage::identity:
        return {
            fieldBlock(u"SSH User and Groups"_s, {u"User ID"_s, u"Primary Group ID"_s, u"Groups"_s}),
            fieldBlock(u"Directory Search Policy"_s, {u"Search Policy"_s}),
        };
    case DiagnosticPage::certificates:
        return {fieldBlock(u"System Keychain Certificates"_s, {u"Certificates and fingerprints"_s})};
    case DiagnosticPage::logs: {
        // Limits the time span to 5 to 120 minutes before it goes into the title: 2 becomes 5, 60
        // stays 60 and 500 becomes 120.
        const int minutes = std::clamp(options.logMinutes, 5, 120);
        // The title contains the limited number, not the raw setting, so a setting of 500 reads
        // "Last 120 min".
        return {fieldBlock(u"Unified Log Errors and Faults · Last "_s + QString::number(minutes) + u" min"_s,
                           {u"Log entries"_s})};
    }
    case DiagnosticPage::hardware:
    case DiagnosticPage::health:
        // Both pages look the same as on the local Mac. The options are passed on to fit the
        // signature; neither of these two cases reads them.
        return localBlocks(page, options);
    case DiagnosticPage::software:
        return {
            fieldBlock(u"System and Shared Applications"_s, {u"Installed application names"_s}),
            fieldBlock(u"Installed Installer Receipts"_s, {u"Package identifiers"_s}),
        };
    case DiagnosticPage::resources:
        return {
            fieldBlock(u"Mounted Resources"_s, {u"Mounted volumes"_s}),
            fieldBlock(u"Configured Printers"_s, {u"Printers and status"_s}),
            fieldBlock(u"SMB Shares"_s, {u"Connected shares"_s}),
        };
    case DiagnosticPage::profiles:
        return {fieldBlock(u"Local Accounts and IDs"_s, {u"User names and IDs"_s})};
    case DiagnosticPage::performance:
        // Unlike the local page, this one has no process table and does not read the configured
        // service labels.
        return {
            fieldBlock(u"Uptime"_s, {u"Uptime"_s}),
            fieldBlock(u"System Load"_s, {u"Load averages"_s}),
            fieldBlock(u"Memory Statistics"_s, {u"Virtual memory statistics"_s}),
            fieldBlock(u"Battery and Power Source"_s, {u"Power source"_s, u"Battery charge"_s}),
            fieldBlock(u"Power Settings by Source"_s, {u"Power settings"_s}),
            fieldBlock(u"Services in the SSH Login Session"_s, {u"Services"_s}),
        };
    }
    // As in localBlocks(), a page without a case gives an empty list.
    return {};
}

} // namespace ov
