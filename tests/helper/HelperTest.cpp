#include "collect/mac/LocalDiagnosticsAdministrator.h"
#include "platform/Bundle.h"
#include "platform/ProcessRunner.h"
#include "service/OVError.h"

#include "support/TestSupport.h"
#include "support/ToolRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// These macros must expand to string literals, because QStringLiteral builds its data at compile
// time.
const QString installed = QStringLiteral(ORVANE_ADMIN_HELPER);
const QString withFakeTool = QStringLiteral(ORVANE_ADMIN_HELPER_FAKE_TOOL);
const QString fakeTool = QStringLiteral(ORVANE_FAKE_OSASCRIPT);

// The tests start their children through here and look at the returned status, exit code and
// output. The environment entries are NAME=value byte strings.
ov::ProcessResult run(const QString& program, const QStringList& arguments, const QByteArrayList& environment = {})
{
    ov::ProcessRequest request;
    request.executable = program;
    request.arguments = arguments;
    request.environment = environment;
    request.timeLimit = std::chrono::seconds(30);
    return runProcess(request, {});
}

// The argument vector the stand-in osascript was started with, or nothing
// when it never ran.
std::optional<QByteArrayList> recordedVector(const QString& log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Three arguments give a log of "3", the program, "-e" and the script, each followed by NUL.
    // Splitting that yields five parts, the last one empty. With the empty part gone four remain,
    // so argc 3 equals 4 - 1, and dropping the count leaves argv itself.
    QByteArrayList parts = file.readAll().split('\0');
    EXPECT_TRUE(parts.last().isEmpty()) << "every entry ends with NUL";
    parts.removeLast();
    EXPECT_EQ(parts.value(0).toInt(), parts.size() - 1) << "argc matches the entries";
    parts.removeFirst();
    return parts;
}

TEST(HelperTest, InstalledInTheBundleHelpersFolder)
{
    EXPECT_EQ(installed, QStringLiteral(ORVANE_TEST_BUNDLE "/Contents/Helpers/OrvaneAdministrator"));
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    // It needs nothing of the console: no Qt library among its dependencies.
    QFile program(installed);
    // Reading an unopened file gives an empty array, and the search below would then pass without
    // having looked at anything, hence ASSERT.
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    // An executable holds the names of its dynamic libraries as plain text, so a byte search finds
    // such a dependency.
    EXPECT_FALSE(program.readAll().contains("libQt6"));
}

TEST(HelperTest, AnyArgumentEndsWithStatus64AndStartsNothing)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"argv"_s);
    // An empty string still counts as an argument, so it has to be refused just like the others.
    const QList<QStringList> cases{{u"x"_s}, {u""_s}, {u"-e"_s, u"script"_s}, {u"--help"_s}};
    for (const QString& program : {installed, withFakeTool}) {
        for (const QStringList& arguments : cases) {
            SCOPED_TRACE((program + u' ' + arguments.join(u' ')).toStdString());
            const ov::ProcessResult result = run(program, arguments, {"OV_FAKE_OSASCRIPT_LOG=" + log.toUtf8()});
            EXPECT_EQ(result.status, ov::ProcessResult::Status::exited);
            EXPECT_EQ(result.exitCode, 64);
            EXPECT_EQ(result.output, QByteArray());
            EXPECT_FALSE(QFile::exists(log));
        }
    }
}

TEST(HelperTest, WithoutOsascriptTheInstalledHelperExits71)
{
    // Where osascript exists the installed helper would start it for real, so the case applies to
    // systems without it.
    if (QFileInfo::exists(u"/usr/bin/osascript"_s))
        GTEST_SKIP() << "this system has osascript";
    const ov::ProcessResult result = run(installed, {});
    EXPECT_EQ(result.status, ov::ProcessResult::Status::exited);
    EXPECT_EQ(result.exitCode, 71);
    EXPECT_EQ(result.output, QByteArray());
}

TEST(HelperTest, TheConsoleReportsTheMissingOsascript)
{
    if (QFileInfo::exists(u"/usr/bin/osascript"_s))
        GTEST_SKIP() << "this system has osascript";
    // This setting is static and would outlast the test, so the last line resets it. Catching the
    // expected error here keeps it from skipping that reset.
    ov::Bundle::setMainForTesting(QStringLiteral(ORVANE_TEST_BUNDLE));
    try {
        ov::LocalDiagnostics::administratorHealth();
        // Without this the test would pass when the call returns normally.
        ADD_FAILURE() << "no error";
    } catch (const ov::OVError& error) {
        // The 71 in the sentence is the helper's own exit status from the test above, passed on by
        // the console.
        EXPECT_EQ(error.message(), u"macOS returned status 71."_s);
    }
    ov::Bundle::setMainForTesting({});
}

// The script the helper hands to osascript, as the stand-in received it.
QByteArray handedScript()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"argv"_s);
    run(withFakeTool, {}, {"OV_FAKE_OSASCRIPT_LOG=" + log.toUtf8()});
    return recordedVector(log).value_or(QByteArrayList{}).value(2);
}

TEST(HelperTest, ReplacesItselfWithOsascriptAndTheFixedScript)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"argv"_s);
    const ov::ProcessResult result =
        run(withFakeTool, {},
            {"OV_FAKE_OSASCRIPT_LOG=" + log.toUtf8(), "OV_FAKE_OSASCRIPT_OUTPUT=OV_ADMIN_CANCELLED\n",
             "OV_FAKE_OSASCRIPT_STATUS=3"});

    // Output, standard error, environment and exit status are the stand-in's.
    EXPECT_EQ(result.status, ov::ProcessResult::Status::exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, QByteArray("OV_ADMIN_CANCELLED\nfake osascript\n"));

    const std::optional<QByteArrayList> vector = recordedVector(log);
    ASSERT_TRUE(vector.has_value()) << "the stand-in never ran";
    // The size must hold before at() is used below, since at() requires a valid index.
    ASSERT_EQ(vector->size(), 3);
    EXPECT_EQ(vector->at(0), fakeTool.toUtf8());
    EXPECT_EQ(vector->at(1), QByteArray("-e"));

    const QByteArray script = vector->at(2);
    // The size and the newline count are pinned apart from the fixture: changing helper and
    // fixture together still fails here until these numbers follow. Ten newlines with none at the
    // end make eleven lines.
    EXPECT_EQ(script.size(), 703);
    EXPECT_EQ(script, ov::test::fixture(u"helper/administrator-script.applescript"_s));
    EXPECT_FALSE(script.endsWith('\n'));
    EXPECT_EQ(script.count('\n'), 10);
}

// The shell program inside the script's `do shell script "…"` string, with
// the AppleScript escapes (\" and \\) undone.
QByteArray shellCommand(const QByteArray& script)
{
    const QByteArray opening = "do shell script \"";
    qsizetype i = script.indexOf(opening);
    EXPECT_GE(i, 0);
    QByteArray command;
    for (i += opening.size(); i < script.size() && script.at(i) != '"'; ++i) {
        // Escapes are taken in pairs: the backslash is skipped and the next character is copied
        // whatever it is. So \"a\\b\" becomes "a\b", and an escaped quote does not end the loop. A
        // backslash as the very last byte has no partner and is copied as it stands.
        if (script.at(i) == '\\' && i + 1 < script.size())
            ++i;
        command += script.at(i);
    }
    EXPECT_LT(i, script.size()) << "the string is closed";
    return command;
}

TEST(HelperTest, TheScriptsShellProgramPrintsTheMarkerBlock)
{
    // The shell part runs here as it would after approval, with the check
    // tools taken from a tool root.
    const QByteArray command = shellCommand(handedScript());
    // env -i empties the environment and sets three variables afresh, so the checks do not depend
    // on the caller's settings.
    EXPECT_TRUE(command.startsWith("/usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C LC_ALL=C /bin/sh -c '"));

    struct Case {
        const char* name;
        QByteArray vault;
        int vaultStatus;
        bool systemsetupMissing;
        QByteArray expected;
    };
    // A check that exits with 1 is reported as Unavailable even though it printed an answer. In
    // the several-line case the inner newline stays while the two at the end shrink to one. A
    // missing systemsetup costs three lines, one for each of its queries, and the FileVault answer
    // still follows.
    const QList<Case> cases{
        {"AllAnswer", "FileVault is On.\n", 0, false,
         "OV_ADMIN_HEALTH\nRemote Login: On\nRemote Apple Events: Off\nWake On Network Access: On\nFileVault is On.\n"},
        {"FailingFdesetup", "FileVault is Off.\n", 1, false,
         "OV_ADMIN_HEALTH\nRemote Login: On\nRemote Apple Events: Off\nWake On Network Access: On\nUnavailable\n"},
        {"SeveralLinesKept", "FileVault is On.\nEncryption in progress\n\n", 0, false,
         "OV_ADMIN_HEALTH\nRemote Login: On\nRemote Apple Events: Off\nWake On Network Access: On\n"
         "FileVault is On.\nEncryption in progress\n"},
        {"MissingSystemsetup", "FileVault is On.\n", 0, true,
         "OV_ADMIN_HEALTH\nUnavailable\nUnavailable\nUnavailable\nFileVault is On.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case keeps its recorded calls apart from those of the case before.
        ov::test::ToolRoot tools;
        if (!c.systemsetupMissing) {
            tools.addTool(u"/usr/sbin/systemsetup"_s, {u"-getremotelogin"_s}, "Remote Login: On\n");
            tools.addTool(u"/usr/sbin/systemsetup"_s, {u"-getremoteappleevents"_s}, "Remote Apple Events: Off\n");
            tools.addTool(u"/usr/sbin/systemsetup"_s, {u"-getwakeonnetworkaccess"_s},
                          "Wake On Network Access: On\n");
        }
        // Standard error of a check is dropped.
        tools.addScript(u"/usr/bin/fdesetup"_s, "[ \"$*\" = status ] || exit 64\n"
                                                "[ -z \"$SECRET\" ] && [ \"$PATH\" = /usr/bin:/bin:/usr/sbin:/sbin ] && "
                                                "[ \"$LANG\" = C ] && [ \"$LC_ALL\" = C ] || { echo leaked; exit 0; }\n"
                                                "echo noise >&2\nprintf '%s' "
                                                    + ov::test::ToolRoot::quoted(QString::fromUtf8(c.vault))
                                                    + "\nexit " + QByteArray::number(c.vaultStatus) + "\n");
        // The program names its tools by absolute path, so PATH cannot redirect them and the text
        // is rewritten instead. replace() changes all occurrences, and a tool that was not added
        // leaves a path with nothing behind it.
        QByteArray local = command;
        local.replace("/usr/sbin/systemsetup", tools.file(u"/usr/sbin/systemsetup"_s).toUtf8());
        local.replace("/usr/bin/fdesetup", tools.file(u"/usr/bin/fdesetup"_s).toUtf8());

        // PATH=/nowhere and SECRET=1 are bait. If either reached the fake fdesetup it would print
        // "leaked" and the output comparison would fail.
        const ov::ProcessResult result =
            run(u"/bin/sh"_s, {u"-c"_s, QString::fromUtf8(local)}, {"PATH=/nowhere", "SECRET=1"});
        EXPECT_EQ(result.status, ov::ProcessResult::Status::exited);
        // A failed check shows up in the text and leaves the exit status at 0.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, c.expected);
        if (!c.systemsetupMissing) {
            EXPECT_EQ(tools.calls(u"/usr/sbin/systemsetup"_s),
                      (QList<QStringList>{{u"-getremotelogin"_s}, {u"-getremoteappleevents"_s},
                                          {u"-getwakeonnetworkaccess"_s}}));
        }
        // One status query is made in all four cases, so neither a missing systemsetup nor a
        // failing fdesetup causes a skip or a retry.
        EXPECT_EQ(tools.calls(u"/usr/bin/fdesetup"_s), (QList<QStringList>{{u"status"_s}}));
    }
}

} // namespace
