/*
 * Turns a parsed Windows collector document into the titled blocks of one diagnostic page, and
 * builds the same page with placeholder values before a scan. A catalogue maps each page to grid
 * descriptions written as short strings, and both entry points read it, so titles and headers
 * agree in the two states. The collected path fills the grids, puts device or profile fields in
 * front, then adds notes, findings and finally the root members that nothing else has claimed.
 * That last step depends on a set of used names which the earlier steps fill, so their order
 * matters. The catalogue and field lists are function-local statics, built on first use and not
 * changed afterwards.
 */
#include "collect/windows/WindowsDiagnosticLayout.h"

#include "collect/mac/SystemInformation.h"
#include "diagnostics/model/DiagnosticPreview.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace ov::WindowsDiagnosticLayout {

namespace {

using Node = WindowsDiagnosticDocument::Node;

// Follows the document's own list limit, so a grid does not try to show more items than the
// document sets out to keep.
constexpr qsizetype kGridItems = WindowsDiagnosticDocument::kListItemsKept;
// These two limits count root members looked at rather than fields shown, so a member that renders
// as empty text still uses up a place.
constexpr qsizetype kCollectedValues = 24;
constexpr qsizetype kAdditionalValues = 80;

// Also works as a marker: a cell still equal to this dash counts as having no value when a grid
// decides whether to keep a row.
const QString kDash = QStringLiteral("—");

// One grid column. The alternatives are property names tried in order for each row, so rows of the
// same grid may take their cell from different properties.
struct Column {
    QString title;
    QStringList alternatives;
};

// Describes one table: where its rows may be found and how a row object maps to cells. The paths
// are fallbacks for the whole grid, while the alternatives inside a column are fallbacks for a
// single cell.
struct Grid {
    QString title;
    QStringList paths;
    QList<Column> columns;

    // Columns are "Title=Key" or "Key"; a key may list alternatives split by "/".
    Grid(const QString& gridTitle, const QString& pathText, const QString& columnText)
        : title(gridTitle), paths(pathText.split(u'|'))
    {
        // The first "=" is split off before "/" is looked at, so a title may contain a slash. "I/O
        // per sec=IOPerSec" gives that whole title and one key, "Total=TotalDisplay/TotalGB" gives
        // the title "Total" and two keys, and a bare "Scope" serves as both title and key.
        for (const QString& column : columnText.split(u'|')) {
            const qsizetype equals = column.indexOf(u'=');
            const QString columnTitle = equals < 0 ? column : column.left(equals);
            const QString key = equals < 0 ? column : column.mid(equals + 1);
            columns.append(Column{columnTitle, key.split(u'/')});
        }
    }

    QStringList columnTitles() const
    {
        QStringList titles;
        for (const Column& column : columns)
            titles.append(column.title);
        return titles;
    }

    // Finds the first usable source, collects up to kGridItems row objects, renders the cells and
    // attaches an issue when the table needs explaining. It reports missing data through the issue
    // text and does not fail.
    DiagnosticBlock block(const WindowsDiagnosticDocument& document) const
    {
        // The first path that exists and is not Nil supplies the whole grid; results from several
        // paths are not merged. An empty list also counts as found, so it gives a table with no
        // rows and no issue, unlike a grid that was not returned.
        const Node* node = nullptr;
        for (const QString& path : paths) {
            const Node* found = document.value(path);
            if (found && found->type() != u"Nil") {
                node = found;
                break;
            }
        }
        if (!node)
            return emptyBlock(QStringLiteral("The collector did not return this grid."));

        // The item count covers the full list while the items stop at the limit, so the difference
        // shows later whether rows were cut off.
        QList<const Node*> items;
        qsizetype itemCount = 0;
        if (const auto list = node->list()) {
            itemCount = list->size();
            for (const Node* item : *list) {
                if (items.size() == kGridItems)
                    break;
                items.append(item);
            }
        } else {
            // A value that is not a list is treated as a single row, so a lone object still fills
            // the grid.
            itemCount = 1;
            items.append(node);
        }

        QList<QStringList> rows;
        for (const Node* item : std::as_const(items)) {
            QStringList row;
            bool anyValue = false;
            for (const Column& column : columns) {
                // The cell starts as a dash and is replaced by the first alternative that renders
                // to some text. A missing property and an empty one both pass on to the next key.
                QString cell = kDash;
                for (const QString& alternative : column.alternatives) {
                    const Node* found = document.value(alternative, item);
                    if (!found)
                        continue;
                    QString rendered = document.display(found, 0);
                    if (!rendered.isEmpty()) {
                        cell = std::move(rendered);
                        break;
                    }
                }
                anyValue = anyValue || cell != kDash;
                row.append(std::move(cell));
            }
            // Objects with none of the wanted properties would give a line of dashes only, so they
            // are dropped.
            if (anyValue)
                rows.append(std::move(row));
        }

        // The table is dereferenced below without a check, which relies on emptyBlock building its
        // result with DiagnosticPreview::table.
        DiagnosticBlock result = emptyBlock(std::nullopt);
        // Truncation takes precedence over missing fields, so a list over the limit gets the first
        // message even if no row survived. The number is written out in the text and does not
        // follow kGridItems by itself.
        if (itemCount > kGridItems)
            result.issue = QStringLiteral("Showing the first 600 rows.");
        else if (itemCount > 0 && rows.isEmpty())
            result.issue = QStringLiteral("The returned rows did not include these fields.");
        result.table->rows = std::move(rows);
        return result;
    }

    // Title and headers without rows. Both the pending view and the collected view start from
    // this, which keeps their headings the same.
    DiagnosticBlock emptyBlock(std::optional<QString> issue) const
    {
        DiagnosticBlock block = DiagnosticPreview::table(title, columnTitles(), {});
        block.issue = std::move(issue);
        return block;
    }
};

struct Field {
    QString label;
    QString key;
};

// List order is display order. The key UptimeDisplay is special: deviceField tries the Uptime
// member first for it.
const QList<Field>& deviceFields()
{
    static const QList<Field> fields{
        {QStringLiteral("Device"), QStringLiteral("ComputerName")},
        {QStringLiteral("Logged-on user"), QStringLiteral("LoggedOnUser")},
        {QStringLiteral("Uptime"), QStringLiteral("UptimeDisplay")},
        {QStringLiteral("Connectivity"), QStringLiteral("ManagementSummary")},
        {QStringLiteral("Operating system"), QStringLiteral("OSCaption")},
        {QStringLiteral("OS build"), QStringLiteral("OSBuild")},
        {QStringLiteral("Manufacturer"), QStringLiteral("Manufacturer")},
        {QStringLiteral("Model"), QStringLiteral("Model")},
        {QStringLiteral("Serial"), QStringLiteral("SerialNumber")},
        {QStringLiteral("Domain"), QStringLiteral("Domain")},
    };
    return fields;
}

const QList<Field>& profileFields()
{
    static const QList<Field> fields{
        {QStringLiteral("Profiles"), QStringLiteral("TotalProfiles")},
        {QStringLiteral("Eligible for Deletion"), QStringLiteral("EligibleProfiles")},
        {QStringLiteral("Eligible Profile Size"), QStringLiteral("EligibleSize")},
    };
    return fields;
}

// These names are the fixed rows of the storage tiles, in display order. They are also matched
// against the collector's location text, so changing the wording here changes which rows are
// recognised.
const QStringList& storageLocations()
{
    static const QStringList locations{
        QStringLiteral("User Profile"),   QStringLiteral("All User Profiles"), QStringLiteral("User Temp"),
        QStringLiteral("Outlook OST"),    QStringLiteral("Downloads"),         QStringLiteral("Teams Cache"),
        QStringLiteral("SCCM Cache"),     QStringLiteral("Windows Temp"),      QStringLiteral("OneDrive Cache"),
        QStringLiteral("SharePoint Cache"), QStringLiteral("iCloud Drive"),
    };
    return locations;
}

// Root members shown as notes on whichever page they occur. The key itself serves as the label.
const QStringList& noteKeys()
{
    static const QStringList keys{
        QStringLiteral("CollectionStatus"), QStringLiteral("Note"),         QStringLiteral("ServiceNote"),
        QStringLiteral("UserNote"),         QStringLiteral("EnvironmentNote"), QStringLiteral("PowerNote"),
        QStringLiteral("SecurityLogError"), QStringLiteral("WinHttpProxy"), QStringLiteral("UserProxy"),
    };
    return keys;
}

// Used for the pending view only; after a scan the rows come from the payload's Summary member.
const QStringList& performanceMetrics()
{
    static const QStringList metrics{
        QStringLiteral("Uptime"), QStringLiteral("CPU Load"), QStringLiteral("Memory Used"),
        QStringLiteral("Available Memory"), QStringLiteral("Active Power Plan"),
    };
    return metrics;
}

// Kept out of the catalogue because findings may come with any page and are shown only when the
// payload has them.
const Grid& findingsGrid()
{
    static const Grid grid(QStringLiteral("Findings"), QStringLiteral("Findings"),
                           QStringLiteral("Severity|Category|Finding|Evidence"));
    return grid;
}

// Builds the page table from "|"-separated strings, in display order. The first grids of storage
// and performance must stay first, because pendingBlocks replaces them by position.
QHash<DiagnosticPage, QList<Grid>> makeCatalogue()
{
    using P = DiagnosticPage;
    const auto g = [](const char* title, const char* paths, const char* columns) {
        return Grid(QString::fromUtf8(title), QString::fromUtf8(paths), QString::fromUtf8(columns));
    };
    QHash<DiagnosticPage, QList<Grid>> catalogue;
    // No grids, but the entry is still needed because grids() dereferences its lookup without a
    // check.
    catalogue.insert(P::dashboard, {});
    // Columns such as "Used=UsedDisplay/UsedGB" prefer the display text and use the GB property
    // when that text is missing or empty.
    catalogue.insert(P::storage, {
        g("Quick Storage Readouts", "SummaryTiles", "Location=Label/Key|Size=Value|Scope"),
        g("Local Disks", "LocalDisks|Disks", "Drive=DeviceID|Label=VolumeName|Total=TotalDisplay/TotalGB|Used=UsedDisplay/UsedGB|Free=FreeDisplay/FreeGB|Free %=FreePercent"),
        g("Network Storage", "NetworkStorage", "Drive|Remote Path=RemotePath|Total=TotalDisplay|Used=UsedDisplay|Free=FreeDisplay|Status=CapacityStatus"),
        g("Cloud Storage Cache", "CloudStorage", "Type|User|Local Cache=LocalDisplay|Logical=LogicalDisplay|Online-only=OnlineOnlyDisplay|Path"),
        g("Known Storage Consumers", "Consumers", "Consumer|Category|Local Size=SizeDisplay|Logical Size=LogicalSizeDisplay|Reclamation=Reclaimable|Path"),
        g("Custom Storage Profile Results", "CustomLocations", "Label|User|Size=SizeDisplay|Files|Status|Path"),
    });
    catalogue.insert(P::network, {
        g("Adapters / IP Configuration", "Adapters", "Adapter|Status|DHCP|IP Address=IPAddress|Gateway|DNS"),
        g("Routes", "Routes", "Destination|Mask|Next Hop=NextHop|Metric|Interface"),
        g("TCP Connections / Listeners", "Connections", "State|Local Address=LocalAddress|Port=LocalPort|Remote Address=RemoteAddress|Remote Port=RemotePort|PID|Process"),
    });
    catalogue.insert(P::identity, {
        g("Logged-on User / Directory Object", "User", "Property|Value"),
        g("Device / Directory Object", "Computer", "Property|Value"),
        g("User Group Membership (Direct)", "UserGroups", "Group|Distinguished Name=DistinguishedName"),
        g("Device / Directory Membership", "ComputerGroups", "Group|Distinguished Name=DistinguishedName"),
    });
    catalogue.insert(P::certificates, {
        g("Current Services", "CurrentServices", "Display name=DisplayName|Service name=Name|Status=Status/State|Startup type=StartMode|PID=ProcessId|Account / context=Account|Description"),
        g("Machine Certificates", "Machine", "Store|Subject|Issuer|Expires|Days=DaysLeft|Status"),
        g("Logged-on User Certificates", "User", "Store|Subject|Issuer|Expires|Days=DaysLeft|Status"),
        g("Machine / PC Environment", "MachineEnvironment", "Variable=Name|Value|Source"),
        g("Logged-on User Environment", "UserEnvironment", "Variable=Name|Value|Source"),
    });
    catalogue.insert(P::logs, {
        g("Event Log Summary", "Summary", "Severity|Log|Provider|Event ID=EventID|Count|Last Seen=LastSeen|Latest Message=Message"),
    });
    // Drivers may arrive under any of three member names, and the column alternatives cover the
    // differing property names. All three names count as used on this page, even though only one
    // supplies the rows.
    catalogue.insert(P::hardware, {
        g("System / BIOS / Hardware", "System", "Property|Value"),
        g("Plug and Play Devices", "Devices", "Health|Device|Class|Manufacturer|State|Problem=ProblemCode|Status|Instance ID=InstanceId"),
        g("Installed Drivers", "Drivers|InstalledDrivers|SignedDrivers", "Device=Device/DeviceName/Name|Driver Version=Version/DriverVersion|Driver Date=Date/DriverDate|Manufacturer=Manufacturer/DriverProviderName/Provider|INF=Inf/InfName"),
    });
    catalogue.insert(P::software, {
        g("Installed Applications", "Applications", "Application|Version|Publisher / Vendor=Publisher|Architecture|Install Date=InstallDate|Detected Source=Source|Install Type=InstallType|Package / Receipt ID=PackageId|Install Location=InstallLocation|Evidence"),
    });
    catalogue.insert(P::resources, {
        g("Printers", "Printers", "Name|Server|Port|Driver"),
        g("Mapped Drives", "MappedDrives", "Drive|Remote Path=RemotePath|State|Total=TotalDisplay|Used=UsedDisplay|Free=FreeDisplay|Free %=FreePercent|Capacity=CapacityStatus|User=UserName"),
        g("Active SMB Connections", "SmbConnections", "Server|Share|User|Dialect|Open Files=NumOpens"),
        g("Shares Exposed by Target", "Shares", "Name|Path|Description"),
    });
    catalogue.insert(P::profiles, {
        g("Local User Profiles", "Profiles", "User|Profile Path=ProfilePath|Size|Created|Last Sign-In=LastSignIn|Type=LastSignInType|Days=DaysSinceLastSignIn|Profile Last Activity=ProfileLastActivity|Status|SID"),
    });
    // Power.Plans is the one dotted path in the catalogue. Because blocks() does not claim dotted
    // paths, a root member called Power can still appear among the additional data.
    catalogue.insert(P::performance, {
        g("Performance Summary", "Summary", "Metric=Property|Value"),
        g("Battery Health", "Batteries", "Battery|State=Status|Charge %=ChargePercent|Health %=HealthPercent|Cycles=CycleCount|Runtime=EstimatedRuntime"),
        g("Power Plans", "Power.Plans", "Plan=Name|Active|GUID=Guid"),
        g("Top Processes", "Processes", "Process|PID|CPU %=CPUPercent|Private Working Set=WorkingSet|I/O per sec=IOPerSec|Threads"),
        g("Automatic Services Not Running", "Services", "Service|Display Name=DisplayName|State|Start Mode=StartMode|Exit Code=ExitCode"),
        g("Monitored Services", "MonitoredServices", "Pattern|Service|Display Name=DisplayName|State|Start Mode=StartMode|Expected State=ExpectedState|Expected Start=ExpectedStartMode|Status"),
    });
    catalogue.insert(P::health, {
        g("Windows Health Summary", "Summary", "Check=Property|Result=Value"),
        g("BitLocker", "BitLocker", "Volume=MountPoint|Volume Status=VolumeStatus|Protection=ProtectionStatus|Method=EncryptionMethod|Encrypted %=EncryptionPercent"),
        g("Windows Updates", "Updates", "Date|Result|KB|Title"),
        g("Installed Hotfixes", "HotFixes", "HotFix=HotFixID|Description|Installed=InstalledOn|Installed By=InstalledBy"),
    });
    return catalogue;
}

// The page must have a catalogue entry. The returned reference stays valid because the catalogue
// is a static that is not modified.
const QList<Grid>& grids(DiagnosticPage page)
{
    static const QHash<DiagnosticPage, QList<Grid>> catalogue = makeCatalogue();
    return *catalogue.constFind(page);
}

QStringList labelsOf(const QList<Field>& fields)
{
    QStringList labels;
    for (const Field& field : fields)
        labels.append(field.label);
    return labels;
}

// Seconds of an ISO 8601 duration of days, hours, minutes and seconds.
std::optional<double> durationSeconds(const QString& text)
{
    // Anchored, so the whole text must match; years, months, weeks or a leading sign give no
    // result. Each part is optional, so a bare "P" matches and counts as zero seconds.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(P(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?)?)")),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A part that is absent is captured as empty text, fails the number conversion and adds zero.
    const auto group = [&](int index) {
        bool ok = false;
        const double value = match.captured(index).toDouble(&ok);
        return ok ? value : 0.0;
    };
    // For example, P1DT2H30M5.5S gives 86400 + 7200 + 1800 + 5.5 = 95405.5 seconds.
    return group(1) * 86'400 + group(2) * 3'600 + group(3) * 60 + group(4);
}

// Returns nothing when the value is missing or empty, so the device block leaves that line out
// instead of showing a blank.
std::optional<DiagnosticField> deviceField(const Field& field, const WindowsDiagnosticDocument& document)
{
    const auto rendered = [&](const QString& key) -> std::optional<QString> {
        const Node* node = document.value(key);
        if (!node)
            return std::nullopt;
        return document.display(node, 0);
    };
    const auto nonEmpty = [&](const std::optional<QString>& value) -> std::optional<DiagnosticField> {
        if (!value || value->isEmpty())
            return std::nullopt;
        return DiagnosticField{field.label, *value};
    };
    // Uptime has three sources in order: the Uptime member if it parses as a duration, then the
    // collector's UptimeDisplay, then the raw Uptime text. An UptimeDisplay that exists but is
    // empty ends the search, and the field is left out.
    if (field.key == u"UptimeDisplay") {
        const std::optional<QString> uptime = rendered(QStringLiteral("Uptime"));
        if (uptime) {
            if (const auto seconds = durationSeconds(*uptime))
                return DiagnosticField{field.label, SystemInformation::uptimeDisplay(*seconds)};
        }
        if (const auto display = rendered(field.key))
            return nonEmpty(display);
        return nonEmpty(uptime);
    }
    return nonEmpty(rendered(field.key));
}

// Rebuilds the readouts so that the fixed locations come first in their own order, whatever order
// the collector used. The grid's issue text is not carried over; with no rows given, each fixed
// location reads "Not collected".
DiagnosticBlock storageReadouts(const DiagnosticBlock& grid)
{
    const QList<QStringList> given = grid.table ? grid.table->rows : QList<QStringList>{};
    const auto firstCellIs = [](const QStringList& row, const QString& location) {
        return !row.isEmpty() && row.first().compare(location, Qt::CaseInsensitive) == 0;
    };
    QList<QStringList> rows;
    for (const QString& location : storageLocations()) {
        // The first row whose location matches, ignoring case, wins.
        const auto found = std::find_if(given.begin(), given.end(),
                                        [&](const QStringList& row) { return firstCellIs(row, location); });
        rows.append(found != given.end() ? *found : QStringList{location, QStringLiteral("Not collected"), QString()});
    }
    // Other locations follow in the order they were given. A repeated row for a fixed location is
    // skipped here, so each fixed location appears once.
    for (const QStringList& row : given) {
        const bool fixed = std::any_of(storageLocations().begin(), storageLocations().end(),
                                       [&](const QString& location) { return firstCellIs(row, location); });
        if (!fixed)
            rows.append(row);
    }
    return DiagnosticPreview::table(grid.title,
                                    {QStringLiteral("Location"), QStringLiteral("Size"), QStringLiteral("Scope")}, rows);
}

} // namespace

QList<DiagnosticBlock> blocks(DiagnosticPage page, const WindowsDiagnosticDocument& document)
{
    const QList<Grid>& pageGrids = grids(page);
    // Lower-cased names of root members that already have a place on the page. The additional
    // block at the end skips them, so each step below must add its names before that loop runs.
    QSet<QString> used;
    for (const Grid& grid : pageGrids) {
        // Fallback paths are claimed whether or not they supplied the rows. A dotted path reaches
        // inside a root member and covers just part of it, so that member is not claimed.
        for (const QString& path : grid.paths) {
            if (!path.contains(u'.'))
                used.insert(path.toLower());
        }
    }

    QList<DiagnosticBlock> result;
    for (const Grid& grid : pageGrids)
        result.append(grid.block(document));

    if (page == DiagnosticPage::storage) {
        for (DiagnosticBlock& block : result) {
            // Found by title, so this text must equal the catalogue title; otherwise the plain
            // grid stays in place without any error.
            if (block.title == u"Quick Storage Readouts") {
                block = storageReadouts(block);
                break;
            }
        }
    }

    if (page == DiagnosticPage::dashboard) {
        for (const Field& field : deviceFields())
            used.insert(field.key.toLower());
        // deviceField reads Uptime although it is not a key in deviceFields, so it is claimed
        // separately to keep it from showing again as additional data.
        used.insert(QStringLiteral("uptime"));
        DiagnosticBlock device{QStringLiteral("Device"), {}, {}, {}, {}};
        for (const Field& field : deviceFields()) {
            if (auto value = deviceField(field, document))
                device.fields.append(std::move(*value));
        }
        if (!device.fields.isEmpty())
            result.prepend(std::move(device));
    }

    if (page == DiagnosticPage::profiles) {
        DiagnosticBlock summary{QStringLiteral("Profile Summary"), {}, {}, {}, {}};
        for (const Field& field : profileFields()) {
            used.insert(field.key.toLower());
            // Unlike device fields and notes, a profile value that renders as empty text keeps its
            // line; only a missing member is left out.
            if (const Node* node = document.value(field.key))
                summary.fields.append(DiagnosticField{field.label, document.display(node, 0)});
        }
        if (!summary.fields.isEmpty())
            result.prepend(std::move(summary));
    }

    // Claimed on each page, so a note is not repeated under the additional data. The block is
    // added only if at least one note has text.
    DiagnosticBlock notes{QStringLiteral("Collection Notes"), {}, {}, {}, {}};
    for (const QString& key : noteKeys()) {
        used.insert(key.toLower());
        if (const Node* node = document.value(key)) {
            QString rendered = document.display(node, 0);
            if (!rendered.isEmpty())
                notes.fields.append(DiagnosticField{key, std::move(rendered)});
        }
    }
    if (!notes.fields.isEmpty())
        result.append(std::move(notes));

    // A document without a root gives an empty list here, so the loops below simply do nothing.
    const auto rootValues = document.root() ? document.root()->values() : QList<WindowsDiagnosticDocument::Member>{};
    // A Findings member that is present but Nil still adds the grid, which then says that it was
    // not returned.
    if (document.value(QStringLiteral("Findings"))) {
        used.insert(QStringLiteral("findings"));
        result.append(findingsGrid().block(document));
    } else if (result.isEmpty()) {
        // Reached only when nothing above produced a block. Pages with catalogue grids always have
        // blocks, so in practice this is a dashboard without device fields, notes or findings. It
        // lists the leading root members as they are, so the page is not blank.
        DiagnosticBlock collected{QStringLiteral("Collected Values"), {}, {}, {}, {}};
        // The limit applies to the position in the root: with 30 members, and 4 of the first 24
        // empty, 20 fields are shown and the last 6 are not looked at.
        for (qsizetype i = 0; i < rootValues.size() && i < kCollectedValues; ++i) {
            QString rendered = document.display(rootValues[i].node, 0);
            if (!rendered.isEmpty())
                collected.fields.append(DiagnosticField{rootValues[i].label, std::move(rendered)});
        }
        if (collected.fields.isEmpty())
            collected.issue = QStringLiteral("The collector returned no diagnostic values.");
        // Returns at once, since the additional block would list the same members a second time.
        result.append(std::move(collected));
        return result;
    }

    DiagnosticBlock additional{QStringLiteral("Additional Windows Collector Data"), {}, {}, {}, {}};
    qsizetype taken = 0;
    for (const auto& member : rootValues) {
        if (taken == kAdditionalValues)
            break;
        // Both sides are lower-cased, so a member is recognised even if its case differs from the
        // key used here.
        if (used.contains(member.label.toLower()))
            continue;
        // Counted before rendering, so empty members use up the limit, while members already
        // claimed do not.
        ++taken;
        QString rendered = document.display(member.node, 0);
        if (!rendered.isEmpty())
            additional.fields.append(DiagnosticField{member.label, std::move(rendered)});
    }
    if (!additional.fields.isEmpty())
        result.append(std::move(additional));
    return result;
}

// Starts from the empty catalogue grids and then swaps in placeholders for pages with fixed rows
// or fields. Notes, findings and additional data are left out because they exist only when a
// payload supplies them.
QList<DiagnosticBlock> pendingBlocks(DiagnosticPage page)
{
    QList<DiagnosticBlock> result;
    for (const Grid& grid : grids(page))
        result.append(grid.emptyBlock(std::nullopt));
    switch (page) {
    case DiagnosticPage::dashboard:
        // The dashboard has no grids of its own, so this block is the whole pending page. Its
        // labels come from the list used after the scan.
        result.prepend(DiagnosticPreview::fields(QStringLiteral("Device"), labelsOf(deviceFields())));
        break;
    case DiagnosticPage::storage:
        // Replaces the Quick Storage Readouts grid, which must be the first storage entry in the
        // catalogue.
        result.first() = DiagnosticPreview::storageTiles(storageLocations());
        break;
    case DiagnosticPage::profiles:
        result.prepend(DiagnosticPreview::fields(QStringLiteral("Profile Summary"), labelsOf(profileFields())));
        break;
    case DiagnosticPage::performance: {
        // Each known metric gets a row with the pending text, in place of the empty Performance
        // Summary grid that the catalogue lists first for this page.
        QList<QStringList> rows;
        for (const QString& metric : performanceMetrics())
            rows.append(QStringList{metric, DiagnosticPreview::pending()});
        result.first() = DiagnosticPreview::table(QStringLiteral("Performance Summary"),
                                                  {QStringLiteral("Metric"), QStringLiteral("Value")}, rows);
        break;
    }
    default:
        break;
    }
    return result;
}

} // namespace ov::WindowsDiagnosticLayout
