/*
 * Checks how local readings are condensed into one JSON object of machine facts and installed
 * software. Small builders make blocks of fields or tables, wrap them in a reading for a page and
 * pass them to the summary, whose keys are then compared. The tests settle which labels feed a
 * key, which blocks and values are ignored, which of several candidates wins, and where lists and
 * texts are cut. A fact with no usable value leaves its key out of the object.
 */
#include "diagnostics/model/PortalInventory.h"

#include "platform/Formatters.h"
#include "support/TestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Builds a block holding just label and value pairs, in the order given, with no issue set; a test
// that needs an issue adds it afterwards.
DiagnosticBlock fields(const QString& title, const QList<std::pair<QString, QString>>& values)
{
    DiagnosticBlock block{title};
    for (const auto& [label, value] : values)
        block.fields.append({label, value});
    return block;
}

DiagnosticBlock table(const QString& title, const QStringList& columns, const QList<QStringList>& rows)
{
    DiagnosticBlock block{title};
    block.table = DiagnosticTable{columns, rows};
    return block;
}

LocalReading reading(DiagnosticPage page, const QList<DiagnosticBlock>& blocks)
{
    // The collection time is simply the current one, since none of the expectations here looks at
    // it.
    return LocalReading{page, QDateTime::currentDateTimeUtc(), blocks};
}

QJsonObject summaryOf(const QList<LocalReading>& readings)
{
    return PortalInventory::summary(readings);
}

} // namespace

TEST(PortalInventoryTest, AliasesInOrderAndPlaceholdersSkipped)
{
    // "Unknown", a lone dash and "Pending scan" count as no value, so the search moves on to
    // another label for the same key. The OS version on the dashboard is passed over and "os"
    // comes from "Operating System" on the hardware page; likewise "user" comes from "Short Name".
    // The match is on exact case: the lower-case "unknown" is kept as the manufacturer.
    const QJsonObject details = summaryOf({
        reading(DiagnosticPage::dashboard, {fields(QStringLiteral("Overview"), {{QStringLiteral("OS Version"), QStringLiteral("Unknown")},
                                                                               {QStringLiteral("Chip"), QStringLiteral("—")},
                                                                               {QStringLiteral("CPU Type"), QStringLiteral("Apple M2")},
                                                                               {QStringLiteral("Signed-in User"), QStringLiteral("Pending scan")},
                                                                               {QStringLiteral("Short Name"), QStringLiteral("ada")}})}),
        reading(DiagnosticPage::hardware, {fields(QStringLiteral("Hardware"), {{QStringLiteral("Operating System"), QStringLiteral("macOS 14.5 (23F79)")},
                                                                              {QStringLiteral("System Manufacturer"), QStringLiteral("unknown")}})}),
    });
    EXPECT_EQ(details, (QJsonObject{{"os", "macOS 14.5 (23F79)"},
                                    {"cpu", "Apple M2"},
                                    {"user", "ada"},
                                    {"manufacturer", "unknown"}}));
}

// When several blocks carry the same fact, the last usable value wins: "Later" replaces "First".
// An empty value does not replace anything, so the model stays "Mac14,2". Labels are compared
// without regard to case or hyphen, which lets "manu-facturer" stand for "Manufacturer".
TEST(PortalInventoryTest, WhichBlocksAndValuesCount)
{
    DiagnosticBlock withIssue = fields(QStringLiteral("Identity"), {{QStringLiteral("Logged On User"), QStringLiteral("HARBOUR\\ada")}});
    // Assigning a null string still engages the optional, so the block counts as having an issue
    // and its user is left out of the summary.
    withIssue.issue = QString();
    const QJsonObject details = summaryOf({
        reading(DiagnosticPage::hardware, {fields(QStringLiteral("A"), {{QStringLiteral("Model"), QStringLiteral("Mac14,2")}}),
                                           fields(QStringLiteral("B"), {{QStringLiteral("Model"), QString()}}),
                                           fields(QStringLiteral("C"), {{QStringLiteral("Manufacturer"), QStringLiteral("First")}}),
                                           fields(QStringLiteral("D"), {{QStringLiteral("manu-facturer"), QStringLiteral("Later")}})}),
        reading(DiagnosticPage::identity, {withIssue}),
        // Only the dashboard, identity, hardware and software pages count.
        reading(DiagnosticPage::storage, {fields(QStringLiteral("Disk"), {{QStringLiteral("Processor"), QStringLiteral("no")}})}),
    });
    EXPECT_EQ(details, (QJsonObject{{"model", "Mac14,2"}, {"manufacturer", "Later"}}));
}

// A table is read as label and value pairs when its columns are exactly Property and Value. The
// tables headed Name and Value, or with a third Note column, add nothing, so neither "Intel" nor
// "Latitude" appears. Within an accepted table a row needs two cells: the lone "Model" is skipped,
// an empty value is ignored, and a surplus third cell does no harm.
TEST(PortalInventoryTest, PropertyValueTables)
{
    const QJsonObject details = summaryOf({reading(
        DiagnosticPage::dashboard,
        {table(QStringLiteral("System"), {QStringLiteral("Property"), QStringLiteral("Value")},
               {{QStringLiteral("OS Caption"), QStringLiteral("Microsoft Windows 11 Pro")},
                {QStringLiteral("Processor"), QString()},
                {QStringLiteral("Model")},
                {QStringLiteral("Total Physical Memory"), QStringLiteral("32 GB"), QStringLiteral("extra")}}),
         table(QStringLiteral("Other"), {QStringLiteral("Name"), QStringLiteral("Value")},
               {{QStringLiteral("Processor"), QStringLiteral("Intel")}}),
         table(QStringLiteral("Three"), {QStringLiteral("Property"), QStringLiteral("Value"), QStringLiteral("Note")},
               {{QStringLiteral("Model"), QStringLiteral("Latitude")}})})});
    EXPECT_EQ(details, (QJsonObject{{"os", "Microsoft Windows 11 Pro"}, {"memory", "32 GB"}}));
}

TEST(PortalInventoryTest, MemoryFromBytes)
{
    struct Case {
        const char* bytes;
        std::optional<QString> memory;
    };
    // The text must be a whole positive integer. A leading plus sign is accepted, while zero, a
    // negative number, a unit suffix, a leading space and a number too large for 64 bits each give
    // no memory key.
    const Case cases[] = {
        {"17179869184", format::byteCount(17179869184, format::ByteCountStyle::memory)},
        {"+1", format::byteCount(1, format::ByteCountStyle::memory)},
        {"0", std::nullopt},
        {"-4096", std::nullopt},
        {"16 GB", std::nullopt},
        {" 4096", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the input in a failure message, since the cases share the same assertions.
        SCOPED_TRACE(c.bytes);
        const QJsonObject details = summaryOf({reading(
            DiagnosticPage::hardware,
            {fields(QStringLiteral("Memory"), {{QStringLiteral("Physical Memory Bytes"), QString::fromUtf8(c.bytes)}})})});
        EXPECT_EQ(details.contains("memory"), c.memory.has_value());
        if (c.memory) {
            EXPECT_EQ(details.value("memory").toString(), *c.memory);
        }
    }
    // The cases above compare against the formatter itself, so this pins its real output once:
    // 17179869184 is 16 × 1024³. The C locale keeps the text independent of the machine's
    // settings.
    EXPECT_EQ(format::byteCount(17179869184, format::ByteCountStyle::memory, QLocale::c()), QStringLiteral("16 GB"));

    // A memory alias wins over the byte count.
    const QJsonObject aliased = summaryOf({reading(
        DiagnosticPage::hardware, {fields(QStringLiteral("Memory"), {{QStringLiteral("Physical Memory Bytes"), QStringLiteral("1024")},
                                                                     {QStringLiteral("Installed RAM"), QStringLiteral("8 GB")}})})});
    // The byte count comes first in the block, so the alias wins by rank and not by position.
    EXPECT_EQ(aliased.value("memory").toString(), QStringLiteral("8 GB"));
}

// The limit applies to rows read, not to applications kept. Of 700 rows, the first 600 are walked
// and the 60 with a blank name dropped, which leaves 540 ending at "App 599". Counting kept
// entries instead would give 600, as 630 of the rows have a name.
TEST(PortalInventoryTest, InstalledApplications)
{
    QList<QStringList> rows;
    for (int i = 0; i < 700; ++i)
        rows.append(i % 10 == 0 ? QStringList{QString(), QStringLiteral("1.0")}
                                : QStringList{QStringLiteral("App %1").arg(i), QStringLiteral("%1.0").arg(i)});
    // Row 0 has a blank name, so this one becomes the first entry; its missing second cell is
    // reported as an empty version.
    rows[1] = {QStringLiteral("Short row")};
    const QJsonObject details = summaryOf({reading(
        DiagnosticPage::software,
        {table(QStringLiteral("Installed Applications"), {QStringLiteral("Application"), QStringLiteral("Version")}, rows)})});
    const QJsonArray software = details.value("software").toArray();
    // 600 rows walked, one in ten without a name.
    ASSERT_EQ(software.size(), 540);
    EXPECT_EQ(software[0].toObject(), (QJsonObject{{"name", "Short row"}, {"version", ""}}));
    EXPECT_EQ(software[1].toObject(), (QJsonObject{{"name", "App 2"}, {"version", "2.0"}}));
    EXPECT_EQ(software.last().toObject().value("name").toString(), QStringLiteral("App 599"));
}

TEST(PortalInventoryTest, ApplicationColumns)
{
    // Returns the whole summary rather than the list, so that a case can tell a missing software
    // key from an empty one.
    const auto softwareOf = [](const QStringList& columns, const QList<QStringList>& rows) {
        return summaryOf({reading(DiagnosticPage::software,
                                  {table(QStringLiteral("Installed Applications"), columns, rows)})});
    };
    // No name or application column: no software key.
    EXPECT_FALSE(softwareOf({QStringLiteral("Title"), QStringLiteral("Version")}, {{QStringLiteral("A"), QStringLiteral("1")}})
                     .contains("software"));
    // Such a column and no rows: an empty list.
    EXPECT_EQ(softwareOf({QStringLiteral("Name")}, {}).value("software"), QJsonValue(QJsonArray()));
    // Without a version column every version is empty; "Name" found after other columns.
    EXPECT_EQ(softwareOf({QStringLiteral("Publisher"), QStringLiteral(" NAME ")}, {{QStringLiteral("Vendor"), QStringLiteral("Tool")}})
                  .value("software"),
              QJsonValue(QJsonArray{QJsonObject{{"name", "Tool"}, {"version", ""}}}));
    // Only the block of that exact title, and not one with an issue.
    DiagnosticBlock flagged = table(QStringLiteral("Installed Applications"), {QStringLiteral("Name")}, {{QStringLiteral("Hidden")}});
    flagged.issue = QStringLiteral("Partial list.");
    // The flagged block is skipped and the search goes on, as it does past the title in lower
    // case, so the third block supplies the list. Unlike an issue, a missing table stops the
    // search, as the last case shows.
    const QJsonObject details = summaryOf({reading(
        DiagnosticPage::software, {flagged, table(QStringLiteral("installed applications"), {QStringLiteral("Name")}, {{QStringLiteral("Other")}}),
                                   table(QStringLiteral("Installed Applications"), {QStringLiteral("Name")}, {{QStringLiteral("Shown")}})})});
    EXPECT_EQ(details.value("software"), QJsonValue(QJsonArray{QJsonObject{{"name", "Shown"}, {"version", ""}}}));
    // A block of that title without a table ends the search.
    EXPECT_FALSE(summaryOf({reading(DiagnosticPage::software,
                                    {DiagnosticBlock{QStringLiteral("Installed Applications")},
                                     table(QStringLiteral("Installed Applications"), {QStringLiteral("Name")}, {{QStringLiteral("Later")}})})})
                     .contains("software"));
}

// The text has 200 visible characters in 400 UTF-16 units. Model and name are cut to 160
// characters, which is 320 units, and the version to 80, which is 160 units. A limit counted in
// units would keep half as much.
TEST(PortalInventoryTest, LengthsInUserPerceivedCharacters)
{
    // "e" with a combining acute accent is one character of two code units.
    QString accented;
    for (int i = 0; i < 200; ++i)
        accented += QStringLiteral("e\u0301");
    const QJsonObject details = summaryOf({reading(
        DiagnosticPage::software,
        {fields(QStringLiteral("Overview"), {{QStringLiteral("Model"), accented}}),
         table(QStringLiteral("Installed Applications"), {QStringLiteral("Name"), QStringLiteral("Version")}, {{accented, accented}})})});
    EXPECT_EQ(details.value("model").toString(), accented.left(320));
    const QJsonObject app = details.value("software").toArray().first().toObject();
    EXPECT_EQ(app.value("name").toString(), accented.left(320));
    EXPECT_EQ(app.value("version").toString(), accented.left(160));
}
