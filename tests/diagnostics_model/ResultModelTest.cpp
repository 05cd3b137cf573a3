/*
 * Fixes the texts, equality and JSON form of the diagnostic result types. The first test holds the
 * page table as literal rows; the others build blocks and readings, encode them, decode them again
 * and compare. Together they pin what stored or exchanged data depends on: raw page names,
 * required and optional keys, the difference between empty and absent, and the date format.
 */
#include "diagnostics/model/DiagnosticResult.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;

TEST(DiagnosticPageTest, TextsOfEveryPage)
{
    struct Row {
        DiagnosticPage page;
        const char* raw;
        const char* title;
        const char* windowsTitle;
        const char* section;
        const char* icon;
        const char* mac;
        const char* windows;
    };
    // The rows follow the order of allCases(), which is compared index by index, so a new or moved
    // page needs the same change here.
    const Row rows[] = {
        {DiagnosticPage::dashboard, "dashboard", "Dashboard", "Dashboard", "Probe", "gauge.with.dots.needle.50percent", "Probe", "Probe"},
        {DiagnosticPage::storage, "storage", "Storage", "Storage", "Storage", "internaldrive", "Run Storage Scan", "Run Storage Scan"},
        {DiagnosticPage::network, "network", "Network", "Network", "Network", "network", "Run Network Scan", "Run Network Scan"},
        {DiagnosticPage::identity, "identity", "Identity & Directory", "Identity / AD", "Identity", "person.badge.key", "Run Identity & Directory Scan", "Run Identity / AD Scan"},
        {DiagnosticPage::certificates, "certificates", "Mac & User Info", "PC & User Info", "Certificates", "person.text.rectangle", "Run Mac & User Info Scan", "Run PC & User Info Scan"},
        {DiagnosticPage::logs, "logs", "Event Logs", "Event Logs", "EventLogs", "list.bullet.rectangle", "Analyse Event Logs", "Analyse Event Logs"},
        {DiagnosticPage::hardware, "hardware", "Hardware & Extensions", "Hardware & Drivers", "Hardware", "cpu", "Run Hardware & Extensions Scan", "Run Hardware & Drivers Scan"},
        {DiagnosticPage::software, "software", "Software", "Software", "Software", "app.badge", "Scan Installed Software", "Scan Installed Software"},
        {DiagnosticPage::resources, "resources", "Network Resources", "Network Resources", "NetworkResources", "printer", "Scan Network Resources", "Scan Network Resources"},
        {DiagnosticPage::profiles, "profiles", "Local User Profiles", "Local User Profiles", "Profiles", "person.2", "Scan Local Profiles", "Scan Local Profiles"},
        {DiagnosticPage::performance, "performance", "Performance", "Performance", "Performance", "chart.xyaxis.line", "Run Performance Scan", "Run Performance Scan"},
        {DiagnosticPage::health, "health", "System Health", "System Health", "WindowsHealth", "heart.text.square", "Run System Health Scan", "Run System Health Scan"},
    };
    // A fatal check, because the loop uses the row index on both lists and a shorter page list
    // would be read past its end.
    ASSERT_EQ(DiagnosticPage::allCases().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(DiagnosticPage::allCases()[i], r.page);
        EXPECT_EQ(r.page.rawValue(), QString::fromUtf8(r.raw));
        EXPECT_EQ(r.page.title(), QString::fromUtf8(r.title));
        // Calling title() without an argument must give the same text as passing false.
        EXPECT_EQ(r.page.title(false), QString::fromUtf8(r.title));
        EXPECT_EQ(r.page.title(true), QString::fromUtf8(r.windowsTitle));
        EXPECT_EQ(r.page.windowsSection(), QString::fromUtf8(r.section));
        EXPECT_EQ(r.page.icon(), QString::fromUtf8(r.icon));
        EXPECT_EQ(r.page.action(false), QString::fromUtf8(r.mac));
        EXPECT_EQ(r.page.action(true), QString::fromUtf8(r.windows));
        EXPECT_EQ(DiagnosticPage::fromRawValue(QString::fromUtf8(r.raw)), r.page);
    }
    // Raw values are matched exactly: a different case, a leading space or an unlisted name gives
    // no page.
    EXPECT_FALSE(DiagnosticPage::fromRawValue(u"Logs"));
    EXPECT_FALSE(DiagnosticPage::fromRawValue(u" logs"));
    EXPECT_FALSE(DiagnosticPage::fromRawValue(u"printers"));
}

TEST(DiagnosticBlockTest, MinimalBlockCoding)
{
    const DiagnosticBlock block{QStringLiteral("Disks")};
    // Absent optional parts are left out instead of being written as null, and the keys come out
    // in sorted order, so "fields" precedes "title". The empty field list is still written, since
    // decoding requires it.
    EXPECT_EQ(json::write(json::encode(block)), QByteArray(R"({"fields":[],"title":"Disks"})"));

    // On reading, an explicit null means the same as a missing key. The two cases after it show
    // that "fields", and the value inside a field, must be present.
    const auto withNullIssue = json::decodeBytes<DiagnosticBlock>(R"({"title":"T","fields":[],"issue":null})");
    EXPECT_FALSE(withNullIssue.issue);
    EXPECT_THROW(json::decodeBytes<DiagnosticBlock>(R"({"title":"T"})"), json::DecodingError);
    EXPECT_THROW(json::decodeBytes<DiagnosticBlock>(R"({"title":"T","fields":[{"label":"a"}]})"), json::DecodingError);
}

TEST(DiagnosticBlockTest, EqualityRules)
{
    DiagnosticBlock a{QStringLiteral("T")};
    DiagnosticBlock b = a;
    b.issue = QString();
    EXPECT_NE(a, b); // an empty issue is still a notice

    DiagnosticBlock c = a;
    c.table = DiagnosticTable{};
    EXPECT_NE(a, c); // an empty table is not an absent table
    EXPECT_EQ(c, c);

    // One text uses the single code point for é and the other an e followed by a combining accent;
    // the strings differ unit by unit but the blocks are equal.
    DiagnosticBlock d{QStringLiteral("T"), {{QStringLiteral("Name"), QStringLiteral("Caf\u00e9")}}};
    DiagnosticBlock e{QStringLiteral("T"), {{QStringLiteral("Name"), QStringLiteral("Cafe\u0301")}}};
    EXPECT_EQ(d, e); // canonically equivalent texts
}

TEST(LocalReadingTest, RoundTripAndPageCheck)
{
    LocalReading reading;
    reading.page = DiagnosticPage::logs;
    // The 123 milliseconds make sure that fractions of a second survive the round trip.
    reading.collectedAt = QDateTime::fromMSecsSinceEpoch(1'760'000'000'123, Qt::UTC);
    // Fills every optional part, with characters that JSON or markup would escape and with table
    // rows of one and zero cells under two columns, so uneven rows have to come back unchanged.
    DiagnosticBlock block{QStringLiteral("Errors"),
                          {{QStringLiteral("Count"), QStringLiteral("3")}},
                          QStringLiteral("raw <output> & \"quotes\""),
                          QStringLiteral("Timed out."),
                          DiagnosticTable{{QStringLiteral("A"), QStringLiteral("B")}, {{QStringLiteral("1")}, {}}}};
    reading.blocks = {block, DiagnosticBlock{QStringLiteral("Empty")}};

    const QByteArray bytes = json::write(json::encode(reading));
    const auto back = json::decodeBytes<LocalReading>(bytes);
    EXPECT_EQ(back, reading);
    // The time is written as a plain number of seconds since the start of 2001 UTC: 1760000000.123
    // in Unix time, less 978307200, is 781692800.123.
    EXPECT_EQ(json::parse(bytes).toObject().value(QStringLiteral("collectedAt")).toDouble(),
              referenceSeconds(reading.collectedAt));

    QJsonObject o = json::parse(bytes).toObject();
    // The rest of the document stays valid, so the error can come from the page alone, and its
    // coding path has to name that key.
    o.insert(QStringLiteral("page"), QStringLiteral("printers"));
    try {
        json::decodeBytes<LocalReading>(json::write(o));
        FAIL();
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.kind(), json::DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.codingPath(), QStringLiteral("page"));
    }
}

TEST(LocalReadingTest, ReferenceDate)
{
    EXPECT_EQ(fromReferenceSeconds(0).toString(Qt::ISODate), QStringLiteral("2001-01-01T00:00:00Z"));
    // One day and one and a half seconds after the reference date: 86400 + 1.5.
    EXPECT_EQ(referenceSeconds(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC)), 86401.5);
}
