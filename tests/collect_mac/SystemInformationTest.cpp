#include "collect/mac/SystemInformation.h"

#include "FakePlatform.h"
#include "platform/Error.h"
#include "service/ModuleValues.h"
#include "service/OVError.h"
#include "support/TestSupport.h"
#include "support/ToolRoot.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace ov;

namespace {

// The uptime texts contain grouped digits, so the process-wide default locale is fixed for each
// test and then set to the system's.
class SystemInformationTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// The total of a reading is the sum of all four values, so ticks(100, 0, 50, 850) stands for 1,000
// ticks with 850 idle.
ProcessorTicks ticks(quint64 user, quint64 nice, quint64 system, quint64 idle)
{
    return ProcessorTicks{user, nice, system, idle};
}

// Comparing parsed objects makes key order irrelevant. Text that does not parse gives an empty
// object, which then fails the comparison.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST_F(SystemInformationTest, UptimeDisplay)
{
    // 2^63 is exactly representable as a double but one more than the largest signed 64-bit
    // integer, so it is the first value that cannot be converted.
    const double two63 = 9'223'372'036'854'775'808.0;
    struct Case {
        const char* name;
        double seconds;
        const char* text;
    };
    // At most three units are shown and zero units are skipped. 93,784 seconds are 1d 2h 3m 4s, so
    // the seconds are dropped; with zero hours they move up into third place. Fractions are cut
    // off, not rounded: 59.9 gives "59s". Negative zero is not below zero and counts as zero.
    const Case cases[] = {
        {"infinite", std::numeric_limits<double>::infinity(), "\u2014"},
        {"negative infinite", -std::numeric_limits<double>::infinity(), "\u2014"},
        {"not a number", std::nan(""), "\u2014"},
        {"minus one", -1, "\u2014"},
        {"just below zero", -0.001, "\u2014"},
        {"1e19", 1e19, "\u2014"},
        {"2^63", two63, "\u2014"},
        {"negative zero", -0.0, "0s"},
        {"zero", 0, "0s"},
        {"59.9", 59.9, "59s"},
        {"93,784", 93'784, "1d 2h 3m"},
        {"two days, zero hours", 2 * 86'400 + 5 * 60 + 7, "2d 5m 7s"},
        {"below 2^63", std::nextafter(two63, 0.0), "106,751,991,167,300d 15h 13m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemInformation::uptimeDisplay(c.seconds), QString::fromUtf8(c.text)) << c.name;
}

TEST_F(SystemInformationTest, UptimeOfThisMachine)
{
    const double first = SystemInformation::uptime();
    EXPECT_GT(first, 0);
    // Two quick readings may be equal, so only a step backwards is an error.
    EXPECT_GE(SystemInformation::uptime(), first);
}

TEST_F(SystemInformationTest, ProcessorPercentageBetweenTwoCalls)
{
    test::FakeHostStatistics host;
    // Each telemetry call takes the next reading from this list.
    host.ticks = {ticks(100, 0, 50, 850), ticks(200, 10, 90, 1700)};
    const test::FakeMountTable volumes;
    SystemInformation info(host, volumes);
    EXPECT_FALSE(info.previousCPU);
    const Telemetry first = info.telemetry();
    EXPECT_FALSE(first.cpuPercent);
    // The pair holds idle ticks first, then the total.
    EXPECT_EQ(info.previousCPU, (std::pair<quint64, quint64>{850, 1000}));
    const Telemetry second = info.telemetry();
    ASSERT_TRUE(second.cpuPercent);
    // The second total is 200 + 10 + 90 + 1,700 = 2,000, so both differences are taken from the
    // stored pair and 150 of 1,000 ticks were busy.
    EXPECT_DOUBLE_EQ(*second.cpuPercent, 15.0); // 850 idle of 1,000 ticks
    EXPECT_EQ(info.previousCPU, (std::pair<quint64, quint64>{1700, 2000}));

    // A fresh value has no earlier sample, whatever other values have seen.
    SystemInformation fresh(host, volumes);
    EXPECT_FALSE(fresh.telemetry().cpuPercent);
}

TEST_F(SystemInformationTest, ProcessorCountersThatDoNotHelp)
{
    const test::FakeMountTable volumes;
    struct Case {
        const char* name;
        QList<std::optional<ProcessorTicks>> readings;
        std::optional<double> percent;
        std::optional<std::pair<quint64, quint64>> stored;
    };
    // An unchanged total gives no percentage, since there is nothing to divide by. Idle time that
    // goes backwards gives none either, but the new reading is still stored. In the third case
    // idle grows by 250 while the total grows by 100, and the negative result is raised to 0. A
    // failed reading leaves the stored pair alone.
    const QList<Case> cases{
        {"counters do not advance", {ticks(100, 0, 50, 850), ticks(100, 0, 50, 850)}, std::nullopt,
         std::pair<quint64, quint64>{850, 1000}},
        {"idle goes backwards", {ticks(100, 0, 50, 850), ticks(500, 0, 50, 800)}, std::nullopt,
         std::pair<quint64, quint64>{800, 1350}},
        {"idle grows faster than the total", {ticks(100, 0, 50, 850), ticks(0, 0, 0, 1100)}, 0.0,
         std::pair<quint64, quint64>{1100, 1100}},
        {"all busy", {ticks(100, 0, 50, 850), ticks(1100, 0, 50, 850)}, 100.0, std::pair<quint64, quint64>{850, 2000}},
        {"reading fails", {ticks(100, 0, 50, 850), std::nullopt}, std::nullopt, std::pair<quint64, quint64>{850, 1000}},
        {"never readable", {std::nullopt, std::nullopt}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        test::FakeHostStatistics host;
        host.ticks = c.readings;
        SystemInformation info(host, volumes);
        // Only sets the baseline; the result is not needed.
        info.telemetry();
        const Telemetry second = info.telemetry();
        EXPECT_EQ(second.cpuPercent, c.percent) << c.name;
        EXPECT_EQ(info.previousCPU, c.stored) << c.name;
    }

    // A failed reading keeps the earlier sample, so the next one measures from it.
    test::FakeHostStatistics host;
    host.ticks = {ticks(100, 0, 50, 850), std::nullopt, ticks(200, 0, 150, 1650)};
    SystemInformation info(host, volumes);
    info.telemetry();
    info.telemetry();
    const auto third = info.telemetry().cpuPercent;
    ASSERT_TRUE(third);
    // Measured from the first reading: the total grew by 1,000 and idle by 800, which leaves 20%
    // busy.
    EXPECT_DOUBLE_EQ(*third, 20.0);
}

TEST_F(SystemInformationTest, MemoryAndStartupVolume)
{
    struct Case {
        const char* name;
        std::optional<quint64> reclaimable;
        VolumeCapacity root;
        quint64 free;
        std::optional<QList<Telemetry::Disk>> disks;
    };
    const quint64 total = 17'179'869'184;
    // Free memory is capped at the total, and is 0 when the statistics are refused. Available disk
    // space is forced into the range from 0 to the total, so 2,000 of 1,000 becomes 1,000 and -5
    // becomes 0. If either capacity is missing or the total is zero, there is no disk list at all,
    // rather than an empty one.
    const QList<Case> cases{
        {"plain", 4'294'967'296, {500'000'000'000, 123'000'000'000}, 4'294'967'296,
         QList<Telemetry::Disk>{{"/", 500'000'000'000, 123'000'000'000}}},
        {"free above total", 40'000'000'000, {1000, 2000}, total, QList<Telemetry::Disk>{{"/", 1000, 1000}}},
        {"statistics refused", std::nullopt, {1000, -5}, 0, QList<Telemetry::Disk>{{"/", 1000, 0}}},
        {"no available capacity", 1, {1000, std::nullopt}, 1, std::nullopt},
        {"no total", 1, {std::nullopt, 10}, 1, std::nullopt},
        {"zero total", 1, {0, 0}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        test::FakeHostStatistics host;
        host.physical = total;
        host.reclaimable = c.reclaimable;
        host.uptime = 1234.5;
        test::FakeMountTable volumes;
        volumes.root = c.root;
        SystemInformation info(host, volumes);
        const Telemetry t = info.telemetry();
        EXPECT_EQ(t.totalMemory, total) << c.name;
        EXPECT_EQ(t.freeMemory, c.free) << c.name;
        EXPECT_EQ(t.disks, c.disks) << c.name;
        EXPECT_EQ(t.uptime, 1234.5) << c.name;
    }
}

TEST_F(SystemInformationTest, ThisMachine)
{
    const HostStatistics& host = HostStatistics::system();
    SystemInformation info;
    const Telemetry first = info.telemetry();
    EXPECT_FALSE(first.cpuPercent);
    EXPECT_GT(first.totalMemory, 0u);
    EXPECT_LE(first.freeMemory, first.totalMemory);
    EXPECT_GT(first.uptime, 0);
    ASSERT_TRUE(first.disks);
    // Telemetry covers the startup volume only.
    ASSERT_EQ(first.disks->size(), 1);
    EXPECT_EQ(first.disks->first().name, QStringLiteral("/"));
    EXPECT_LE(first.disks->first().free, first.disks->first().total);

    // The kernel counts in ticks of 10 ms: watch the counters until they move.
    const auto total = [&] {
        const auto t = host.processorTicks();
        return t ? t->user + t->nice + t->system + t->idle : 0;
    };
    // Starts from the total that the first call stored, because the second call measures its
    // difference from there.
    const quint64 start = info.previousCPU ? info.previousCPU->second : 0;
    // The deadline keeps counters that never move from hanging the test; the missing percentage
    // then fails it below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Calling telemetry before the total has changed would give no percentage, so the loop polls
    // the counters directly and leaves the stored pair untouched.
    while (total() == start && std::chrono::steady_clock::now() < deadline) {
    }
    const Telemetry second = info.telemetry();
    ASSERT_TRUE(second.cpuPercent);
    EXPECT_GE(*second.cpuPercent, 0);
    EXPECT_LE(*second.cpuPercent, 100);
}

TEST_F(SystemInformationTest, AgentSummaryAndSections)
{
    test::FakeHostStatistics host;
    host.serial = QStringLiteral("C02XK0AAJGH5");
    const test::FakeMountTable volumes;
    const SystemInformation info(host, volumes);
    const QJsonObject summary{{"architecture", "x64"}, {"cpus", 8}, {"platform", "darwin"},
                              {"release", "Version 14.2 (Build 23C64)"}};
    EXPECT_EQ(info.summary(), summary);

    Telemetry telemetry;
    telemetry.uptime = 10;
    telemetry.freeMemory = 5;
    telemetry.totalMemory = 17'179'869'184;

    QJsonObject probe = summary;
    // The Probe section is the summary plus the agent's version.
    probe.insert("agentVersion", appVersion());
    EXPECT_EQ(object(info.scan("Probe", telemetry)), probe);

    // Keys come out sorted.
    EXPECT_EQ(info.scan("Storage", telemetry),
              QByteArray(R"j({"architecture":"x64","cpus":8,"disks":[],"platform":"darwin","release":"Version 14.2 (Build 23C64)"})j"));
    telemetry.disks = QList<Telemetry::Disk>{{"/", 100, 40}};
    EXPECT_EQ(object(info.scan("Storage", telemetry)).value("disks"),
              QJsonValue(QJsonArray{QJsonObject{{"name", "/"}, {"total", 100}, {"free", 40}}}));

    const QJsonObject hardware = object(info.scan("Hardware", telemetry));
    // JSON numbers are doubles here; a value of this size is well below 2^53 and stays exact.
    EXPECT_EQ(hardware.value("physicalMemoryBytes"), QJsonValue(17'179'869'184.0));
    EXPECT_EQ(hardware.value("manufacturer"), QJsonValue("Apple"));
    EXPECT_EQ(hardware.value("serialNumber"), QJsonValue("C02XK0AAJGH5"));
    test::FakeHostStatistics noSerial;
    // An unknown serial number leaves the key out instead of sending null or an empty text.
    EXPECT_FALSE(object(SystemInformation(noSerial, volumes).scan("Hardware", telemetry)).contains("serialNumber"));

    const QJsonObject performance = object(info.scan("Performance", telemetry));
    // The processor percentage was never set, so its key is missing from the expected object.
    EXPECT_EQ(performance.value("telemetry").toObject(),
              (QJsonObject{{"uptime", 10}, {"freeMemory", 5}, {"totalMemory", 17'179'869'184.0},
                           {"disks", QJsonArray{QJsonObject{{"name", "/"}, {"total", 100}, {"free", 40}}}}}));

    // Section names are case-sensitive: "probe" is refused although "Probe" works.
    for (const char* section : {"probe", "Network", ""}) {
        try {
            info.scan(QString::fromUtf8(section), telemetry);
            ADD_FAILURE() << "no error for " << section;
        } catch (const OVError& e) {
            EXPECT_EQ(e.description(), QStringLiteral("This macOS agent does not implement that diagnostic section."));
        }
    }
}

TEST_F(SystemInformationTest, AvailableSoftwareUpdates)
{
    const QString tool = QStringLiteral("/usr/sbin/softwareupdate");
    const QString failure = QStringLiteral("Apple Software Update did not complete on the target Mac.");
    {
        test::ToolRoot tools;
        const QByteArray listing = test::fixture("macos/softwareupdate-list.1.txt");
        // The added blank space around the listing must be trimmed from the result.
        tools.addTool(tool, {"--list"}, "\n  " + listing + "\n\n");
        const QByteArray json = SystemInformation::availableSoftwareUpdates({}, tools.path());
        // The result is a JSON-encoded string, so it is decoded before comparing.
        EXPECT_EQ(json::decodeBytes<QString>(json), QString::fromUtf8(listing).trimmed());
        EXPECT_EQ(tools.calls(tool), (QList<QStringList>{{"--list"}}));
    }
    {
        test::ToolRoot tools;
        // Each line is 59 digits and a line feed, 60,000 bytes in all, which is more than the
        // 48,000 that are kept.
        tools.addScript(tool, "i=0\nwhile [ $i -lt 1000 ]; do printf '%059d\\n' $i; i=$((i+1)); done\n");
        const QString text = json::decodeBytes<QString>(SystemInformation::availableSoftwareUpdates({}, tools.path()));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\nUpdate output truncated."))) << text.right(80).toStdString();
        EXPECT_EQ(text.size(), 48'000 - 1 + 25); // 800 lines of 60 bytes, the last line feed trimmed
    }
    {
        test::ToolRoot tools;
        // The text reads like a normal answer, but the exit status of 1 decides.
        tools.addTool(tool, {"--list"}, "No new software available.\n", 1);
        try {
            SystemInformation::availableSoftwareUpdates({}, tools.path());
            ADD_FAILURE() << "exit 1 was taken as success";
        } catch (const OVError& e) {
            EXPECT_EQ(e.description(), failure);
        }
    }
    {
        test::ToolRoot missing;
        EXPECT_THROW(SystemInformation::availableSoftwareUpdates({}, missing.path()), OVError);
        std::stop_source stop;
        stop.request_stop();
        // The tool is missing here as well, so this shows that a requested stop is reported ahead
        // of that failure.
        EXPECT_THROW(SystemInformation::availableSoftwareUpdates(stop.get_token(), missing.path()), Cancelled);
    }
}
