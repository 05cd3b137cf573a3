/*
 * Checks how JSON for devices, telemetry, summary results and operators decodes into typed values,
 * and which display texts and permissions follow from them. Many device tests alter a copy of the
 * fixture's JSON and decode it again, so an outcome can be traced to the altered key. Decoding
 * failures are compared by kind and path, while the derived answers are laid out in tables whose
 * rows together spell out the rules.
 */
#include "service/FleetDevice.h"
#include "service/Operator.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace ov;
using Kind = json::DecodingError::Kind;

namespace {

// Parsed afresh on each call, so a test can change its copy without affecting the next one.
QJsonArray deviceList()
{
    return json::parse(test::fixture(QStringLiteral("service/devices.json"))).toArray();
}

QByteArray bytes(const QJsonValue& v)
{
    return json::write(v);
}

// The first fixture device with `change` applied to its object.
FleetDevice deviceWith(const std::function<void(QJsonObject&)>& change)
{
    // EligibilityTable expects this device, unchanged, to pass all three checks, so the fixture's
    // first entry has to remain an online, unrevoked win32 device with the needed capabilities and
    // an outdated agent.
    QJsonObject o = deviceList().at(0).toObject();
    change(o);
    return json::decodeBytes<FleetDevice>(bytes(o));
}

QJsonObject object(const char* text)
{
    return json::parse(text).toObject();
}

} // namespace

TEST(FleetDeviceTest, DecodesRealisticList)
{
    const auto devices = json::decodeBytes<QList<FleetDevice>>(test::fixture(QStringLiteral("service/devices.json")));
    ASSERT_EQ(devices.size(), 4);

    const FleetDevice& desk = devices[0];
    EXPECT_EQ(desk.id.raw(), QStringLiteral("5f0c2a4e-8b1d-4c3a-9e7f-1a2b3c4d5e6f"));
    EXPECT_EQ(desk.name, QStringLiteral("FRONTDESK-01"));
    EXPECT_EQ(desk.hostname, QStringLiteral("frontdesk-01.harbour.local"));
    EXPECT_EQ(desk.clientName, QStringLiteral("Harbour Dental"));
    EXPECT_EQ(desk.deviceUser, QStringLiteral("HARBOUR\\reception"));
    EXPECT_EQ(desk.agentVersion, QStringLiteral("2.14.0"));
    ASSERT_TRUE(desk.capabilities);
    EXPECT_EQ(desk.capabilities->diagnostics, 1);
    EXPECT_EQ(desk.capabilities->systemUpdates, 1);
    ASSERT_TRUE(desk.telemetry);
    EXPECT_EQ(desk.telemetry->uptime, 273645.5);
    // This is 2^32, one more than an unsigned 32-bit integer holds, so a narrower field would fail
    // here.
    EXPECT_EQ(desk.telemetry->freeMemory, 4294967296ull);
    EXPECT_EQ(desk.telemetry->totalMemory, 17179869184ull);
    EXPECT_EQ(desk.telemetry->cpuPercent, 12.5);
    ASSERT_TRUE(desk.telemetry->disks);
    ASSERT_EQ(desk.telemetry->disks->size(), 2);
    EXPECT_EQ(desk.telemetry->disks->at(1), (Telemetry::Disk{QStringLiteral("D:"), 1000202039296, 953674316800}));
    ASSERT_TRUE(desk.lastResult);
    EXPECT_EQ(desk.lastResult->output, QStringLiteral("Windows 11 Pro 23H2\nUptime 3 days"));
    ASSERT_TRUE(desk.pending);
    EXPECT_EQ(desk.pending->action, QStringLiteral("systemSummary"));
    EXPECT_EQ(desk.pending->expires, 1717171717000.0);
    EXPECT_EQ(desk.lastSeen, 1717171000123.0);
    EXPECT_EQ(desk.health, QStringLiteral("Healthy"));
    // Compared with 0, and the maintenance flag with false, instead of being tested for truth: an
    // empty optional equals neither, so a present zero or false is told apart from an absent
    // value.
    EXPECT_EQ(desk.alertCount, 0);
    EXPECT_EQ(desk.maintenance, false);
    EXPECT_EQ(desk.pendingAction, QStringLiteral("Restart required"));
    ASSERT_TRUE(desk.agentUpdate);
    EXPECT_EQ(desk.agentUpdate->latestVersion, QStringLiteral("2.15.1"));
    EXPECT_EQ(desk.agentUpdate->targetVersion, QStringLiteral("2.15.1"));

    const FleetDevice& mac = devices[1];
    EXPECT_EQ(mac.name, QStringLiteral("Dr Okafor’s MacBook Pro"));
    ASSERT_TRUE(mac.telemetry);
    EXPECT_FALSE(mac.telemetry->cpuPercent);
    EXPECT_FALSE(mac.telemetry->disks);
    EXPECT_FALSE(mac.capabilities->unattendedSupport);
    EXPECT_FALSE(mac.agentUpdate->outdated);

    // Nulls and missing optional keys both give absent values.
    for (const FleetDevice* bare : {&devices[2], &devices[3]}) {
        EXPECT_FALSE(bare->hostname);
        EXPECT_FALSE(bare->capabilities);
        EXPECT_FALSE(bare->telemetry);
        EXPECT_FALSE(bare->lastResult);
        EXPECT_FALSE(bare->pending);
        EXPECT_FALSE(bare->deviceUser);
        EXPECT_FALSE(bare->health);
        EXPECT_FALSE(bare->alertCount);
        EXPECT_FALSE(bare->maintenance);
        EXPECT_FALSE(bare->pendingAction);
        EXPECT_FALSE(bare->agentUpdate);
    }
    // A lastSeen of 0 stays a present value when decoded, although lastSeenDisplay() shows it the
    // same way as an absent one.
    EXPECT_EQ(devices[2].lastSeen, 0.0);
    EXPECT_FALSE(devices[3].lastSeen);
}

TEST(FleetDeviceTest, OneBadDeviceFailsTheWholeList)
{
    struct Case {
        int index;
        std::function<void(QJsonObject&)> change;
        Kind kind;
        const char* path;
    };
    // Captures by value because the returned lambda is called later, from the loop, when this
    // helper's parameters are gone.
    auto set = [](const char* key, const char* value) {
        return [=](QJsonObject& o) { o.insert(QString::fromLatin1(key), json::parse(value)); };
    };
    // Changes one key of an inner object. A null `value` removes the key, while the text "null"
    // stores a JSON null. The outer object has to exist in the fixture: toObject() on a missing
    // value yields an empty object, and other required keys would then be missing as well.
    auto nested = [](const char* key, const char* inner, const char* value) {
        return [=](QJsonObject& o) {
            QJsonObject n = o.value(QString::fromLatin1(key)).toObject();
            if (value)
                n.insert(QString::fromLatin1(inner), json::parse(value));
            else
                n.remove(QString::fromLatin1(inner));
            o.insert(QString::fromLatin1(key), n);
        };
    };
    // A missing required key gives keyNotFound, null in a required place valueNotFound, a wrong
    // JSON type or an unfit number typeMismatch, and text that is no valid id dataCorrupted.
    // Several rows break optional fields: absent is fine, but a malformed value must not be taken
    // as absent. Numbers and booleans do not stand in for each other, so diagnostics refuses true
    // and attendedSupport refuses 1. Paths start at the list index.
    const Case cases[] = {
        {3, [](QJsonObject& o) { o.remove(QStringLiteral("clientName")); }, Kind::keyNotFound, "[3].clientName"},
        {2, set("online", "null"), Kind::valueNotFound, "[2].online"},
        {1, set("online", "\"true\""), Kind::typeMismatch, "[1].online"},
        {3, set("revoked", "0"), Kind::typeMismatch, "[3].revoked"},
        {0, set("id", "\"FRONTDESK-01\""), Kind::dataCorrupted, "[0].id"},
        {0, set("alertCount", "1.5"), Kind::typeMismatch, "[0].alertCount"},
        {0, set("lastSeen", "\"yesterday\""), Kind::typeMismatch, "[0].lastSeen"},
        {0, set("maintenance", "1"), Kind::typeMismatch, "[0].maintenance"},
        {0, nested("telemetry", "freeMemory", "-1"), Kind::typeMismatch, "[0].telemetry.freeMemory"},
        {1, nested("telemetry", "uptime", nullptr), Kind::keyNotFound, "[1].telemetry.uptime"},
        {0, nested("telemetry", "disks", R"([{"name":"C:","total":1}])"), Kind::keyNotFound,
         "[0].telemetry.disks[0].free"},
        {0, nested("capabilities", "diagnostics", "true"), Kind::typeMismatch, "[0].capabilities.diagnostics"},
        {0, nested("capabilities", "attendedSupport", "1"), Kind::typeMismatch, "[0].capabilities.attendedSupport"},
        {1, nested("agentUpdate", "supported", nullptr), Kind::keyNotFound, "[1].agentUpdate.supported"},
        {1, nested("agentUpdate", "state", "null"), Kind::valueNotFound, "[1].agentUpdate.state"},
        {0, nested("pending", "expires", nullptr), Kind::keyNotFound, "[0].pending.expires"},
        {0, nested("lastResult", "output", "[]"), Kind::typeMismatch, "[0].lastResult.output"},
        {0, set("capabilities", "[]"), Kind::typeMismatch, "[0].capabilities"},
    };
    for (const auto& c : cases) {
        QJsonArray list = deviceList();
        QJsonObject o = list.at(c.index).toObject();
        c.change(o);
        // `o` is a copy of the list entry, so the change counts only once it is put back.
        list.replace(c.index, o);
        try {
            json::decodeBytes<QList<FleetDevice>>(bytes(list));
            ADD_FAILURE() << c.path;
        } catch (const json::DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.path;
            EXPECT_EQ(e.codingPath(), QString::fromLatin1(c.path));
        }
    }
}

TEST(FleetDeviceTest, PlatformAndConnectionTexts)
{
    struct Case {
        const char* platform;
        bool online, revoked;
        const char* platformName;
        const char* state;
    };
    // Revoked wins over both online and offline. The exact words win32 and darwin are translated;
    // the other texts here, including Win32 with a capital and the empty string, come back as they
    // are.
    const Case cases[] = {
        {"win32", true, false, "Windows", "Online"},
        {"darwin", false, false, "macOS", "Offline"},
        {"darwin", true, true, "macOS", "Revoked"},
        {"win32", false, true, "Windows", "Revoked"},
        {"Win32", true, false, "Win32", "Online"},
        {"linux", true, false, "linux", "Online"},
        {"", false, false, "", "Offline"},
    };
    for (const auto& c : cases) {
        const FleetDevice d = deviceWith([&](QJsonObject& o) {
            o.insert(QStringLiteral("platform"), QString::fromUtf8(c.platform));
            o.insert(QStringLiteral("online"), c.online);
            o.insert(QStringLiteral("revoked"), c.revoked);
        });
        EXPECT_EQ(d.platformName(), QString::fromUtf8(c.platformName)) << c.platform;
        EXPECT_EQ(d.connectionState(), QString::fromUtf8(c.state)) << c.platform;
    }
}

TEST(FleetDeviceTest, EligibilityTable)
{
    // Starts from a device that passes all three tests, then breaks one thing.
    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> change;
        bool unattended, update, remediation;
    };
    auto set = [](const char* key, const char* value) {
        return [=](QJsonObject& o) { o.insert(QString::fromLatin1(key), json::parse(value)); };
    };
    // Replaces the whole capabilities object, so a key left out of the text is absent for the
    // device, whatever the fixture holds.
    auto capabilities = [](const char* value) {
        return [=](QJsonObject& o) { o.insert(QStringLiteral("capabilities"), json::parse(value)); };
    };
    auto update = [](const char* value) {
        return [=](QJsonObject& o) { o.insert(QStringLiteral("agentUpdate"), json::parse(value)); };
    };
    // All three need a device that is online and not revoked. Unattended support also needs win32
    // or darwin in lower case, both support flags true and supportProtocol 2; protocol 3 fails, so
    // 2 is not a minimum. An agent update ignores platform and capabilities but needs outdated and
    // supported to be true and a state that is not pending. Remediation needs win32 and a
    // remediation value of 1, and does not depend on the support flags or the protocol.
    const Case cases[] = {
        {"eligible", [](QJsonObject&) {}, true, true, true},
        {"darwin", set("platform", "\"darwin\""), true, true, false},
        {"Win32", set("platform", "\"Win32\""), false, true, false},
        {"linux", set("platform", "\"linux\""), false, true, false},
        {"offline", set("online", "false"), false, false, false},
        {"revoked", set("revoked", "true"), false, false, false},
        {"no capabilities", [](QJsonObject& o) { o.remove(QStringLiteral("capabilities")); }, false, true, false},
        {"attended absent",
         capabilities(R"({"unattendedSupport":true,"supportProtocol":2,"remediation":1})"), false, true, true},
        {"attended false",
         capabilities(R"({"attendedSupport":false,"unattendedSupport":true,"supportProtocol":2})"), false, true,
         false},
        {"unattended absent", capabilities(R"({"attendedSupport":true,"supportProtocol":2})"), false, true, false},
        {"protocol 3",
         capabilities(R"({"attendedSupport":true,"unattendedSupport":true,"supportProtocol":3,"remediation":1})"),
         false, true, true},
        {"protocol absent", capabilities(R"({"attendedSupport":true,"unattendedSupport":true,"remediation":1})"),
         false, true, true},
        {"remediation 2",
         capabilities(R"({"attendedSupport":true,"unattendedSupport":true,"supportProtocol":2,"remediation":2})"),
         true, true, false},
        {"remediation absent",
         capabilities(R"({"attendedSupport":true,"unattendedSupport":true,"supportProtocol":2})"), true, true,
         false},
        {"update absent", [](QJsonObject& o) { o.remove(QStringLiteral("agentUpdate")); }, true, false, true},
        {"outdated absent", update(R"({"supported":true,"state":"idle"})"), true, false, true},
        {"outdated false", update(R"({"outdated":false,"supported":true,"state":"idle"})"), true, false, true},
        {"unsupported", update(R"({"outdated":true,"supported":false,"state":"idle"})"), true, false, true},
        {"queued", update(R"({"outdated":true,"supported":true,"state":"queued"})"), true, false, true},
        {"installing", update(R"({"outdated":true,"supported":true,"state":"installing"})"), true, false, true},
        {"Queued", update(R"({"outdated":true,"supported":true,"state":"Queued"})"), true, true, true},
        {"failed", update(R"({"outdated":true,"supported":true,"state":"failed"})"), true, true, true},
        {"empty state", update(R"({"outdated":true,"supported":true,"state":""})"), true, true, true},
    };
    for (const auto& c : cases) {
        const FleetDevice d = deviceWith(c.change);
        EXPECT_EQ(d.supportsUnattendedSupport(), c.unattended) << c.what;
        EXPECT_EQ(d.canRequestAgentUpdate(), c.update) << c.what;
        EXPECT_EQ(d.canRequestAgentRemediation(), c.remediation) << c.what;
    }
}

TEST(FleetAgentUpdateTest, PendingWords)
{
    // The match is exact: a capital letter or a leading space makes the word not pending.
    // canRequestAgentUpdate() agrees with this, as its table refuses "queued" and allows "Queued".
    const std::pair<const char*, bool> cases[] = {
        {"queued", true},   {"checking", true}, {"downloading", true}, {"waiting", true},
        {"installing", true}, {"Queued", false}, {"failed", false},     {"idle", false},
        {"", false},        {" queued", false}, {"installed", false},
    };
    for (const auto& [state, pending] : cases) {
        // Only supported and state are given, so outdated has to be optional for this to decode.
        const auto u = json::decodeBytes<FleetAgentUpdate>(
            bytes(QJsonObject{{QStringLiteral("supported"), true}, {QStringLiteral("state"), QString::fromLatin1(state)}}));
        EXPECT_EQ(u.pending(), pending) << state;
    }
}

TEST(FleetDeviceTest, LastSeenDisplay)
{
    // Locale and time zone are passed in, so the expected texts do not depend on the machine's
    // settings.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc(QTimeZone::utc());
    FleetDevice d = deviceWith([](QJsonObject&) {});

    // The value counts milliseconds since 1970 in UTC, so 1000 is one second past midnight, which
    // a display without seconds shows as 12:00 AM.
    d.lastSeen = 1000;
    EXPECT_EQ(d.lastSeenDisplay(us, utc), QStringLiteral("Jan 1, 1970, 12:00 AM"));
    // QTimeZone takes its offset in seconds: 2 * 3600 is two hours east of UTC, which moves
    // midnight to 2:00.
    EXPECT_EQ(d.lastSeenDisplay(us, QTimeZone(2 * 3600)), QStringLiteral("Jan 1, 1970, 2:00 AM"));
    d.lastSeen = 1717171000123.0; // 2024-05-31 15:56:40 UTC
    EXPECT_EQ(d.lastSeenDisplay(us, utc), QStringLiteral("May 31, 2024, 3:56 PM"));
    // Just the year and the 24-hour time are looked for, because the rest of the German format
    // comes from Qt's locale data and can vary between Qt versions.
    const QString german = d.lastSeenDisplay(QLocale(QLocale::German, QLocale::Germany), utc);
    EXPECT_TRUE(german.contains(QStringLiteral("2024"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("15:56"))) << german.toStdString();

    // Absent, zero, negative, NaN and both infinities all mean that there is no time to show. NaN
    // needs care, as a test such as `value <= 0` is false for it.
    for (const std::optional<double> never :
         {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-5.0),
          std::optional<double>(std::numeric_limits<double>::quiet_NaN()),
          std::optional<double>(std::numeric_limits<double>::infinity()),
          std::optional<double>(-std::numeric_limits<double>::infinity())}) {
        d.lastSeen = never;
        EXPECT_EQ(d.lastSeenDisplay(us, utc), QStringLiteral("Never"));
    }
    // Far beyond any real clock: nothing to show, and no overflow on the way.
    d.lastSeen = 1e300;
    // 1e300 is finite and positive, so tests for the values above do not stop it; converting it to
    // a 64-bit integer without a range check would be undefined behaviour.
    EXPECT_EQ(d.lastSeenDisplay(us, utc), QStringLiteral("Never"));
}

TEST(TelemetryTest, EncodesOnlyPresentFieldsAndRoundTrips)
{
    const auto bare = json::decodeBytes<Telemetry>(R"({"uptime":12.5,"freeMemory":1,"totalMemory":2})");
    // Absent cpuPercent and disks are left out, not written as null. The keys come out in
    // alphabetical order, unlike the input, because QJsonObject keeps them sorted.
    EXPECT_EQ(json::write(json::encode(bare)), QByteArray(R"({"freeMemory":1,"totalMemory":2,"uptime":12.5})"));

    // 18446744073709549568 is 2^64 - 2048, the largest double below 2^64. It is beyond the signed
    // 64-bit range yet a JSON double holds it exactly. The negative free size checks that a disk's
    // sizes are signed, in contrast to freeMemory, which refuses -1.
    const Telemetry full{.uptime = 3600,
                         .freeMemory = 18446744073709549568ull,
                         .totalMemory = 34359738368ull,
                         .cpuPercent = 99.5,
                         .disks = QList<Telemetry::Disk>{{QStringLiteral("/"), 494384795648, -4096}}};
    const auto back = json::decodeBytes<Telemetry>(json::write(json::encode(full)));
    EXPECT_EQ(back, full);
    EXPECT_EQ(back.disks->at(0).free, -4096);

    const auto disk = json::decodeBytes<Telemetry::Disk>(R"({"name":"C:","total":100,"free":-5})");
    EXPECT_EQ(disk.free, -5);
    EXPECT_THROW(json::decodeBytes<Telemetry::Disk>(R"({"name":"C:","total":1.5,"free":0})"), json::DecodingError);
}

TEST(SummaryResultTest, RoundTrips)
{
    const auto r = json::decodeBytes<SummaryResult>(
        R"({"id":"0D8E7F6A-5B4C-4D3E-8F2A-1B0C9D8E7F6A","output":"Ready","extra":1})");
    // The unknown key is dropped, and the id is written in lower case although it arrived in upper
    // case.
    EXPECT_EQ(json::write(json::encode(r)),
              QByteArray(R"({"id":"0d8e7f6a-5b4c-4d3e-8f2a-1b0c9d8e7f6a","output":"Ready"})"));
}

TEST(OperatorTest, DecodesAndTestsWords)
{
    const auto op = json::decodeBytes<Operator>(
        R"({"displayName":"Sam Ruiz","companyName":"Ruiz IT","role":"admin","permissions":["support","manage"],"email":"x"})");
    EXPECT_EQ(op.displayName, QStringLiteral("Sam Ruiz"));
    EXPECT_EQ(op.companyName, QStringLiteral("Ruiz IT"));
    EXPECT_TRUE(op.isAdmin());
    EXPECT_TRUE(op.canSupport());
    EXPECT_TRUE(op.canManage());
    // The admin role grants no permission by itself: diagnostics is missing from the list, so the
    // answer is no.
    EXPECT_FALSE(op.canRunDiagnostics());

    struct Case {
        const char* role;
        const char* permissions;
        bool admin, diagnostics, manage, support;
    };
    // Role and permission words must match exactly, so a different case or the trailing space in
    // "diagnostics " counts for nothing. The technician row shows that holding diagnostics does
    // not imply the other two.
    const Case cases[] = {
        {"admin", R"(["diagnostics","manage","support"])", true, true, true, true},
        {"Admin", R"(["Manage","SUPPORT","diagnostics "])", false, false, false, false},
        {"technician", R"(["diagnostics"])", false, true, false, false},
        {"", "[]", false, false, false, false},
    };
    for (const auto& c : cases) {
        QJsonObject o = object(R"({"displayName":"A","companyName":"B"})");
        o.insert(QStringLiteral("role"), QString::fromLatin1(c.role));
        o.insert(QStringLiteral("permissions"), json::parse(c.permissions));
        const auto v = json::decodeBytes<Operator>(bytes(o));
        EXPECT_EQ(v.isAdmin(), c.admin) << c.role;
        EXPECT_EQ(v.canRunDiagnostics(), c.diagnostics) << c.permissions;
        EXPECT_EQ(v.canManage(), c.manage) << c.permissions;
        EXPECT_EQ(v.canSupport(), c.support) << c.permissions;
    }

    // An empty permissions list is valid, as the table above shows, but a missing one is an error.
    // So are a bare string in place of the list, a null company name and a list holding a number.
    for (const char* bad : {R"({"displayName":"A","companyName":"B","role":"admin"})",
                            R"({"displayName":"A","companyName":"B","role":"admin","permissions":"manage"})",
                            R"({"displayName":"A","companyName":null,"role":"admin","permissions":[]})",
                            R"({"displayName":"A","companyName":"B","role":"admin","permissions":[1]})"})
        EXPECT_THROW(json::decodeBytes<Operator>(bad), json::DecodingError) << bad;
}
