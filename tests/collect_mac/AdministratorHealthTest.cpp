#include "collect/mac/LocalDiagnosticsAdministrator.h"

#include "platform/Bundle.h"
#include "service/OVError.h"
#include "StopSignal.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;
using ov::DiagnosticBlock;
using ov::DiagnosticField;

namespace {

const QString noResults = u"The administrator helper did not return health results."_s;
const QString missing = u"The local administrator diagnostic helper is missing."_s;

DiagnosticBlock healthBlock(const QString& login, const QString& events, const QString& wake, const QString& vault)
{
    return DiagnosticBlock{u"Administrator Health Checks"_s,
                           {{u"Remote Login"_s, login},
                            {u"Remote Apple Events"_s, events},
                            {u"Wake on Network Access"_s, wake},
                            {u"FileVault"_s, vault}},
                           std::nullopt,
                           std::nullopt,
                           std::nullopt};
}

QString thrownMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.kind(), ov::OVError::Kind::invalid);
        return error.message();
    }
    ADD_FAILURE() << "no OVError thrown";
    return {};
}

struct ResultCase {
    const char* name;
    QString output;
    std::optional<DiagnosticBlock> expected; // absent: the no-results error
};

void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.name;
}

class HealthResult : public testing::TestWithParam<ResultCase> {};

TEST_P(HealthResult, Parses)
{
    const ResultCase& c = GetParam();
    if (c.expected)
        EXPECT_EQ(LD::administratorHealthResult(c.output), *c.expected);
    else
        EXPECT_EQ(thrownMessage([&] { LD::administratorHealthResult(c.output); }), noResults);
}

INSTANTIATE_TEST_SUITE_P(
    AdministratorHealth, HealthResult,
    testing::Values(
        ResultCase{"LabelsDropped",
                   u"OV_ADMIN_HEALTH\nRemote Login: On\nRemote Apple Events: Off\nWake on Network Access: On\n"
                   "FileVault: FileVault is On."_s,
                   healthBlock(u"On"_s, u"Off"_s, u"On"_s, u"FileVault is On."_s)},
        // What the tools really print: no label on fdesetup, another case on wake.
        ResultCase{"UnlabelledLinesWhole",
                   u"OV_ADMIN_HEALTH\nRemote Login: Off\nRemote Apple Events: Off\nWake On Network Access: On\n"
                   "FileVault is Off."_s,
                   healthBlock(u"Off"_s, u"Off"_s, u"Wake On Network Access: On"_s, u"FileVault is Off."_s)},
        ResultCase{"UnavailableValues", u"OV_ADMIN_HEALTH\nUnavailable\nUnavailable\nUnavailable\nUnavailable"_s,
                   healthBlock(u"Unavailable"_s, u"Unavailable"_s, u"Unavailable"_s, u"Unavailable"_s)},
        ResultCase{"BlankLinesSkipped", u"OV_ADMIN_HEALTH\n\n\nRemote Login: On\n\nb\nc\n\nd\n"_s,
                   healthBlock(u"On"_s, u"b"_s, u"c"_s, u"d"_s)},
        ResultCase{"SixthLineIgnored", u"OV_ADMIN_HEALTH\na\nb\nc\nd\ne"_s,
                   healthBlock(u"a"_s, u"b"_s, u"c"_s, u"d"_s)},
        ResultCase{"LabelOnlyOrNoBlankStaysWhole",
                   u"OV_ADMIN_HEALTH\nRemote Login\nRemote Apple Events:Off\nWake on Network Access:\nFileVault :On"_s,
                   healthBlock(u"Remote Login"_s, u"Remote Apple Events:Off"_s, u"Wake on Network Access:"_s,
                               u"FileVault :On"_s)},
        ResultCase{"LabelAndBlankOnlyLeavesEmpty", u"OV_ADMIN_HEALTH\nRemote Login: \nb\nc\nd"_s,
                   healthBlock(u""_s, u"b"_s, u"c"_s, u"d"_s)},
        // Every kind of line break separates lines, as in the other readers.
        ResultCase{"EveryLineBreak",
                   u"OV_ADMIN_HEALTH\r\nRemote Login: On\rRemote Apple Events: Off\u2028Wake on Network Access: On"
                   "\u0085\u000bFileVault: FileVault is On.\u2029\u000cextra"_s,
                   healthBlock(u"On"_s, u"Off"_s, u"On"_s, u"FileVault is On."_s)},
        ResultCase{"FourLinesInAll", u"OV_ADMIN_HEALTH\na\nb\nc"_s, std::nullopt},
        ResultCase{"FourLinesAfterBlanks", u"OV_ADMIN_HEALTH\n\na\n\nb\nc\n\n"_s, std::nullopt},
        ResultCase{"OtherFirstLine", u"OV_ADMIN_HEALTH:\na\nb\nc\nd"_s, std::nullopt},
        ResultCase{"MarkerNotFirst", u"hello\nOV_ADMIN_HEALTH\na\nb\nc\nd"_s, std::nullopt},
        ResultCase{"MarkerWithBlank", u" OV_ADMIN_HEALTH\na\nb\nc\nd"_s, std::nullopt},
        ResultCase{"Cancelled", u"OV_ADMIN_CANCELLED"_s, std::nullopt},
        ResultCase{"Empty", u""_s, std::nullopt}));

// A bundle in a temporary folder whose helper is a shell script.
class AdministratorHealthTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        bundle_ = dir_.filePath(u"OrvaneConsole.app"_s);
        ASSERT_TRUE(QDir().mkpath(bundle_ + u"/Contents/Helpers"_s));
        ov::Bundle::setMainForTesting(bundle_);
    }
    void TearDown() override { ov::Bundle::setMainForTesting({}); }

    QString helper() const { return bundle_ + u"/Contents/Helpers/OrvaneAdministrator"_s; }
    void writeHelper(const QByteArray& body, int mode = 0755)
    {
        ov::test::writeFile(helper(), "#!/bin/sh\n" + body, mode);
    }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString bundle_;
};

TEST_F(AdministratorHealthTest, ReadsTheMarkerBlock)
{
    // Line endings of the tools are cleaned by the runner; the helper's own
    // arguments are none.
    writeHelper("[ $# -eq 0 ] || exit 9\n"
                "printf 'OV_ADMIN_HEALTH\\r\\nRemote Login: On\\nRemote Apple Events: Off\\n\\n"
                "Wake on Network Access: Off\\nFileVault is On.\\n\\n'\n");
    EXPECT_EQ(LD::administratorHealth(), healthBlock(u"On"_s, u"Off"_s, u"Off"_s, u"FileVault is On."_s));
}

TEST_F(AdministratorHealthTest, Outcomes)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QString> error; // absent: no block, no error
    };
    const QList<Case> cases{
        {"Cancelled", "printf 'OV_ADMIN_CANCELLED\\n'\n", std::nullopt},
        {"CancelledWithBlanks", "printf '\\n  OV_ADMIN_CANCELLED \\n\\n'\n", std::nullopt},
        {"FewerLines", "printf 'OV_ADMIN_HEALTH\\nOn\\nOff\\n'\n", noResults},
        {"NoMarker", "printf 'Remote Login: On\\na\\nb\\nc\\nd\\n'\n", noResults},
        {"NothingPrinted", "exit 0\n", u"Administrator diagnostics did not complete."_s},
        {"FailedSilently", "exit 71\n", u"macOS returned status 71."_s},
        // The user sees what the helper printed, not the status.
        {"FailedWithOutput", "echo 'execution error: Not authorized to send Apple events. (-1743)' >&2\nexit 1\n",
         u"execution error: Not authorized to send Apple events. (-1743)"_s},
        {"CancelledButFailed", "printf 'OV_ADMIN_CANCELLED\\n'\nexit 1\n", std::nullopt},
        {"ValidBlockButFailed", "printf 'OV_ADMIN_HEALTH\\na\\nb\\nc\\nd\\n'\nexit 2\n",
         u"OV_ADMIN_HEALTH\na\nb\nc\nd"_s},
        {"KilledBySignal", "echo partial\nkill -9 $$\n", u"partial"_s},
        {"CutAtTwentyFourLines", "printf 'OV_ADMIN_HEALTH\\n'\nfor i in $(seq 1 30); do echo line$i; done\n",
         u"OV_ADMIN_HEALTH\nline1\nline2\nline3\nline4\nline5\nline6\nline7\nline8\nline9\nline10\nline11\n"
         "line12\nline13\nline14\nline15\nline16\nline17\nline18\nline19\nline20\nline21\nline22\nline23"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeHelper(c.body);
        if (c.error)
            EXPECT_EQ(thrownMessage([] { LD::administratorHealth(); }), *c.error);
        else
            EXPECT_EQ(LD::administratorHealth(), std::nullopt);
    }
}

TEST_F(AdministratorHealthTest, PromptLeftOpenPastTheLimit)
{
    writeHelper("exec sleep 60\n");
    EXPECT_EQ(thrownMessage([] { LD::administratorHealth({}, 0.3); }),
              u"The diagnostic was interrupted or exceeded its time limit."_s);
    // What the helper printed before the limit is the message.
    writeHelper("echo 'Waiting for approval'\nexec sleep 60\n");
    EXPECT_EQ(thrownMessage([] { LD::administratorHealth({}, 0.3); }), u"Waiting for approval"_s);
}

TEST_F(AdministratorHealthTest, MissingOrNotExecutable)
{
    EXPECT_EQ(thrownMessage([] { LD::administratorHealth(); }), missing);

    writeHelper("printf 'OV_ADMIN_CANCELLED\\n'\n", 0644);
    EXPECT_EQ(thrownMessage([] { LD::administratorHealth(); }), missing);

    ASSERT_TRUE(QFile::remove(helper()));
    ASSERT_TRUE(QDir().mkpath(helper()));
    EXPECT_EQ(thrownMessage([] { LD::administratorHealth(); }), missing);
}

TEST_F(AdministratorHealthTest, CancelledBeforeTheRun)
{
    const QString ran = file(u"ran"_s);
    writeHelper("touch " + QFile::encodeName(ran) + "\nprintf 'OV_ADMIN_CANCELLED\\n'\n");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(LD::administratorHealth(stop.get_token()), ov::Cancelled);
    EXPECT_FALSE(QFile::exists(ran));
}

TEST_F(AdministratorHealthTest, CancelledWhilePromptIsOpen)
{
    // The helper prints a full block, then waits on its prompt; the test
    // cancels once the helper has said so.
    ov::test::StopSignal signal(file(u"fifo"_s));
    writeHelper("printf 'OV_ADMIN_HEALTH\\na\\nb\\nc\\nd\\n'\n" + signal.signalCommand() + "exec sleep 60\n");
    EXPECT_THROW(LD::administratorHealth(signal.token()), ov::Cancelled);
}

} // namespace
