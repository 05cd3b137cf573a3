// What every tool reader shares: the tool's path, arguments and line cap, and
// the table rule on empty, unparsable, failing and over-long output.

#include "collect/mac/LocalDiagnosticsCertificates.h"
#include "collect/mac/LocalDiagnosticsConnections.h"
#include "collect/mac/LocalDiagnosticsEventLogs.h"
#include "collect/mac/LocalDiagnosticsGroups.h"
#include "collect/mac/LocalDiagnosticsPrinters.h"
#include "collect/mac/LocalDiagnosticsProcesses.h"
#include "collect/mac/LocalDiagnosticsRoutes.h"
#include "collect/mac/LocalDiagnosticsServices.h"

#include "support/TestSupport.h"
#include "support/ToolRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;
using ov::DiagnosticBlock;

namespace {

// Describes one reader as data, so that the same tests can run against each of them.
struct ToolReader {
    const char* name;
    QString path;
    QStringList arguments;
    // The most output lines the reader keeps. A header counts towards it: a cap of 30 leaves 29
    // rows when there is one.
    int lines;
    // Calls the reader with its other parameters already filled in, so a test supplies nothing but
    // the root.
    std::function<DiagnosticBlock(const QString& root)> run;
    QString title;
    QStringList columns;
    // A header line the parser skips, or empty.
    QByteArray header;
    // Line i of output that gives one row.
    std::function<QByteArray(int)> line;
    // Output that gives no row.
    QByteArray unparsable;
};

// Failure messages show the reader's name instead of a dump of the struct's bytes.
void PrintTo(const ToolReader& r, std::ostream* os)
{
    *os << r.name;
}

// Returning a QByteArray makes "text" + number(i) join text; a literal plus a bare int would move
// a pointer instead.
QByteArray number(int i)
{
    return QByteArray::number(i);
}

// Must stay above the readers table, which copies it during its own initialisation: objects at
// namespace scope in one file are initialised in the order they are defined.
const QString keychain = u"/Library/Keychains/System.keychain"_s;

// An entry added here gets all the shared tests. The number worked into each output line makes the
// lines differ, so the expected row counts hold even where a reader merges equal entries. Leave
// unparsable empty, as Groups does, when any text the tool prints would count as rows; that entry
// is then left out of the UnparsableOutput tests.
const ToolReader readers[] = {
    {"Certificates",
     u"/usr/bin/security"_s,
     {u"find-certificate"_s, u"-a"_s, u"-Z"_s, keychain},
     500,
     [](const QString& root) { return LD::certificates(u"Machine Certificates"_s, keychain, {}, root); },
     u"Machine Certificates"_s,
     {u"Store"_s, u"Subject"_s, u"SHA-256"_s},
     {},
     [](int i) { return "SHA-256 hash: " + number(i); },
     "SHA-1 hash: 00\nkeychain: \"x\"\n"},
    {"EventLogs",
     u"/usr/bin/log"_s,
     {u"show"_s, u"--last"_s, u"15m"_s, u"--style"_s, u"ndjson"_s, u"--predicate"_s,
      u"messageType == error OR messageType == fault"_s},
     500,
     [](const QString& root) { return LD::eventLogs(15, {}, root); },
     u"Event Log Summary"_s,
     {u"Severity"_s, u"Provider"_s, u"Count"_s, u"Last Seen"_s, u"Latest Message"_s},
     {},
     [](int i) { return R"({"eventMessage":"m)" + number(i) + R"(","messageType":"Error"})"; },
     "{\"count\":0,\"finished\":1}\nnot json\n"},
    {"Processes",
     u"/bin/ps"_s,
     {u"-Ar"_s, u"-o"_s, u"pid,pcpu,pmem,comm"_s},
     30,
     [](const QString& root) { return LD::processes({}, root); },
     u"Top Processes"_s,
     {u"Process"_s, u"PID"_s, u"CPU %"_s, u"Memory %"_s},
     "  PID  %CPU %MEM COMM",
     [](int i) { return "  " + number(i) + "   1.0  0.5 /usr/libexec/tool" + number(i); },
     "  PID  %CPU %MEM COMM\n  1 2\n"},
    {"Routes",
     u"/usr/sbin/netstat"_s,
     {u"-rn"_s},
     500,
     [](const QString& root) { return LD::routes({}, root); },
     u"Routes"_s,
     {u"Destination"_s, u"Next Hop"_s, u"Flags"_s, u"Interface"_s, u"Expires"_s},
     {},
     [](int i) { return "10.0." + number(i) + "         link#4             UCS             en0      !"; },
     "Routing tables\n\nInternet:\nDestination        Gateway            Flags           Netif Expire\n"},
    {"Connections",
     u"/usr/sbin/netstat"_s,
     {u"-an"_s, u"-p"_s, u"tcp"_s},
     500,
     [](const QString& root) { return LD::connections({}, root); },
     u"TCP Connections / Listeners"_s,
     {u"Protocol"_s, u"State"_s, u"Local Address"_s, u"Remote Address"_s},
     {},
     [](int i) { return "tcp4       0      0  10.0.0.2." + number(i) + "     *.*                    LISTEN"; },
     "Active Internet connections (including servers)\nProto Recv-Q Send-Q  Local Address          Foreign "
     "Address        (state)\nudp4       0      0  *.5353                 *.*\n"},
    {"Groups",
     u"/usr/bin/id"_s,
     {u"-Gn"_s},
     500,
     [](const QString& root) { return LD::groups({}, root); },
     u"User Group Membership"_s,
     {u"Group"_s, u"Scope"_s},
     {},
     [](int i) { return "group" + number(i); },
     {}},
    {"Services",
     u"/bin/launchctl"_s,
     {u"list"_s},
     500,
     [](const QString& root) { return LD::services({}, root); },
     u"Current Services"_s,
     {u"Service"_s, u"State"_s, u"PID"_s, u"Last Exit"_s},
     "PID\tStatus\tLabel",
     [](int i) { return number(i) + "\t0\tcom.example.job" + number(i); },
     "PID\tStatus\tLabel\nCould not find service in domain for port\n"},
    {"Printers",
     u"/usr/bin/lpstat"_s,
     {u"-p"_s},
     500,
     [](const QString& root) { return LD::printers({}, root); },
     u"Printers"_s,
     {u"Printer"_s, u"State"_s},
     {},
     [](int i) { return "printer queue" + number(i) + " is idle.  enabled since Fri Mar 20 22:04:10 2026"; },
     "No destinations added.\nscheduler is running\n"},
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own ToolRoot
// and no recorded calls.
class ToolReaders : public testing::TestWithParam<ToolReader> {
protected:
    // Puts the header, if there is one, above lines numbered from 1. For Services, output(2) is
    // three lines: the header, then the jobs ending in 1 and 2.
    QByteArray output(int count) const
    {
        const ToolReader& r = GetParam();
        QByteArray out = r.header.isEmpty() ? QByteArray() : r.header + '\n';
        for (int i = 1; i <= count; ++i)
            out += r.line(i) + '\n';
        return out;
    }
    // Lines of output() that use up part of the cap without giving a row.
    int headerLines() const { return GetParam().header.isEmpty() ? 0 : 1; }

    ov::test::ToolRoot tools;
};

TEST_P(ToolReaders, RunTheToolByPathWithItsArguments)
{
    const ToolReader& r = GetParam();
    // The fake tool is tied to the exact argument list. A reader passing anything else would get
    // status 64, which would show up as an issue below.
    tools.addTool(r.path, r.arguments, output(2));
    const DiagnosticBlock block = r.run(tools.path());
    EXPECT_EQ(block.title, r.title);
    EXPECT_TRUE(block.fields.isEmpty());
    EXPECT_EQ(block.detail, std::nullopt);
    EXPECT_EQ(block.issue, std::nullopt);
    // A fatal check, because the lines after it dereference the table.
    ASSERT_TRUE(block.table.has_value());
    EXPECT_EQ(block.table->columns, r.columns);
    EXPECT_EQ(block.table->rows.size(), 2);
    // Also proves that the reader ran its tool exactly once.
    EXPECT_EQ(tools.calls(r.path), QList<QStringList>{r.arguments});
}

TEST_P(ToolReaders, EmptyOutputGivesTheBareBlock)
{
    const ToolReader& r = GetParam();
    // Output of nothing but blanks counts as no output. There is then no detail to parse, so the
    // block has no table at all, not even the empty one that unparsable output gives.
    tools.addTool(r.path, "\n  \n");
    EXPECT_EQ(r.run(tools.path()), (DiagnosticBlock{r.title, {}, std::nullopt, std::nullopt, std::nullopt}));
}

// Readers whose tools can print something that is no row (every word of
// `id -Gn` is a group).
class UnparsableOutput : public ToolReaders { };

TEST_P(UnparsableOutput, KeepsTheDetail)
{
    const ToolReader& r = GetParam();
    // The detail is the whole output trimmed at its two ends. For Processes this removes the
    // blanks before "PID" but keeps those that open the second line.
    const QString detail = QString::fromUtf8(r.unparsable).trimmed();

    tools.addTool(r.path, r.unparsable);
    // The tool succeeded, so the reader's columns appear over no rows, with the raw text kept
    // beside them.
    EXPECT_EQ(r.run(tools.path()),
              (DiagnosticBlock{r.title, {}, detail, std::nullopt, ov::DiagnosticTable{r.columns, {}}}));

    // Adding the same path again has to replace the earlier answer. With a failing status the
    // issue already explains the missing rows, so no empty table is added.
    tools.addTool(r.path, r.unparsable, 1);
    EXPECT_EQ(r.run(tools.path()), (DiagnosticBlock{r.title, {}, detail, u"macOS returned status 1."_s, std::nullopt}));
}

TEST_P(ToolReaders, FailingToolKeepsItsIssueNextToTheRows)
{
    const ToolReader& r = GetParam();
    // Status 2 comes with three good lines: a failing tool must not cost the user the rows it did
    // print.
    tools.addTool(r.path, output(3), 2);
    const DiagnosticBlock block = r.run(tools.path());
    EXPECT_EQ(block.issue, u"macOS returned status 2."_s);
    EXPECT_EQ(block.detail, std::nullopt);
    ASSERT_TRUE(block.table.has_value());
    EXPECT_EQ(block.table->rows.size(), 3);
}

TEST_P(ToolReaders, MissingToolGivesTheLaunchError)
{
    // No tool is added to the root, so the launch itself fails. The block still carries the
    // reader's title.
    const ToolReader& r = GetParam();
    EXPECT_EQ(r.run(tools.path()),
              (DiagnosticBlock{r.title, {}, std::nullopt, u"No such file or directory"_s, std::nullopt}));
}

TEST_P(ToolReaders, OutputBeyondTheLineCapIsCutWithTheNotice)
{
    const ToolReader& r = GetParam();
    // Goes 20 rows past the cap. Processes, for example, prints its header and 50 lines; the first
    // 30 lines are kept, which leaves 29 rows.
    tools.addTool(r.path, output(r.lines + 20));
    const DiagnosticBlock block = r.run(tools.path());
    // The notice names both limits, but some 520 short lines stay far below 96 KB, so here it is
    // the line cap that cuts.
    EXPECT_EQ(block.issue, u"Showing the first %1 lines or 96 KB."_s.arg(r.lines));
    ASSERT_TRUE(block.table.has_value());
    EXPECT_EQ(block.table->rows.size(), r.lines - headerLines());
}

TEST_P(ToolReaders, BlankLinesAndTrailingBlanksAreNoRows)
{
    const ToolReader& r = GetParam();
    // Blank lines go before, between and after the rows, one of them holding a tab. The header and
    // the first row also get trailing blanks, which must not stop the header from being skipped or
    // the row from being parsed.
    QByteArray out = "\n\n";
    if (!r.header.isEmpty())
        out += r.header + "  \n\n";
    out += r.line(1) + "   \n\n\t\n" + r.line(2) + "\n\n\n";
    tools.addTool(r.path, out);
    const DiagnosticBlock block = r.run(tools.path());
    EXPECT_EQ(block.issue, std::nullopt);
    ASSERT_TRUE(block.table.has_value());
    EXPECT_EQ(block.table->rows.size(), 2);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within a suite, which binds the name of each new reader.
std::string readerName(const testing::TestParamInfo<ToolReader>& info)
{
    return info.param.name;
}

// Copies the readers that have an unparsable sample. Groups drops out, so seven of the eight
// remain.
std::vector<ToolReader> readersWithUnparsableOutput()
{
    std::vector<ToolReader> list;
    std::copy_if(std::begin(readers), std::end(readers), std::back_inserter(list),
                 [](const ToolReader& r) { return !r.unparsable.isEmpty(); });
    return list;
}

INSTANTIATE_TEST_SUITE_P(Mac, ToolReaders, testing::ValuesIn(readers), readerName);
// UnparsableOutput inherits the fixture's helpers but not its tests: TEST_P ties a test to the
// suite it names, so the shared tests do not run a second time here.
INSTANTIATE_TEST_SUITE_P(Mac, UnparsableOutput, testing::ValuesIn(readersWithUnparsableOutput()), readerName);

} // namespace
