/*
 * Turns collected readings into the texts of the dashboard. Small lookups find a labelled value, a
 * first row or an entry count in one page's reading, and return nothing when that reading is
 * missing. tiles() chains these lookups with fallbacks, then drops tiles outside the profile and
 * replaces placeholders of uncollected pages with the pending text. overviewTable() makes one row
 * per page from its reading and its failure. The functions keep no state: the current time and the
 * locale are passed in.
 */
#include "diagnostics/views/DashboardSummary.h"

#include "collect/mac/SystemInformation.h"
#include "diagnostics/model/DiagnosticPreview.h"
#include "diagnostics/views/DiagnosticPageRules.h"

namespace ov::DashboardSummary {

using namespace Qt::StringLiterals;

namespace {

const LocalReading* readingOf(const Readings& readings, DiagnosticPage page)
{
    const auto found = readings.constFind(page);
    // Points into the hash, so the result is good only while the readings stay unmodified.
    return found == readings.cend() ? nullptr : &*found;
}

} // namespace

std::optional<QString> field(const Readings& readings, DiagnosticPage page, const QStringList& labels)
{
    const LocalReading* reading = readingOf(readings, page);
    if (!reading)
        return std::nullopt;
    // The order of the blocks decides, not the order of the labels: with labels "/" and "C:",
    // whichever the reading lists first wins. Within a block, fields are searched before table
    // rows.
    for (const DiagnosticBlock& block : reading->blocks) {
        for (const DiagnosticField& f : block.fields) {
            if (labels.contains(f.label))
                return f.value;
        }
        if (!block.table)
            continue;
        for (const QStringList& row : block.table->rows) {
            if (!row.isEmpty() && labels.contains(row.first())) {
                if (row.size() > 1)
                    return row[1];
                // A matching row without a second cell has no value to give. The rest of this
                // table is skipped and the search goes on with the next block.
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> firstRow(const Readings& readings, DiagnosticPage page, const QString& title)
{
    const LocalReading* reading = readingOf(readings, page);
    if (!reading)
        return std::nullopt;
    const DiagnosticBlock* block = findBlock(reading->blocks, title);
    if (!block || !block->table || block->table->rows.isEmpty())
        return std::nullopt;
    const QStringList& row = block->table->rows.first();
    // Shorter rows give what they have: cells A, B, C, D become "A · B · C", and a lone A stays
    // "A".
    return row.first(std::min<qsizetype>(3, row.size())).join(u" · "_s);
}

std::optional<QString> count(const Readings& readings, DiagnosticPage page, const QSet<QString>& titles)
{
    const LocalReading* reading = readingOf(readings, page);
    if (!reading)
        return std::nullopt;
    bool anyTable = false, anyField = false;
    qsizetype rows = 0, fields = 0;
    for (const DiagnosticBlock& block : reading->blocks) {
        if (!titles.contains(block.title))
            continue;
        if (block.table) {
            anyTable = true;
            rows += block.table->rows.size();
        }
        anyField = anyField || !block.fields.isEmpty();
        fields += block.fields.size();
    }
    // Tables take precedence over fields: one matching block with a three-row table and another
    // with two fields give "3 entries". An empty table still counts as a table and gives "0
    // entries", while "See scan results" means that no matching block had a table or a field.
    if (anyTable)
        return QString::number(rows) + u" entries"_s;
    if (!anyField)
        return u"See scan results"_s;
    return QString::number(fields) + u" entries"_s;
}

bool isNotice(const DiagnosticBlock& block)
{
    // A block counts once, however many rows its findings table has or whether it has an issue as
    // well.
    return block.issue.has_value()
           || (block.title == u"Findings" && block.table && !block.table->rows.isEmpty());
}

QList<DiagnosticPage> overviewPages(const std::optional<QList<DiagnosticPage>>& pages)
{
    // A given list is used as it is, in its own order; an empty one makes an empty table and does
    // not fall back to the full list.
    if (pages)
        return *pages;
    QList<DiagnosticPage> all;
    for (DiagnosticPage page : DiagnosticPage::allCases()) {
        if (page != DiagnosticPage::dashboard)
            all.append(page);
    }
    return all;
}

DiagnosticTable overviewTable(const WorkspaceState& state, bool windows,
                              const std::optional<QList<DiagnosticPage>>& pages, const QDateTime& now,
                              const QLocale& locale)
{
    DiagnosticTable table{{u"Section"_s, u"Data freshness"_s, u"Collected"_s, u"Health evidence"_s}, {}};
    for (DiagnosticPage page : overviewPages(pages)) {
        const LocalReading* reading = readingOf(state.readings, page);
        QString evidence;
        // A failure outranks a reading here, but freshness and time below still come from the
        // reading. A page that was collected earlier and then failed therefore shows its old time
        // beside the failure text.
        if (const auto failure = state.failures.constFind(page); failure != state.failures.cend()) {
            evidence = *failure;
        } else if (!reading) {
            evidence = u"Awaiting results"_s;
        } else {
            const qsizetype notices = std::count_if(reading->blocks.cbegin(), reading->blocks.cend(), isNotice);
            evidence = notices > 0 ? QString::number(notices) + u" collection notices or findings"_s
                                   : u"Diagnostic results available"_s;
        }
        table.rows.append({page.title(windows),
                           reading ? DiagnosticPageRules::freshness(reading->collectedAt, now)
                                   : DiagnosticPreview::pending(),
                           reading ? DiagnosticPageRules::shortTime(reading->collectedAt, locale) : u"—"_s,
                           evidence});
    }
    return table;
}

QList<Tile> tiles(const WorkspaceState& state, bool windows, const QString& targetLabel,
                  const std::optional<QList<DiagnosticPage>>& pages, const QDateTime& now, const QLocale& locale)
{
    using P = DiagnosticPage;
    const Readings& r = state.readings;
    const auto orElse = [](std::optional<QString> value, const QString& fallback) {
        return value ? *value : fallback;
    };
    const QString runPerformance = u"Run Performance scan"_s;

    // Sources in order of preference: the dashboard reading, the performance reading, then the
    // managed device's telemetry, which can supply a value without any scan.
    std::optional<QString> uptime = field(r, P::dashboard, {u"Uptime"_s});
    if (!uptime)
        uptime = field(r, P::performance, {u"Uptime"_s, u"System Uptime"_s});
    if (!uptime && state.managedDevice && state.managedDevice->telemetry)
        uptime = SystemInformation::uptimeDisplay(state.managedDevice->telemetry->uptime);

    std::optional<QString> drive = field(r, P::storage, {u"/"_s, u"C:"_s});
    if (!drive)
        drive = firstRow(r, P::storage, u"Local Disks"_s);

    std::optional<QString> findings;
    std::optional<QString> lastActivity;
    // With no readings both values stay unset and end up as pending below. Without this check the
    // tile would claim "0 sections with findings or notices" before anything was collected.
    if (!r.isEmpty()) {
        qsizetype notices = 0;
        QDateTime latest;
        for (const LocalReading& reading : r) {
            notices += std::count_if(reading.blocks.cbegin(), reading.blocks.cend(), isNotice);
            // The first reading is taken even if its time is invalid; a later one replaces it when
            // it is newer or when the time held so far is invalid.
            if (!latest.isValid() || reading.collectedAt > latest)
                latest = reading.collectedAt;
        }
        findings = QString::number(notices) + u" sections with findings or notices"_s;
        lastActivity = DiagnosticPageRules::shortTime(latest, locale);
    }

    std::optional<QString> health = firstRow(r, P::health, u"Windows Health Summary"_s);
    // Without a summary row the tile tells how fresh the health reading is, so this value is set
    // in any case.
    if (!health) {
        const auto reading = r.constFind(P::health);
        health = reading != r.cend() ? DiagnosticPageRules::freshness(reading->collectedAt, now)
                                     : DiagnosticPreview::pending();
    }

    const auto connectivity = state.detections.constFind(DetectionMethod::management);
    struct Entry {
        QString title;
        DiagnosticPage page;
        std::optional<QString> value;
    };
    // The order here is the display order. The page of an entry is the one its tile opens and is
    // tested against the profile; the value may come from another page, as the logged-on user does
    // from the dashboard reading.
    const QList<Entry> entries{
        {u"Device"_s, P::dashboard,
         orElse(field(r, P::dashboard, {u"Device"_s, u"Computer"_s, u"Host"_s, u"Target"_s}), targetLabel)},
        {u"Logged-on user"_s, P::identity,
         orElse(field(r, P::dashboard, {u"Logged-on user"_s, u"Signed-in User"_s, u"User"_s}), u"—"_s)},
        {u"Uptime"_s, P::performance, orElse(uptime, runPerformance)},
        {u"Connectivity"_s, P::dashboard,
         connectivity != state.detections.cend() ? connectivity->detail : u"Untested"_s},
        {u"Operating system"_s, P::health,
         orElse(field(r, P::dashboard, {u"Operating system"_s, u"macOS"_s}), u"—"_s)},
        {u"System drive"_s, P::storage, orElse(drive, u"Run Storage scan"_s)},
        {u"Current findings"_s, P::dashboard, findings},
        {u"Last activity"_s, P::dashboard, lastActivity},
        {u"CPU"_s, P::performance, orElse(field(r, P::performance, {u"CPU Load"_s, u"CPU Use"_s}), runPerformance)},
        {u"Memory"_s, P::performance,
         orElse(field(r, P::performance, {u"Memory Used"_s, u"Available Memory"_s}), runPerformance)},
        {u"Battery health"_s, P::performance, orElse(firstRow(r, P::performance, u"Battery Health"_s), runPerformance)},
        {u"Power plan"_s, P::performance, orElse(field(r, P::performance, {u"Active Power Plan"_s}), runPerformance)},
        {u"Mapped drives"_s, P::resources, count(r, P::resources, {u"Mapped Drives"_s, u"Network Mounts"_s})},
        {u"Certificate health"_s, P::certificates,
         count(r, P::certificates, {u"Machine Certificates"_s, u"Logged-on User Certificates"_s})},
        {u"Event alerts"_s, P::logs, count(r, P::logs, {u"Event Log Summary"_s})},
        {windows ? u"Pending reboot"_s : u"System health"_s, P::health, health},
        {u"Local profiles"_s, P::profiles, count(r, P::profiles, {u"Local User Profiles"_s, u"Local Home Folders"_s})},
        {u"Monitored services"_s, P::performance, count(r, P::performance, {u"Monitored Services"_s})},
        {u"Installed software"_s, P::software, count(r, P::software, {u"Installed Applications"_s})},
    };

    QList<Tile> result;
    for (const Entry& entry : entries) {
        // Tiles that open the dashboard are kept whatever the profile lists.
        if (entry.page != P::dashboard && pages && !pages->contains(entry.page))
            continue;
        QString value = entry.value.value_or(QString());
        // A page without a reading shows pending in place of a missing value or a placeholder.
        // With no performance reading, "Run Performance scan" becomes pending; with a reading that
        // lacks the CPU field, the text stays. A real value from elsewhere, such as an uptime from
        // telemetry, also stays. "Device" is exempt because it falls back to the target label. New
        // placeholder texts must match one of these tests to be replaced.
        if (entry.title != u"Device" && !r.contains(entry.page)
            && (!entry.value || value == u"—" || value.startsWith(u"Run "_s) || value == u"Untested"))
            value = DiagnosticPreview::pending();
        result.append({entry.title, value, entry.page});
    }
    return result;
}

} // namespace ov::DashboardSummary
