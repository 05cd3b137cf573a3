/*
 * Checks how ScanOptions turns its settings into the JSON parameters of each diagnostic page, and
 * how WindowsScanProfile splits its text into entries and travels through JSON. A profile's lines
 * go through entries(), which trims and limits them; windowsParameters() then builds one object
 * per entry for the storage or performance page. The logs page gets only a clamped hour count, and
 * the remaining pages get an empty object. The helpers profile() and numbered() build the inputs.
 */
#include "collect/mac/ScanOptions.h"

#include "support/TestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ov::DiagnosticPage;
using ov::ScanOptions;
using ov::WindowsScanProfile;

namespace {

// Name, selection and cloudAware all differ from the defaults, so a value that fails to reach the
// JSON shows up in the comparison.
WindowsScanProfile profile(const QString& lines)
{
    return WindowsScanProfile{.name = u"Finance"_s, .lines = lines, .selection = u"Running"_s, .cloudAware = true};
}

// Both ends are included: numbered(1, 20) gives 20 lines, from C:\Data\1 to C:\Data\20, without a
// final line break.
QString numbered(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << u"C:\\Data\\%1"_s.arg(i);
    return lines.join(u'\n');
}

TEST(ScanOptionsTest, Defaults)
{
    const ScanOptions options;
    EXPECT_EQ(options.logMinutes, 15);
    EXPECT_EQ(options.windowsLogHours, 24);
    EXPECT_TRUE(options.serviceLabels.isEmpty());
    EXPECT_TRUE(options.storagePaths.isEmpty());
    const WindowsScanProfile fresh;
    EXPECT_EQ(fresh.name, u"Custom"_s);
    EXPECT_EQ(fresh.lines, QString());
    EXPECT_EQ(fresh.selection, u"Any"_s);
    EXPECT_FALSE(fresh.cloudAware);
    EXPECT_EQ(options.windowsStorage, fresh);
    EXPECT_EQ(options.windowsServices, fresh);
    // Set values are kept as they are; the readers clamp.
    EXPECT_EQ((ScanOptions{.logMinutes = 1000, .windowsLogHours = -3}).logMinutes, 1000);
}

struct EntriesCase {
    const char* name;
    QString lines;
    QStringList entries;
};

// GoogleTest finds this overload through the argument's type and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const EntriesCase& c, std::ostream* os)
{
    *os << c.name;
}

class Entries : public testing::TestWithParam<EntriesCase> {};

// entries() is expected to return trimmed, non-blank lines in their order, at most 16 of them,
// each no longer than 512 characters.
TEST_P(Entries, Parse)
{
    EXPECT_EQ(profile(GetParam().lines).entries(), GetParam().entries);
}

const QString longLine(600, u'x');

INSTANTIATE_TEST_SUITE_P(
    WindowsScanProfile, Entries,
    testing::Values(
        EntriesCase{"PathThenBlankLine", u"D:\\Shares\n   "_s, {u"D:\\Shares"_s}},
        EntriesCase{"Empty", QString(), {}},
        EntriesCase{"OnlyBlanksAndTabs", u" \t \n\t\n"_s, {}},
        EntriesCase{"InnerBlanksStay", u"  C:\\My Documents \t"_s, {u"C:\\My Documents"_s}},
        EntriesCase{"EveryLineBreak", u"a\rb\r\nc\vd\fe\u0085f\u2028g\u2029h"_s,
                    {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s}},
        EntriesCase{"UnicodeSpacesTrimmed", u"\u00a0\u2003Spooler\u3000"_s, {u"Spooler"_s}},
        EntriesCase{"TwentyLinesGiveSixteen", numbered(1, 20), numbered(1, 16).split(u'\n')},
        EntriesCase{"TooLongLineSkipped", numbered(1, 5) + u'\n' + longLine + u'\n' + numbered(6, 20),
                    numbered(1, 16).split(u'\n')},
        EntriesCase{"ExactlyFiveHundredTwelveKept", QString(512, u'y'), {QString(512, u'y')}}),
    [](const testing::TestParamInfo<EntriesCase>& info) { return std::string(info.param.name); });

TEST(ScanOptionsTest, StorageParameters)
{
    ScanOptions options;
    options.windowsStorage = profile(u"D:\\Shares\n   \nE:\\Archive"_s);
    const QJsonObject expected{
        {u"CustomLocations"_s,
         QJsonArray{
             QJsonObject{{u"Label"_s, u"D:\\Shares"_s}, {u"Path"_s, u"D:\\Shares"_s},
                         {u"UserScope"_s, u"Running"_s}, {u"CloudAware"_s, true}},
             QJsonObject{{u"Label"_s, u"E:\\Archive"_s}, {u"Path"_s, u"E:\\Archive"_s},
                         {u"UserScope"_s, u"Running"_s}, {u"CloudAware"_s, true}},
         }},
        {u"CustomProfileName"_s, u"Finance"_s},
    };
    // Each entry serves as both Label and Path, and the selection becomes UserScope. The blank
    // line between the two paths yields no object.
    EXPECT_EQ(options.windowsParameters(DiagnosticPage::storage), expected);
    // The services profile feeds only the performance page.
    EXPECT_EQ(options.windowsParameters(DiagnosticPage::performance), QJsonObject());
}

TEST(ScanOptionsTest, PerformanceParameters)
{
    ScanOptions options;
    options.windowsServices = profile(numbered(1, 20));
    const QJsonObject parameters = options.windowsParameters(DiagnosticPage::performance);
    // QJsonObject returns its keys sorted, so this list has to be in alphabetical order.
    EXPECT_EQ(parameters.keys(), (QStringList{u"ServiceMonitors"_s, u"ServiceProfileName"_s}));
    EXPECT_EQ(parameters.value(u"ServiceProfileName"_s), u"Finance"_s);
    const QJsonArray monitors = parameters.value(u"ServiceMonitors"_s).toArray();
    // ASSERT guards the at(15) below, which needs 16 elements. Of the 20 lines the last one kept
    // is C:\Data\16.
    ASSERT_EQ(monitors.size(), 16);
    EXPECT_EQ(monitors.at(15).toObject(),
              (QJsonObject{{u"Service"_s, u"C:\\Data\\16"_s}, {u"ExpectedState"_s, u"Running"_s}}));
}

TEST(ScanOptionsTest, BlankProfilesGiveEmptyParameters)
{
    ScanOptions options;
    options.windowsStorage = profile(u" \n\t\n"_s);
    options.windowsServices = profile(QString());
    // The profile is named Finance, yet without entries even the name key is left out.
    EXPECT_EQ(options.windowsParameters(DiagnosticPage::storage), QJsonObject());
    EXPECT_EQ(options.windowsParameters(DiagnosticPage::performance), QJsonObject());
}

TEST(ScanOptionsTest, LogHoursClamped)
{
    // Hours are limited to 1 through 168 when the parameters are built: 169 becomes 168, and both
    // 0 and -5 become 1.
    const QList<std::pair<int, int>> cases{{0, 1}, {1, 1}, {24, 24}, {168, 168}, {169, 168}, {500, 168}, {-5, 1}};
    for (const auto& [hours, expected] : cases) {
        const ScanOptions options{.windowsLogHours = hours};
        const QJsonObject parameters = options.windowsParameters(DiagnosticPage::logs);
        EXPECT_EQ(parameters, (QJsonObject{{u"Hours"_s, expected}})) << hours;
        // Also fixes the written form: a bare number and no blanks, for example {"Hours":24}.
        EXPECT_EQ(ov::json::write(parameters), QByteArray("{\"Hours\":") + QByteArray::number(expected) + '}');
    }
}

TEST(ScanOptionsTest, OtherPagesGetEmptyParameters)
{
    // Both profiles are filled, so an empty result comes from the page and not from a lack of
    // entries.
    ScanOptions options;
    options.windowsStorage = profile(u"D:\\Shares"_s);
    options.windowsServices = profile(u"Spooler"_s);
    // Going through allCases() covers a newly added page without a change here; if that page takes
    // parameters, it must join the exceptions below.
    for (const DiagnosticPage page : DiagnosticPage::allCases()) {
        if (page == DiagnosticPage::storage || page == DiagnosticPage::performance || page == DiagnosticPage::logs)
            continue;
        EXPECT_EQ(options.windowsParameters(page), QJsonObject()) << page.rawValue().toStdString();
    }
}

TEST(ScanOptionsTest, ProfileJson)
{
    // The exact bytes are compared, so keys must be sorted and even default values written.
    EXPECT_EQ(ov::json::write(ov::json::encode(WindowsScanProfile())),
              QByteArray(R"({"cloudAware":false,"lines":"","name":"Custom","selection":"Any"})"));

    const WindowsScanProfile stored = profile(u"C:\\One\nC:\\Two"_s);
    EXPECT_EQ(ov::json::decodeBytes<WindowsScanProfile>(ov::json::write(ov::json::encode(stored))), stored);

    // Decoding is strict: a missing cloudAware is not filled from the default, and a string, null
    // or number of the wrong type is not converted. A new required field would therefore make JSON
    // written without it fail to decode.
    for (const char* bad : {R"({"name":"Custom","lines":"","selection":"Any"})",
                            R"({"name":"Custom","lines":"","selection":"Any","cloudAware":"false"})",
                            R"({"name":"Custom","lines":null,"selection":"Any","cloudAware":false})",
                            R"({"name":1,"lines":"","selection":"Any","cloudAware":false})"}) {
        EXPECT_THROW(ov::json::decodeBytes<WindowsScanProfile>(bad), ov::json::DecodingError) << bad;
    }
}

} // namespace
