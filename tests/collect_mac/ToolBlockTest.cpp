/*
 * Runs fake tools from a ToolRoot through the tool runner and checks the block that comes back:
 * trimmed output goes to the detail, while a non-zero status, a failed launch or a passed time
 * limit goes to the issue. The table rule is then tried alone on hand-made blocks, with a lambda
 * in place of a real parser, and the line splitters on literal strings. Each ToolRoot is local to
 * its test, so recorded calls do not carry over from one test to the next.
 */
#include "collect/mac/CommandRunner.h"

#include "support/TestSupport.h"
#include "support/ToolRoot.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;
using ov::DiagnosticBlock;
using ov::DiagnosticField;
using ov::DiagnosticTable;

namespace {

TEST(ToolBlockTest, ToolPathUnderTheRoot)
{
    // A root of "/" has to leave the path as it is; plain joining would give "//usr/sbin/sysctl".
    EXPECT_EQ(LD::toolPath(u"/"_s, u"/usr/sbin/sysctl"_s), u"/usr/sbin/sysctl"_s);
    EXPECT_EQ(LD::toolPath(u"/tmp/root"_s, u"/usr/sbin/sysctl"_s), u"/tmp/root/usr/sbin/sysctl"_s);
    EXPECT_EQ(LD::toolPath(u"/tmp/root/"_s, u"/usr/sbin/sysctl"_s), u"/tmp/root/usr/sbin/sysctl"_s);
}

TEST(ToolBlockTest, ToolsAnswerFromTheRootWithTheirArguments)
{
    ov::test::ToolRoot tools;
    tools.addTool(u"/usr/sbin/sysctl"_s, {u"-n"_s, u"hw.model"_s}, "MacBookPro18,3\n");
    // The apostrophe, double quotes, blanks and dollar sign must arrive as one literal argument.
    // If a shell expanded or split it on the way, the fake tool would find no match and answer
    // with status 64.
    tools.addTool(u"/usr/sbin/sysctl"_s, {u"-n"_s, u"it's a \"quoted\" $word"_s}, "quoted\n");
    // Added without an argument list, so the tool answers whatever it is called with; pmset below
    // is run with -g. The "\r\n" ending checks that the carriage return is trimmed too.
    tools.addTool(u"/usr/bin/sw_vers"_s, "ProductName:\tmacOS\r\n", 0);
    tools.addTool(u"/usr/sbin/pmset"_s, "no battery\n", 2);

    const DiagnosticBlock model =
        LD::toolBlock(tools.path(), u"Model"_s, u"/usr/sbin/sysctl"_s, {u"-n"_s, u"hw.model"_s}, {}, 7, 500);
    EXPECT_EQ(model.title, u"Model"_s);
    EXPECT_EQ(model.detail, u"MacBookPro18,3"_s);
    EXPECT_EQ(model.issue, std::nullopt);

    EXPECT_EQ(LD::toolBlock(tools.path(), u"Q"_s, u"/usr/sbin/sysctl"_s,
                            {u"-n"_s, u"it's a \"quoted\" $word"_s}, {}, 7, 500)
                  .detail,
              u"quoted"_s);

    // "-a" matches neither argument list added for sysctl, so the fake tool prints its own
    // complaint and exits with 64. Output and issue are both kept.
    const DiagnosticBlock wrong =
        LD::toolBlock(tools.path(), u"Model"_s, u"/usr/sbin/sysctl"_s, {u"-a"_s}, {}, 7, 500);
    EXPECT_EQ(wrong.detail, u"unexpected arguments"_s);
    EXPECT_EQ(wrong.issue, u"macOS returned status 64."_s);

    EXPECT_EQ(LD::toolBlock(tools.path(), u"V"_s, u"/usr/bin/sw_vers"_s, {}, {}, 7, 500).detail,
              u"ProductName:\tmacOS"_s);
    const DiagnosticBlock power = LD::toolBlock(tools.path(), u"P"_s, u"/usr/sbin/pmset"_s, {u"-g"_s}, {}, 7, 500);
    EXPECT_EQ(power.detail, u"no battery"_s);
    EXPECT_EQ(power.issue, u"macOS returned status 2."_s);

    // Calls are listed in the order they were made, including the one that matched no answer.
    EXPECT_EQ(tools.calls(u"/usr/sbin/sysctl"_s),
              (QList<QStringList>{{u"-n"_s, u"hw.model"_s},
                                  {u"-n"_s, u"it's a \"quoted\" $word"_s},
                                  {u"-a"_s}}));
    EXPECT_EQ(tools.calls(u"/usr/sbin/pmset"_s), (QList<QStringList>{{u"-g"_s}}));
    // One call without arguments is a list holding one empty list, unlike the empty list for
    // uptime, which was not run.
    EXPECT_EQ(tools.calls(u"/usr/bin/sw_vers"_s), (QList<QStringList>{{}}));
    EXPECT_TRUE(tools.calls(u"/usr/bin/uptime"_s).isEmpty());
}

TEST(ToolBlockTest, MissingToolGivesTheLaunchError)
{
    ov::test::ToolRoot tools;
    const DiagnosticBlock block = LD::toolBlock(tools.path(), u"Uptime"_s, u"/usr/bin/uptime"_s, {}, {}, 7, 500);
    EXPECT_EQ(block.issue, u"No such file or directory"_s);
    EXPECT_EQ(block.detail, std::nullopt);
}

TEST(ToolBlockTest, ScriptedToolHonoursTheTimeLimit)
{
    ov::test::ToolRoot tools;
    // The echo comes well inside the 0.2 second limit and the sleep far beyond it, so the output
    // read before the cut must survive. With exec the sleep replaces the shell, so ending that one
    // process ends the whole script.
    tools.addScript(u"/usr/bin/log"_s, "echo streaming\nexec sleep 30\n");
    const DiagnosticBlock block = LD::toolBlock(tools.path(), u"Log"_s, u"/usr/bin/log"_s, {}, {}, 0.2, 500);
    EXPECT_EQ(block.detail, u"streaming"_s);
    EXPECT_EQ(block.issue, u"The diagnostic was interrupted or exceeded its time limit."_s);
}

// The block goes into the rule, rows is what the pretend parser returns, and parsed says whether
// the rule should have called the parser at all.
struct TableCase {
    const char* name;
    DiagnosticBlock block;
    QList<QStringList> rows;
    DiagnosticBlock expected;
    bool parsed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TableCase.
void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.name;
}

const DiagnosticField field{u"Label"_s, u"Value"_s};
const QStringList columns{u"Name"_s, u"Value"_s};
const QList<QStringList> twoRows{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}};

class TableRule : public testing::TestWithParam<TableCase> {};

TEST_P(TableRule, Applies)
{
    const TableCase& c = GetParam();
    bool parsed = false;
    // The dereference relies on the rule calling the parser only for a block that has detail; the
    // first case has none and expects parsed to stay false.
    const DiagnosticBlock result = LD::applyTableRule(c.block, columns, [&](const QString& detail) {
        parsed = true;
        EXPECT_EQ(detail, *c.block.detail);
        return c.rows;
    });
    EXPECT_EQ(parsed, c.parsed);
    EXPECT_EQ(result, c.expected);
}

// Rows replace the detail and leave fields and issue alone. With no rows, an existing issue leaves
// the block untouched, while a block without one keeps its detail next to an empty table.
INSTANTIATE_TEST_SUITE_P(
    ToolBlock, TableRule,
    testing::Values(
        TableCase{"NoDetailUnchanged", {u"T"_s, {}, std::nullopt, u"failed"_s, std::nullopt}, twoRows,
                  {u"T"_s, {}, std::nullopt, u"failed"_s, std::nullopt}, false},
        TableCase{"RowsReplaceTheDetail", {u"T"_s, {field}, u"raw"_s, u"Showing…"_s, std::nullopt}, twoRows,
                  {u"T"_s, {field}, std::nullopt, u"Showing…"_s, DiagnosticTable{columns, twoRows}}, true},
        TableCase{"NoRowsWithIssueUnchanged", {u"T"_s, {}, u"raw"_s, u"macOS returned status 1."_s, std::nullopt},
                  {}, {u"T"_s, {}, u"raw"_s, u"macOS returned status 1."_s, std::nullopt}, true},
        TableCase{"NoRowsNoIssueEmptyTable", {u"T"_s, {field}, u"raw"_s, std::nullopt, std::nullopt}, {},
                  {u"T"_s, {field}, u"raw"_s, std::nullopt, DiagnosticTable{columns, {}}}, true}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST(ToolBlockTest, LineSplitting)
{
    // Blank lines drop out, but a kept line keeps its trailing blanks, as "two  " shows.
    EXPECT_EQ(LD::detailLines(u"one\n\ntwo  \n\n"_s), (QStringList{u"one"_s, u"two  "_s}));
    EXPECT_TRUE(LD::detailLines(QString()).isEmpty());
    EXPECT_EQ(LD::whitespacePieces(u"  tcp4 \t 0\u00a00  *.22\u2003LISTEN "_s),
              (QStringList{u"tcp4"_s, u"0"_s, u"0"_s, u"*.22"_s, u"LISTEN"_s}));
    EXPECT_TRUE(LD::whitespacePieces(u" \t "_s).isEmpty());
}

} // namespace
