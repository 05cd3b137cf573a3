/*
 * Checks how the device list is filtered, laid out in columns and described in the side panel, and
 * which work reasons are accepted. Nearly all of it runs on the five devices of one JSON fixture,
 * decoded afresh for each use, so a test may change its copy freely. Most tests walk a table of
 * cases and name the failing row with SCOPED_TRACE. Formatted texts are made with a fixed English
 * locale, not the machine's.
 */
#include "fleet/model/DeviceColumns.h"
#include "fleet/model/DevicePanel.h"
#include "fleet/model/DeviceWork.h"
#include "fleet/model/FleetFilter.h"
#include "platform/Formatters.h"
#include "service/Json.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

// Tests address these devices by position: 0 ACCOUNTS-02, 1 kiosk-lobby, 2 OLD-SERVER, 3
// Reception-Mac, 4 warehouse-scanner. Reordering or extending the fixture changes what those
// indexes mean.
QList<FleetDevice> fixtureDevices()
{
    return json::decodeBytes<QList<FleetDevice>>(test::fixture(QStringLiteral("fleet/devices.json")));
}

QStringList names(const QList<FleetDevice>& devices)
{
    QStringList out;
    for (const FleetDevice& d : devices)
        out.append(d.name);
    return out;
}

// The result keeps the order of visibleDevices(), so comparing it with a list checks the order as
// well as the selection.
QStringList visibleNames(const DeviceFilters& filters)
{
    return names(visibleDevices(fixtureDevices(), filters));
}

TEST(FleetFilterTest, QuickFilters)
{
    const struct {
        FleetFilter filter;
        QString label;
        QStringList kept;
    } cases[] = {
        {FleetFilter::all, "All devices",
         {"ACCOUNTS-02", "kiosk-lobby", "OLD-SERVER", "Reception-Mac", "warehouse-scanner"}},
        {FleetFilter::attention, "Needs attention", {"ACCOUNTS-02", "OLD-SERVER"}},
        // A revoked device is never offline.
        {FleetFilter::offline, "Offline devices", {"kiosk-lobby", "warehouse-scanner"}},
        {FleetFilter::unassigned, "Unassigned devices", {"kiosk-lobby"}},
        // "None" is no pending action; a downloading update is.
        {FleetFilter::pending, "Pending actions", {"Reception-Mac", "warehouse-scanner"}},
        {FleetFilter::maintenance, "Maintenance", {"kiosk-lobby"}},
        {FleetFilter::updates, "Agent updates available", {"ACCOUNTS-02", "Reception-Mac", "warehouse-scanner"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(label(c.filter), c.label);
        // Fresh filters for each case leave state, client and search at their defaults, so only
        // the quick filter decides.
        DeviceFilters filters;
        filters.filter = c.filter;
        EXPECT_EQ(visibleNames(filters), c.kept);
    }
    EXPECT_EQ(label(FleetTab::devices), "Managed Devices");
    EXPECT_EQ(label(FleetTab::deployment), "Deployment & Clients");
}

// Combines the three other filters. State and client names must match exactly, so "online" finds
// nothing and "Harbour Dental" leaves out OLD-SERVER, whose client is "harbour dental". The search
// is trimmed and ignores case, so "HARBOUR" finds both. It does not look at the agent version:
// "2.14" finds nothing although ACCOUNTS-02 runs 2.14.0.
TEST(FleetFilterTest, StateClientAndSearch)
{
    const struct {
        QString state;
        QString client;
        QString search;
        QStringList kept;
    } cases[] = {
        {"Online", "", "", {"ACCOUNTS-02", "Reception-Mac"}},
        {"Offline", "", "", {"kiosk-lobby", "warehouse-scanner"}},
        {"Revoked", "", "", {"OLD-SERVER"}},
        // Attention is health, whatever the connection.
        {"Attention", "", "", {"ACCOUNTS-02", "OLD-SERVER"}},
        {"online", "", "", {}},
        // Client names compare exactly.
        {"All states", "Harbour Dental", "", {"Reception-Mac"}},
        {"All states", "Gone Client", "", {}},
        {"All states", "", " \n\t ", {"ACCOUNTS-02", "kiosk-lobby", "OLD-SERVER", "Reception-Mac", "warehouse-scanner"}},
        // Capitals find mixed-case client names, lower-case host names and users.
        {"All states", "", "HARBOUR", {"OLD-SERVER", "Reception-Mac"}},
        {"All states", "", "  NORTHWIND.LAN ", {"ACCOUNTS-02"}},
        {"All states", "", "FRONT DESK", {"Reception-Mac"}},
        {"All states", "", "KIOSK-lobby", {"kiosk-lobby"}},
        // Never platform, agent version or health.
        {"All states", "", "darwin", {}},
        {"All states", "", "2.14", {}},
        {"All states", "", "Healthy", {}},
        {"Online", "Northwind Freight", "accounts", {"ACCOUNTS-02"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.state + "|" + c.client + "|" + c.search).toStdString());
        DeviceFilters filters;
        filters.connectionState = c.state;
        filters.clientFilter = c.client;
        filters.search = c.search;
        EXPECT_EQ(visibleNames(filters), c.kept);
    }
    EXPECT_EQ(DeviceFilters::stateTexts(), QStringList({"All states", "Online", "Offline", "Attention", "Revoked"}));
}

TEST(FleetFilterTest, ClientNamesHeadlineAndBatch)
{
    QList<FleetDevice> devices = fixtureDevices();
    // These two names sort differently by code point and by UTF-16 unit. The emoji U+1F600 is
    // stored as D83D DE00, and D83D is below FF21, so a plain QString comparison would put it
    // before the wide letter. By code point FF21 comes first. Capitals likewise come before
    // "harbour dental".
    devices[4].clientName = QString::fromUcs4(U"\U0001F600 Smile");
    devices[1].clientName = QString::fromUtf16(u"\uFF21 Wide"); // above the surrogates in UTF-16 order
    // Code-point order, not UTF-16 order and not the locale's.
    EXPECT_EQ(clientNames(devices), QStringList({"Harbour Dental", "Northwind Freight", "harbour dental",
                                                 QString::fromUtf16(u"\uFF21 Wide"),
                                                 QString::fromUcs4(U"\U0001F600 Smile")}));
    // The three online devices include OLD-SERVER, which is revoked but still connected; the
    // "Online" state filter shows only the other two. ACCOUNTS-02 and OLD-SERVER are the two that
    // need attention.
    EXPECT_EQ(fleetHeadline(devices), "5 devices · 3 online · 2 need attention");
    EXPECT_EQ(fleetHeadline({}), "0 devices · 0 online · 0 need attention");
    // Online, not revoked, outdated, supported and not pending.
    EXPECT_EQ(names(batchUpdateCandidates(devices)), QStringList({"ACCOUNTS-02"}));
    EXPECT_TRUE(batchUpdateCandidates({}).isEmpty());
}

TEST(DeviceColumnsTest, TitlesAndWidths)
{
    QStringList titles;
    for (const DeviceColumnInfo& info : deviceColumns()) {
        titles.append(info.title);
        EXPECT_LE(info.minimumWidth, info.idealWidth);
    }
    EXPECT_EQ(titles, QStringList({"Device", "Status", "Agent Version", "Last Seen (Local)", "Client", "Platform",
                                   "Device User", "Health", "Alerts", "Pending Action", "Free / Total Memory",
                                   "Support"}));
    // Columns are addressed by position here: 2 is "Agent Version" and 10 is "Free / Total
    // Memory", as in the titles above.
    EXPECT_EQ(deviceColumns()[2].minimumWidth, 186);
    EXPECT_EQ(deviceColumns()[10].idealWidth, 142);
}

// Compares the text of each cell for each fixture device, then the version badges and help texts.
// A row of the table lists its texts in the order of deviceColumns(), so a new or moved column
// needs the same change in all five rows.
TEST(DeviceColumnsTest, TextsOfEveryFixtureDevice)
{
    // ACCOUNTS-02 reports the largest 64-bit value as its free memory, to try the formatter at its
    // limit. The text comes from the formatter itself, so the table does not spell it out.
    const QString largest = format::byteCount(std::numeric_limits<qint64>::max(), format::ByteCountStyle::memory,
                                              english);
    const QStringList expected[] = {
        {"ACCOUNTS-02", "Online", "2.14.0", "", "Northwind Freight", "Windows", "NORTHWIND\\jpatel", "Attention",
         "12,345", "None", largest + " / 32 GB", "Pre-authorised"},
        {"kiosk-lobby", "Offline", "2.15.1", "Never", "Unassigned", "macOS", "lobby", "Healthy", "—", "None", "—",
         "Attended"},
        {"OLD-SERVER", "Revoked", "1.9.3", "Never", "harbour dental", "Windows", "—", "Attention", "—", "—", "—", "—"},
        {"Reception-Mac", "Online", "2.13.2", "", "Harbour Dental", "macOS", "Front Desk", "Healthy", "0",
         "Agent update", "2 GB / 8 GB", "Attended"},
        {"warehouse-scanner", "Offline", "2.15.0", "Never", "Zeta Logistics", "linux", "—", "—", "—",
         "Restart required", "—", "—"},
    };
    const QList<FleetDevice> devices = fixtureDevices();
    // The table has five rows; stopping here keeps the loop from reading past its end if the
    // fixture grows.
    ASSERT_EQ(devices.size(), 5);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(devices[i].name.toStdString());
        for (int c = 0; c < deviceColumnCount; ++c) {
            const DeviceColumn column = deviceColumns()[c].column;
            const QString text = cellText(devices[i], column, english);
            // An empty text in the last-seen column marks a time that the device formats itself,
            // in local time. "Never" is still compared literally, and an empty text in another
            // column would mean an empty cell.
            if (column == DeviceColumn::lastSeen && expected[i][c].isEmpty())
                EXPECT_EQ(text, devices[i].lastSeenDisplay(english));
            else
                EXPECT_EQ(text, expected[i][c]) << "column " << c;
        }
    }
    // The table takes its memory text from the same formatter, so it would still match if the
    // maximum were shown as zero. This check rules that out.
    EXPECT_NE(largest, format::byteCount(0, format::ByteCountStyle::memory, english));

    // Badges and help texts.
    const auto badge = [&](int i) { return agentVersionBadge(devices[i]); };
    // The badge is optional, so its presence is asserted before it is read.
    ASSERT_TRUE(badge(0));
    EXPECT_EQ(badge(0)->text, "Updated agent available");
    EXPECT_EQ(badge(0)->tone, AgentVersionBadge::Tone::orange);
    EXPECT_FALSE(badge(1)); // up to date
    EXPECT_FALSE(badge(2)); // revoked
    ASSERT_TRUE(badge(3));
    EXPECT_EQ(badge(3)->text, "Update requested");
    EXPECT_EQ(badge(3)->tone, AgentVersionBadge::Tone::secondary);
    EXPECT_EQ(cellHelp(devices[0], DeviceColumn::agentVersion), "Published agent version 2.15.1");
    EXPECT_EQ(cellHelp(devices[4], DeviceColumn::agentVersion), "Published agent version 2.15.0");
    EXPECT_EQ(cellHelp(devices[1], DeviceColumn::lastSeen, english), "Never");
    EXPECT_FALSE(cellHelp(devices[0], DeviceColumn::device));
}

// An operator whose permissions are the point of the test; the name, organisation and role are
// only filled in.
Operator account(QStringList permissions, QString role = QStringLiteral("technician"))
{
    return Operator{QStringLiteral("Sam"), QStringLiteral("Harbour IT"), std::move(role), std::move(permissions)};
}

// An Action pairs "shown" with "enabled", in that order. Permissions decide whether diagnostics,
// support and update are shown, and the device's state decides whether they are enabled, so
// {false, true} is a hidden button that the device itself would allow. The probe button needs no
// permission.
TEST(DevicePanelTest, ActionMatrix)
{
    const QList<FleetDevice> devices = fixtureDevices();
    const Operator all = account({"diagnostics", "support", "manage"});
    using A = DevicePanel::Action;
    // Permission names match exactly: the operator with "Manage" gets no update button, while
    // "support" in the same list does show the support button.
    const struct {
        qsizetype device;
        Operator who;
        A probe, diagnostics, support, update;
    } cases[] = {
        // Online, supported update available.
        {0, all, {true, true}, {true, true}, {true, true}, {true, true}},
        // Offline: only the probe target.
        {1, all, {true, true}, {true, false}, {true, false}, {true, false}},
        // Revoked but online: everything shown is disabled; unsupported update hides its button.
        {2, all, {true, false}, {true, false}, {true, false}, {false, false}},
        // Pending update: shown, not enabled.
        {3, all, {true, true}, {true, true}, {true, true}, {true, false}},
        // No permissions at all.
        {0, account({}), {true, true}, {false, true}, {false, true}, {false, true}},
        {0, account({"Manage", "support"}), {true, true}, {false, true}, {true, true}, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(devices[c.device].name.toStdString() + " " + c.who.permissions.join(',').toStdString());
        const DevicePanel p = DevicePanel::make(devices[c.device], c.who, english);
        EXPECT_EQ(p.useAsProbeTarget, c.probe);
        EXPECT_EQ(p.runDiagnostics, c.diagnostics);
        EXPECT_EQ(p.requestSupport, c.support);
        EXPECT_EQ(p.requestAgentUpdate, c.update);
    }
    // Online without attended support: diagnostics yes, support no.
    FleetDevice bare = devices[0];
    // Without capabilities the device no longer advertises attended support, although it is online
    // and the operator has the permission.
    bare.capabilities.reset();
    const DevicePanel p = DevicePanel::make(bare, all, english);
    EXPECT_EQ(p.runDiagnostics, (A{true, true}));
    EXPECT_EQ(p.requestSupport, (A{true, false}));
}

// Follows one operator with "manage" through devices in different states and checks which optional
// parts of the panel are present. A part that does not apply is left empty, so presence is
// asserted before the values that matter are read.
TEST(DevicePanelTest, StateDetailsUpdateAndTelemetry)
{
    const QList<FleetDevice> devices = fixtureDevices();
    const Operator who = account({"manage"});

    const DevicePanel first = DevicePanel::make(devices[0], who, english);
    EXPECT_EQ(first.line, "Northwind Freight · Windows · Agent 2.14.0");
    EXPECT_EQ(first.state, "Online");
    EXPECT_TRUE(first.online);
    EXPECT_EQ(first.details, (QList<DevicePanel::Row>{{"User", "NORTHWIND\\jpatel"},
                                                      {"Health", "Attention"},
                                                      {"Alerts", "12,345"},
                                                      {"Pending", "None"},
                                                      {"Last seen", devices[0].lastSeenDisplay(english)}}));
    ASSERT_TRUE(first.agentUpdate);
    EXPECT_EQ(first.agentUpdate->value, "Available release 2.15.1");
    ASSERT_TRUE(first.updateNotice);
    EXPECT_EQ(first.updateNotice->text, "Updated agent available · 2.15.1");
    // A caption appears only where the agent does not support update requests, as in the last
    // cases below.
    EXPECT_FALSE(first.updateNotice->caption);
    ASSERT_TRUE(first.telemetry);
    EXPECT_EQ(*first.telemetry,
              (QList<DevicePanel::Row>{
                  {"Uptime at last contact", "1h 2m 5s"},
                  {"CPU", "7.3%"},
                  {"Memory free", format::byteCount(std::numeric_limits<qint64>::max(),
                                                    format::ByteCountStyle::memory, english)},
                  {"Disk C:", "59.62 GB free of 238.47 GB"}}));
    EXPECT_FALSE(first.lastSummary);

    // Revoked and online: "Revoked" with the online symbol; no notice for a revoked device.
    const DevicePanel revoked = DevicePanel::make(devices[2], who, english);
    // The state text and the online flag are independent here: revocation wins the text but the
    // flag still reports the connection.
    EXPECT_EQ(revoked.state, "Revoked");
    EXPECT_TRUE(revoked.online);
    EXPECT_FALSE(revoked.updateNotice);
    EXPECT_FALSE(revoked.telemetry);

    // Pending: "Agent update" and the state's words, no notice.
    const DevicePanel pending = DevicePanel::make(devices[3], who, english);
    // Row 3 is "Pending", by the order of the detail rows checked for the first device.
    EXPECT_EQ(pending.details[3].value, "Agent update");
    EXPECT_EQ(pending.agentUpdate->value, "Downloading");
    EXPECT_FALSE(pending.updateNotice);
    // No CPU row, no disks.
    EXPECT_EQ(pending.telemetry->size(), 2);

    // No latest version: no update rows whatever the state.
    EXPECT_FALSE(DevicePanel::make(devices[4], who, english).agentUpdate);

    // Unsupported and outdated: the platform's caption.
    for (const auto& [platform, caption] :
         {std::pair{QStringLiteral("darwin"),
                    QStringLiteral("Install the current signed package on this Mac once to enable update requests.")},
          std::pair{QStringLiteral("win32"),
                    QStringLiteral(
                        "This version requires the signed Windows installer or the agent’s automatic update.")}}) {
        FleetDevice d = devices[2];
        // A revoked device gets no notice at all, so this has to be cleared before the caption can
        // be seen.
        d.revoked = false;
        d.platform = platform;
        const DevicePanel p = DevicePanel::make(d, who, english);
        ASSERT_TRUE(p.updateNotice);
        EXPECT_EQ(p.updateNotice->caption, caption);
        // The operator does have "manage", so the button is hidden because the agent does not
        // support the request.
        EXPECT_FALSE(p.requestAgentUpdate.shown);
    }
    // The rest of a word is lowered as well as its first letter raised, so "USER" becomes "User".
    EXPECT_EQ(capitalisedWords(QStringLiteral("waiting for USER")), "Waiting For User");
}

// A reason is valid from 5 to 256 UTF-16 units after trimming. The cases sit on both sides of each
// bound: "  abcd \n" has eight units but only four once trimmed, and is refused.
TEST(WorkReasonTest, BoundsInUtf16Units)
{
    // One visible character that takes two units, which shows that units are counted and not
    // characters. After 254 letters it gives 256 and passes; after 255 it gives 257 and fails,
    // although that is only 256 characters.
    const QString astral = QString::fromUcs4(U"\U0001F600");
    ASSERT_EQ(astral.size(), 2);
    const struct {
        QString reason;
        bool valid;
    } cases[] = {
        {"abcd", false},
        {"abcde", true},
        {"  abcd \n", false},
        {" \n\t ", false},
        {"abc" + astral, true}, // 3 + 2 units
        {"ab" + astral, false},
        {QString(256, 'x'), true},
        {QString(257, 'x'), false},
        {QString(254, 'x') + astral, true},
        {QString(255, 'x') + astral, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkReason::isValid(c.reason), c.valid) << c.reason.size();
    EXPECT_EQ(WorkReason::trimmed(" ticket 42\n"), "ticket 42");
}

} // namespace
} // namespace ov
