// The dashboard's health table and tiles without widgets.
#include "RecordedReadings.h"

#include "collect/mac/SystemInformation.h"
#include "diagnostics/views/DashboardSummary.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;
namespace Summary = DashboardSummary;
using P = DiagnosticPage;

namespace {

// Builds WorkspaceState values by hand or from recorded readings and checks the strings that
// DashboardSummary derives from them. The helpers below make readings and blocks, and tilesOf()
// and tile() reduce a state to the text of one tile. Time and locale are passed in as constants,
// so the age of a reading is exact and the formatted times do not depend on the machine's
// language. Several tests change one state step by step, so the order of their statements is part
// of what they check.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
const QLocale locale(QLocale::English, QLocale::UnitedStates);

// The age is in seconds before now. The default of 60 is well inside the limit that
// FreshnessNoticesAndFailures pins down.
LocalReading reading(P page, QList<DiagnosticBlock> blocks, qint64 age = 60)
{
    return LocalReading{page, now.addSecs(-age), std::move(blocks)};
}

DiagnosticBlock fields(QString title, QList<DiagnosticField> list)
{
    return DiagnosticBlock{std::move(title), std::move(list), {}, {}, {}};
}

// The header stays at two columns whatever the rows hold. Some tests pass rows of one or four
// cells to exercise the lookups on uneven data.
DiagnosticBlock tableBlock(QString title, QList<QStringList> rows, QList<DiagnosticField> list = {})
{
    return DiagnosticBlock{std::move(title), std::move(list), {}, {}, DiagnosticTable{{u"A"_s, u"B"_s}, std::move(rows)}};
}

// Takes the first tile with this title. A miss records a failure without stopping the test, and
// the empty result then also fails a comparison with real text.
QString tile(const QList<Summary::Tile>& tiles, const QString& title)
{
    for (const Summary::Tile& t : tiles) {
        if (t.title == title)
            return t.value;
    }
    ADD_FAILURE() << "no tile " << title.toStdString();
    return {};
}

// Without pages there is no profile and the full set of tiles comes back. The device name is what
// the Device tile shows until a reading names the computer.
QList<Summary::Tile> tilesOf(const WorkspaceState& state, std::optional<QList<P>> pages = std::nullopt,
                             bool windows = false)
{
    return Summary::tiles(state, windows, u"pc-0417.corp.example"_s, pages, now, locale);
}

} // namespace

TEST(DashboardSummaryTest, BeforeAnyScan)
{
    const WorkspaceState state;
    const DiagnosticTable table = Summary::overviewTable(state, false, std::nullopt, now, locale);
    EXPECT_EQ(table.columns, (QStringList{u"Section"_s, u"Data freshness"_s, u"Collected"_s, u"Health evidence"_s}));
    ASSERT_EQ(table.rows.size(), 11);
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        // The table leaves out the first page, so row 0 belongs to case 1 and row 10 to case 11.
        const P page = P::allCases()[i + 1];
        EXPECT_EQ(table.rows[i],
                  (QStringList{page.title(false), u"Pending scan"_s, u"—"_s, u"Awaiting results"_s}));
    }
    const QList<Summary::Tile> tiles = tilesOf(state);
    ASSERT_EQ(tiles.size(), 19);
    EXPECT_EQ(tiles[0], (Summary::Tile{u"Device"_s, u"pc-0417.corp.example"_s, P::dashboard}));
    // Starts at 1 because the Device tile already has the name passed in and is not pending.
    for (qsizetype i = 1; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i].value, u"Pending scan"_s) << tiles[i].title.toStdString();
    // The tile at index 15 is the one that depends on the platform flag; its position stays the
    // same.
    EXPECT_EQ(tiles[15].title, u"System health"_s);
    EXPECT_EQ(tilesOf(state, std::nullopt, true)[15].title, u"Pending reboot"_s);
}

TEST(DashboardSummaryTest, RecordedMacDashboard)
{
    WorkspaceState state;
    state.readings.insert(P::dashboard, test::macReading(P::dashboard, now.addSecs(-30)));
    const QList<Summary::Tile> tiles = tilesOf(state);
    EXPECT_EQ(tile(tiles, u"Device"_s), Summary::field(state.readings, P::dashboard, {u"Computer"_s}).value());
    EXPECT_EQ(tile(tiles, u"Current findings"_s), u"0 sections with findings or notices"_s);
    // Both sides convert to local time, so the comparison holds in whatever time zone the test
    // runs.
    EXPECT_EQ(tile(tiles, u"Last activity"_s), locale.toString(now.addSecs(-30).toLocalTime().time(), QLocale::ShortFormat));
    EXPECT_EQ(tile(tiles, u"Connectivity"_s), u"Untested"_s); // the dashboard has a reading
    EXPECT_EQ(tile(tiles, u"Uptime"_s), SystemInformation::uptimeDisplay(93'784.5));
}

TEST(DashboardSummaryTest, RecordedWindowsDashboard)
{
    WorkspaceState state;
    state.readings.insert(P::dashboard,
                          test::windowsReading(P::dashboard, test::windowsMembers(P::dashboard), now.addSecs(-10)));
    state.readings.insert(P::performance,
                          test::windowsReading(P::performance, test::windowsMembers(P::performance), now));
    state.detections.insert(DetectionMethod::management, DetectionResult(DetectionState::pass, u"Agent online"_s));
    const QList<Summary::Tile> tiles = tilesOf(state, std::nullopt, true);
    // The recorded name replaces the longer host name that tilesOf() passes in.
    EXPECT_EQ(tile(tiles, u"Device"_s), u"PC-0417"_s);
    // The detection's own message is shown, where a dashboard reading without one gives Untested.
    EXPECT_EQ(tile(tiles, u"Connectivity"_s), u"Agent online"_s);
    EXPECT_EQ(tile(tiles, u"CPU"_s), u"12%"_s);
    EXPECT_EQ(tile(tiles, u"Memory"_s), u"61%"_s);
    EXPECT_EQ(tile(tiles, u"Power plan"_s), u"Balanced"_s);
    EXPECT_EQ(tile(tiles, u"Battery health"_s), u"Primary · Discharging · 84"_s);
    EXPECT_EQ(tile(tiles, u"Monitored services"_s), u"0 entries"_s); // the grid is there, empty
    EXPECT_EQ(tile(tiles, u"Pending reboot"_s), u"Pending scan"_s);
}

// Adds sources of the uptime one at a time. A source that is present but has no uptime must not
// hide the prompt or a later source.
TEST(DashboardSummaryTest, UptimeFallsBackInOrder)
{
    WorkspaceState state;
    state.readings.insert(P::dashboard, reading(P::dashboard, {fields(u"Device"_s, {{u"Computer"_s, u"Mac"_s}})}));
    EXPECT_EQ(tile(tilesOf(state), u"Uptime"_s), u"Pending scan"_s);
    state.managedDevice = test::managedDevice(u"darwin"_s);
    // The telemetry has to exist before the next line writes through it.
    state.managedDevice->telemetry = Telemetry{};
    state.managedDevice->telemetry->uptime = 93'784;
    EXPECT_EQ(tile(tilesOf(state), u"Uptime"_s), SystemInformation::uptimeDisplay(93'784));
    // Removes the telemetry so that the following steps see the performance reading alone. The
    // test does not settle which of the two would win.
    state.managedDevice.reset();
    state.readings.insert(P::performance, reading(P::performance, {fields(u"S"_s, {{u"CPU"_s, u"1"_s}})}));
    EXPECT_EQ(tile(tilesOf(state), u"Uptime"_s), u"Run Performance scan"_s);
    // Appends to the stored reading, so the block without an uptime stays in front and the lookup
    // has to pass it.
    state.readings[P::performance].blocks.append(fields(u"T"_s, {{u"System Uptime"_s, u"3d 4h"_s}}));
    EXPECT_EQ(tile(tilesOf(state), u"Uptime"_s), u"3d 4h"_s);
    // With both uptimes present, 1h from the dashboard wins over 3d 4h from Performance.
    state.readings[P::dashboard].blocks.append(fields(u"U"_s, {{u"Uptime"_s, u"1h"_s}}));
    EXPECT_EQ(tile(tilesOf(state), u"Uptime"_s), u"1h"_s);
}

TEST(DashboardSummaryTest, LookupHelpers)
{
    Summary::Readings readings;
    // A matching row of one cell ends the search in its block only.
    readings.insert(P::storage, reading(P::storage, {tableBlock(u"X"_s, {{u"/"_s}}),
                                                     tableBlock(u"Y"_s, {{u"/"_s, u"120 GB free"_s}})}));
    // The names are alternatives, and a table row matches by its first cell and answers with its
    // second.
    EXPECT_EQ(Summary::field(readings, P::storage, {u"/"_s, u"C:"_s}), u"120 GB free"_s);
    EXPECT_EQ(Summary::field(readings, P::network, {u"/"_s}), std::nullopt);

    readings.insert(P::storage, reading(P::storage, {tableBlock(u"Local Disks"_s, {{u"/a"_s, u"b"_s, u"c"_s, u"d"_s}})}));
    // At most three cells are joined, so the fourth, d, is dropped.
    EXPECT_EQ(Summary::firstRow(readings, P::storage, u"Local Disks"_s), u"/a · b · c"_s);
    readings.insert(P::storage, reading(P::storage, {tableBlock(u"Local Disks"_s, {{u"/a"_s}}),
                                                     tableBlock(u"Local Disks"_s, {{u"later"_s}})}));
    EXPECT_EQ(Summary::firstRow(readings, P::storage, u"Local Disks"_s), u"/a"_s);
    // Inserting again replaces the page's reading. Here the first block with the title has no
    // rows, and that ends the search: the x in the second block is not used, unlike in field().
    readings.insert(P::storage, reading(P::storage, {tableBlock(u"Local Disks"_s, {}), tableBlock(u"Local Disks"_s, {{u"x"_s}})}));
    EXPECT_EQ(Summary::firstRow(readings, P::storage, u"Local Disks"_s), std::nullopt);

    const QSet<QString> events{u"Event Log Summary"_s};
    EXPECT_EQ(Summary::count(readings, P::logs, events), std::nullopt);
    readings.insert(P::logs, reading(P::logs, {fields(u"Event Log Summary"_s, QList<DiagnosticField>(4))}));
    EXPECT_EQ(Summary::count(readings, P::logs, events), u"4 entries"_s);
    // Rows take precedence over fields and are not added to them: 12 rows and 4 fields give 12,
    // not 16.
    readings.insert(P::logs, reading(P::logs, {tableBlock(u"Event Log Summary"_s, QList<QStringList>(12), QList<DiagnosticField>(4))}));
    EXPECT_EQ(Summary::count(readings, P::logs, events), u"12 entries"_s);
    readings.insert(P::logs, reading(P::logs, {fields(u"Other"_s, QList<DiagnosticField>(4))}));
    // A reading without a block of that title differs from no reading at all, which gives no
    // value.
    EXPECT_EQ(Summary::count(readings, P::logs, events), u"See scan results"_s);
    readings.insert(P::logs, test::windowsReading(P::logs, test::windowsMembers(P::logs, 9), now));
    EXPECT_EQ(Summary::count(readings, P::logs, events), u"9 entries"_s);
}

TEST(DashboardSummaryTest, FreshnessNoticesAndFailures)
{
    WorkspaceState state;
    DiagnosticBlock findings = tableBlock(u"Findings"_s, {{u"a"_s, u"b"_s}});
    DiagnosticBlock emptyFindings = tableBlock(u"Findings"_s, {});
    DiagnosticBlock notice = fields(u"N"_s, {});
    // Setting an issue is what makes this block a notice; it has no rows or fields.
    notice.issue = u""_s;
    // At 901 seconds this reading is stale, while the one of 900 seconds below is still current.
    // The block with a findings row and the notice count, the findings block without rows does
    // not: 2 in total.
    state.readings.insert(P::storage, reading(P::storage, {findings, emptyFindings, notice}, 901));
    state.readings.insert(P::network, reading(P::network, {emptyFindings}, 900));
    state.readings.insert(P::logs, reading(P::logs, {}, 0));
    // The failure text takes the evidence column although this page also has a reading.
    state.failures.insert(P::logs, u"The log tool timed out."_s);
    const DiagnosticTable table =
        Summary::overviewTable(state, false, QList<P>{P::storage, P::network, P::logs}, now, locale);
    ASSERT_EQ(table.rows.size(), 3);
    EXPECT_EQ(table.rows[0][1], u"Stale"_s);
    EXPECT_EQ(table.rows[0][3], u"2 collection notices or findings"_s);
    EXPECT_EQ(table.rows[1][1], u"Current"_s);
    EXPECT_EQ(table.rows[1][3], u"Diagnostic results available"_s);
    EXPECT_EQ(table.rows[2][3], u"The log tool timed out."_s);
    EXPECT_EQ(tile(tilesOf(state), u"Current findings"_s), u"2 sections with findings or notices"_s);
}

// A profile filters tiles without reordering them. Device, Current findings and Last activity
// stay, although they belong to neither chosen page.
TEST(DashboardSummaryTest, ProfileKeepsItsPagesTiles)
{
    const WorkspaceState state;
    const QList<P> profile{P::storage, P::network};
    QStringList shown;
    for (const Summary::Tile& t : tilesOf(state, profile))
        shown.append(t.title);
    EXPECT_EQ(shown, (QStringList{u"Device"_s, u"Connectivity"_s, u"System drive"_s, u"Current findings"_s,
                                  u"Last activity"_s}));
    const DiagnosticTable table = Summary::overviewTable(state, true, profile, now, locale);
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[0][0], u"Storage"_s);
    EXPECT_EQ(table.rows[1][0], u"Network"_s);
}

TEST(DashboardSummaryTest, SystemDriveFromTheRecordedMacDisks)
{
    WorkspaceState state;
    state.readings.insert(P::storage, test::macReading(P::storage, now));
    const QString drive = tile(tilesOf(state), u"System drive"_s);
    // The value depends on the recording, so the test only rules out an empty tile and the two
    // prompts shown when no drive was found.
    EXPECT_FALSE(drive.isEmpty());
    EXPECT_NE(drive, u"Run Storage scan"_s);
    EXPECT_NE(drive, u"Pending scan"_s);
}
