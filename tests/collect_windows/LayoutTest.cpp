/*
 * Checks how a collected Windows diagnostic is laid out as titled blocks of fields and tables on
 * each page. The helpers build small CLIXML fragments, and blocksOf() wraps, compresses and sends
 * them through the same entry point as a real payload, so decompression and parsing run in these
 * tests too. Expected blocks are compared by exact title, order and text, which makes a changed
 * label or a moved block fail here. The tests share no state, and each builds its own document.
 */
#include "collect/mac/SystemInformation.h"
#include "collect/windows/WindowsDiagnosticPayload.h"

#include "Gzip.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;

namespace {

QList<DiagnosticBlock> blocksOf(const QByteArray& members, DiagnosticPage page)
{
    // The members become properties of the document's first object, which is the one the layout
    // reads.
    return WindowsDiagnosticPayload::blocks(test::gzip(test::clixml(members)), page);
}

QStringList titles(const QList<DiagnosticBlock>& blocks)
{
    QStringList result;
    for (const DiagnosticBlock& block : blocks)
        result.append(block.title);
    return result;
}

DiagnosticBlock block(const QList<DiagnosticBlock>& blocks, const QString& title)
{
    // ADD_FAILURE() is used because the fatal ASSERT macros can't be used in a function that
    // returns a value. The test goes on with an empty block, so callers that need a table should
    // assert it first.
    const DiagnosticBlock* found = findBlock(blocks, title);
    if (!found) {
        ADD_FAILURE() << "no block " << title.toStdString();
        return {};
    }
    return *found;
}

QList<DiagnosticField> fields(std::initializer_list<std::pair<const char*, QString>> pairs)
{
    QList<DiagnosticField> result;
    for (const auto& [label, value] : pairs)
        result.append(DiagnosticField{QString::fromUtf8(label), value});
    return result;
}

// An object holding string properties.
QByteArray object(std::initializer_list<std::pair<const char*, const char*>> properties, const char* label = nullptr)
{
    // Names and values go in without escaping, so a value with & or < must already be written as
    // XML. Without a label the object has no N attribute, which is the form of a list item.
    QByteArray out = label ? "<Obj N=\"" + QByteArray(label) + "\"><MS>" : QByteArray("<Obj><MS>");
    for (const auto& [name, value] : properties)
        out += "<S N=\"" + QByteArray(name) + "\">" + QByteArray(value) + "</S>";
    return out + "</MS></Obj>";
}

QByteArray list(const char* label, const QByteArray& items)
{
    return "<Obj N=\"" + QByteArray(label) + "\"><LST>" + items + "</LST></Obj>";
}

} // namespace

// Member names match without regard to case, while the labels shown are the layout's own: "domain"
// appears as "Domain" and "COLLECTIONSTATUS" as "CollectionStatus". The notes follow a fixed
// order, so the status comes before Note although the document has it last. Blank members such as
// WinHttpProxy and Empty appear nowhere, not even in the additional data.
TEST(WindowsLayoutTest, DashboardLeadsWithTheDeviceAndShowsTheRestAsAdditionalData)
{
    const QList<DiagnosticBlock> blocks = blocksOf(
        R"(<S N="ComputerName">PC-01</S><TS N="Uptime">P1DT2H3M4S</TS><S N="UptimeDisplay">ignored</S>)"
        R"(<S N="domain">corp.example</S><S N="Note">Collected as SYSTEM</S><S N="WinHttpProxy"></S>)"
        R"(<S N="Extra">kept</S><S N="Empty"> </S><S N="COLLECTIONSTATUS">ok</S>)",
        DiagnosticPage::dashboard);
    EXPECT_EQ(titles(blocks), (QStringList{u"Device"_s, u"Collection Notes"_s, u"Additional Windows Collector Data"_s}));
    // P1DT2H3M4S is 86,400 + 7,200 + 180 + 4 = 93,784 seconds. Since it parses as a duration,
    // UptimeDisplay is not used, and it does not turn up as additional data either.
    EXPECT_EQ(blocks[0].fields, fields({{"Device", u"PC-01"_s},
                                        {"Uptime", SystemInformation::uptimeDisplay(93'784)},
                                        {"Domain", u"corp.example"_s}}));
    EXPECT_EQ(blocks[1].fields, fields({{"CollectionStatus", u"ok"_s}, {"Note", u"Collected as SYSTEM"_s}}));
    EXPECT_EQ(blocks[2].fields, fields({{"Extra", u"kept"_s}}));
    for (const DiagnosticBlock& b : blocks) {
        EXPECT_FALSE(b.table);
        EXPECT_FALSE(b.issue);
        EXPECT_FALSE(b.detail);
    }
}

// A duration that parses wins, then UptimeDisplay, then the raw text of Uptime. UptimeDisplay
// counts as soon as it is present: when it is empty the field is left out, and "3 days" is not
// brought back.
TEST(WindowsLayoutTest, UptimeFieldFallsBackInOrder)
{
    struct Row {
        const char* members;
        std::optional<QString> uptime;
    };
    const Row rows[] = {
        {R"(<S N="Uptime">PT90S</S>)", SystemInformation::uptimeDisplay(90)},
        {R"(<S N="Uptime">P2D</S>)", SystemInformation::uptimeDisplay(172'800)},
        {R"(<S N="Uptime">PT1.5S</S>)", SystemInformation::uptimeDisplay(1.5)},
        {R"(<S N="Uptime">3 days</S><S N="UptimeDisplay">3d 1h</S>)", u"3d 1h"_s},
        {R"(<S N="Uptime">3 days</S>)", u"3 days"_s},
        {R"(<S N="Uptime">3 days</S><S N="UptimeDisplay"></S>)", std::nullopt},
        {R"(<S N="Uptime"></S>)", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.members);
        // The computer name is there so that the Device block exists in each row, even when no
        // uptime field is expected.
        const QList<DiagnosticBlock> blocks = blocksOf(QByteArray("<S N=\"ComputerName\">PC</S>") + row.members,
                                                       DiagnosticPage::dashboard);
        QList<DiagnosticField> expected = fields({{"Device", u"PC"_s}});
        if (row.uptime)
            expected.append(DiagnosticField{u"Uptime"_s, *row.uptime});
        EXPECT_EQ(blocks.first().fields, expected);
    }
}

TEST(WindowsLayoutTest, DashboardWithoutDeviceFieldsShowsCollectedValuesOnly)
{
    QByteArray members = R"(<S N="First">one</S><Nil N="Gone" /><S N="Second">two</S>)";
    // This makes 33 members in all. The first 24 are First, Gone, Second and M0 to M20, which is
    // why M20 is the last one shown. The limit counts members read, so the Nil one uses up a
    // place.
    for (int i = 0; i < 30; ++i)
        members += "<S N=\"M" + QByteArray::number(i) + "\">v</S>";
    const QList<DiagnosticBlock> blocks = blocksOf(members, DiagnosticPage::dashboard);
    ASSERT_EQ(titles(blocks), QStringList{u"Collected Values"_s});
    ASSERT_EQ(blocks[0].fields.size(), 23); // 24 members read, the Nil one shows nothing
    EXPECT_EQ(blocks[0].fields[0], (DiagnosticField{u"First"_s, u"one"_s}));
    EXPECT_EQ(blocks[0].fields[1], (DiagnosticField{u"Second"_s, u"two"_s}));
    EXPECT_EQ(blocks[0].fields.last(), (DiagnosticField{u"M20"_s, u"v"_s}));
    EXPECT_FALSE(blocks[0].issue);

    // With nothing to show, the block is still there and carries an issue in place of fields.
    const QList<DiagnosticBlock> empty = blocksOf(R"(<Nil N="Gone" />)", DiagnosticPage::dashboard);
    ASSERT_EQ(titles(empty), QStringList{u"Collected Values"_s});
    EXPECT_TRUE(empty[0].fields.isEmpty());
    EXPECT_EQ(empty[0].issue, u"The collector returned no diagnostic values."_s);
}

// The readouts have eleven fixed places. A tile is matched to its place by Label or Key, ignoring
// case, and a tile that matches none is added at the end, so "Elsewhere" comes first in the
// document but last in the table.
TEST(WindowsLayoutTest, StorageReadoutsKeepTheirFixedOrder)
{
    const QList<DiagnosticBlock> blocks = blocksOf(
        list("SummaryTiles", object({{"Label", "Elsewhere"}, {"Value", "1 GB"}, {"Scope", "Machine"}})
                                 + object({{"Key", "downloads"}, {"Value", "2 GB"}, {"Scope", "User"}})
                                 + object({{"Label", "User Temp"}, {"Value", "3 GB"}}))
            + list("LocalDisks", object({{"DeviceID", "C:"}, {"TotalGB", "100"}, {"TotalDisplay", "100 GB"}})),
        DiagnosticPage::storage);
    EXPECT_EQ(titles(blocks).mid(0, 6),
              (QStringList{u"Quick Storage Readouts"_s, u"Local Disks"_s, u"Network Storage"_s, u"Cloud Storage Cache"_s,
                           u"Known Storage Consumers"_s, u"Custom Storage Profile Results"_s}));
    const DiagnosticBlock& readouts = blocks[0];
    EXPECT_FALSE(readouts.issue);
    ASSERT_TRUE(readouts.table);
    EXPECT_EQ(readouts.table->columns, (QStringList{u"Location"_s, u"Size"_s, u"Scope"_s}));
    const QStringList locations{u"User Profile"_s, u"All User Profiles"_s, u"User Temp"_s, u"Outlook OST"_s,
                                u"Downloads"_s, u"Teams Cache"_s, u"SCCM Cache"_s, u"Windows Temp"_s,
                                u"OneDrive Cache"_s, u"SharePoint Cache"_s, u"iCloud Drive"_s};
    ASSERT_EQ(readouts.table->rows.size(), 12);
    for (qsizetype i = 0; i < locations.size(); ++i) {
        // A matched tile keeps its own spelling, as "downloads" does, and a Scope it lacks becomes
        // a dash. A place without a tile has "Not collected" and an empty scope instead, so the
        // two cases can be told apart.
        if (i == 2)
            EXPECT_EQ(readouts.table->rows[i], (QStringList{u"User Temp"_s, u"3 GB"_s, u"—"_s}));
        else if (i == 4)
            EXPECT_EQ(readouts.table->rows[i], (QStringList{u"downloads"_s, u"2 GB"_s, u"User"_s}));
        else
            EXPECT_EQ(readouts.table->rows[i], (QStringList{locations[i], u"Not collected"_s, QString()}));
    }
    EXPECT_EQ(readouts.table->rows[11], (QStringList{u"Elsewhere"_s, u"1 GB"_s, u"Machine"_s}));

    // TotalDisplay is preferred to the bare TotalGB number, so the cell reads "100 GB" and not
    // "100". Columns the item lacks are dashes.
    EXPECT_EQ(blocks[1].table->rows,
              (QList<QStringList>{{u"C:"_s, u"—"_s, u"100 GB"_s, u"—"_s, u"—"_s, u"—"_s}}));
    EXPECT_EQ(blocks[2].issue, u"The collector did not return this grid."_s);

    // No readouts at all: eleven rows of "Not collected" and no issue.
    const QList<DiagnosticBlock> bare = blocksOf(R"(<S N="Other">x</S>)", DiagnosticPage::storage);
    // Unlike the other grids, this one reports missing data in its rows, so it has no issue even
    // when no tile was returned.
    EXPECT_FALSE(bare[0].issue);
    ASSERT_EQ(bare[0].table->rows.size(), 11);
    EXPECT_EQ(bare[0].table->rows[10], (QStringList{u"iCloud Drive"_s, u"Not collected"_s, QString()}));
}

// Two kinds of fallback are checked. A grid has several member names it may come from, and the
// first one present and not Nil supplies all the rows; the lists are not merged. Each column in
// turn has several property names, and the first that renders to some text fills the cell.
TEST(WindowsLayoutTest, GridPathsAndColumnAlternatives)
{
    // DeviceName is present but empty, so the Device cell has to move on to Name.
    const QByteArray driverItem = object({{"Name", "Fallback name"}, {"DeviceName", ""}, {"DriverVersion", "2.0"}});
    struct Row {
        const char* what;
        QByteArray members;
        QList<QStringList> rows;
    };
    const QString dash = u"—"_s;
    const Row rows[] = {
        {"the first path wins", list("Drivers", object({{"Device", "Primary"}})) + list("SignedDrivers", object({{"Device", "Signed"}})),
         {{u"Primary"_s, dash, dash, dash, dash}}},
        {"a later path when earlier ones are missing", list("SignedDrivers", object({{"Device", "Signed"}})),
         {{u"Signed"_s, dash, dash, dash, dash}}},
        {"a Nil path is passed over", R"(<Nil N="Drivers" />)" + list("InstalledDrivers", object({{"Device", "Installed"}})),
         {{u"Installed"_s, dash, dash, dash, dash}}},
        {"alternatives are tried until one renders", list("Drivers", driverItem),
         {{u"Fallback name"_s, u"2.0"_s, dash, dash, dash}}},
        {"a single object is one row", object({{"Device", "Only"}, {"Inf", "only.inf"}}, "Drivers"),
         {{u"Only"_s, dash, dash, dash, u"only.inf"_s}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const DiagnosticBlock drivers = block(blocksOf(row.members, DiagnosticPage::hardware), u"Installed Drivers"_s);
        ASSERT_TRUE(drivers.table);
        EXPECT_EQ(drivers.table->columns,
                  (QStringList{u"Device"_s, u"Driver Version"_s, u"Driver Date"_s, u"Manufacturer"_s, u"INF"_s}));
        EXPECT_EQ(drivers.table->rows, row.rows);
        EXPECT_FALSE(drivers.issue);
    }
}

// An issue explains why a grid is short or bare. An empty list has none, because the collector did
// answer, whereas a missing member and a Nil one are both reported as not returned. Rows made only
// of dashes are dropped, and the message about missing fields appears when that leaves no row from
// a list that had items.
TEST(WindowsLayoutTest, GridIssues)
{
    QByteArray many;
    // One item more than the 600 row limit, the smallest list that brings up the notice.
    for (int i = 0; i < 601; ++i)
        many += object({{"Application", "App"}, {"Version", "1"}});
    struct Row {
        const char* what;
        QByteArray members;
        qsizetype rows;
        std::optional<QString> issue;
    };
    const Row rows[] = {
        {"601 items", list("Applications", many), 600, u"Showing the first 600 rows."_s},
        {"an empty list", R"(<Obj N="Applications"><LST /></Obj>)", 0, std::nullopt},
        {"items without any column", list("Applications", object({{"Unrelated", "x"}}) + object({{"Other", "y"}})), 0,
         u"The returned rows did not include these fields."_s},
        {"a row of dashes is dropped", list("Applications", object({{"Unrelated", "x"}}) + object({{"Version", "2"}})), 1,
         std::nullopt},
        {"no such member", R"(<S N="Something">x</S>)", 0, u"The collector did not return this grid."_s},
        {"a Nil member", R"(<Nil N="Applications" />)", 0, u"The collector did not return this grid."_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const DiagnosticBlock apps = block(blocksOf(row.members, DiagnosticPage::software), u"Installed Applications"_s);
        // The table and its ten columns are there in each of these cases, also when there is an
        // issue and no row.
        ASSERT_TRUE(apps.table);
        EXPECT_EQ(apps.table->columns.size(), 10);
        EXPECT_EQ(apps.table->rows.size(), row.rows);
        EXPECT_EQ(apps.issue, row.issue);
        EXPECT_TRUE(apps.fields.isEmpty());
    }
}

// Members that no grid claims are collected in a last block limited to 80 fields. Of Unknown0 to
// Unknown89 the last one kept is therefore Unknown79. The three grids of the page still come
// first, each with its issue.
TEST(WindowsLayoutTest, UnknownMembersOnAPageWithGrids)
{
    QByteArray members;
    for (int i = 0; i < 90; ++i)
        members += "<S N=\"Unknown" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</S>";
    const QList<DiagnosticBlock> blocks = blocksOf(members, DiagnosticPage::network);
    EXPECT_EQ(titles(blocks), (QStringList{u"Adapters / IP Configuration"_s, u"Routes"_s, u"TCP Connections / Listeners"_s,
                                           u"Additional Windows Collector Data"_s}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(blocks[i].issue, u"The collector did not return this grid."_s);
    ASSERT_EQ(blocks[3].fields.size(), 80);
    EXPECT_EQ(blocks[3].fields.last(), (DiagnosticField{u"Unknown79"_s, u"79"_s}));
}

// The Power Plans grid is filled through the path Power.Plans, yet Power is still listed as
// additional data, since a dotted path does not mark its top member as shown. That way ActivePlan,
// which no grid has, is not lost. "summary" is matched by an undotted path and so is not repeated.
TEST(WindowsLayoutTest, OnlyUndottedGridPathsCountAsShown)
{
    const QList<DiagnosticBlock> blocks = blocksOf(
        R"(<Obj N="Power"><MS><S N="ActivePlan">Balanced</S>)" + list("Plans", object({{"Name", "Balanced"}, {"Active", "True"}}))
            + R"(</MS></Obj>)"
            + list("summary", object({{"Property", "CPU Load"}, {"Value", "5 %"}})),
        DiagnosticPage::performance);
    EXPECT_EQ(block(blocks, u"Power Plans"_s).table->rows, (QList<QStringList>{{u"Balanced"_s, u"True"_s, u"—"_s}}));
    EXPECT_EQ(block(blocks, u"Performance Summary"_s).table->rows, (QList<QStringList>{{u"CPU Load"_s, u"5 %"_s}}));
    const DiagnosticBlock additional = block(blocks, u"Additional Windows Collector Data"_s);
    ASSERT_EQ(additional.fields.size(), 1);
    EXPECT_EQ(additional.fields[0].label, u"Power"_s);
    // Plans adds nothing to this text: its item lies two levels below Power and has no text of its
    // own.
    EXPECT_EQ(additional.fields[0].value, u"ActivePlan: Balanced"_s);
}

// The page uses up all of its members, so no block of additional data follows.
TEST(WindowsLayoutTest, ProfileSummaryNotesAndFindings)
{
    const QList<DiagnosticBlock> blocks = blocksOf(
        R"(<I32 N="TotalProfiles">4</I32><S N="EligibleSize"></S><S N="UserNote">Two profiles are stale.</S>)"
            + list("Findings", object({{"Severity", "Warning"}, {"Finding", "Stale profiles"}}))
            + list("Profiles", object({{"User", "alice"}, {"SID", "S-1-5-21"}})),
        DiagnosticPage::profiles);
    EXPECT_EQ(titles(blocks), (QStringList{u"Profile Summary"_s, u"Local User Profiles"_s, u"Collection Notes"_s,
                                           u"Findings"_s}));
    // An empty EligibleSize keeps its field here with an empty value, unlike the dashboard's
    // Device block, which leaves blank members out.
    EXPECT_EQ(blocks[0].fields, fields({{"Profiles", u"4"_s}, {"Eligible Profile Size", QString()}}));
    EXPECT_EQ(blocks[1].table->rows.size(), 1);
    EXPECT_EQ(blocks[2].fields, fields({{"UserNote", u"Two profiles are stale."_s}}));
    ASSERT_TRUE(blocks[3].table);
    EXPECT_EQ(blocks[3].table->columns, (QStringList{u"Severity"_s, u"Category"_s, u"Finding"_s, u"Evidence"_s}));
    EXPECT_EQ(blocks[3].table->rows, (QList<QStringList>{{u"Warning"_s, u"—"_s, u"Stale profiles"_s, u"—"_s}}));
}
