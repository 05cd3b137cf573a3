/*
 * Checks DirectWinRM::read from the request it sends to the blocks it returns. A recorded CLIXML
 * document is compressed, encoded as base64 and placed in a one-line JSON object, which the fake
 * PC prints behind the marker; the client has to undo each of those steps, and the tables break
 * them one at a time to see which error text results. The request is checked from the other side,
 * as the fake PC decoded it. Rows use a PC of their own, and those that reach it end by checking
 * that the shell was closed.
 */
#include "Gzip.h"
#include "TestPC.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "platform/Error.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace ov {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The trailing blank belongs to the marker; the JSON starts right after it.
const QByteArray marker = "OV_DIAGNOSTIC ";
const QString invalidPayload = QStringLiteral("Invalid compressed Windows diagnostic result.");

QByteArray recordedPayload(const char* fixtureName = "pscustomobject-all-primitives.1.xml")
{
    // Compressed when the test runs, so the recordings can stay in the repository as readable XML.
    return gzip(fixture(QStringLiteral("clixml/") + QString::fromLatin1(fixtureName)));
}

QByteArray responseLine(const QJsonObject& response)
{
    // The compact form has no line breaks, which matters because a result ends with its line. A
    // line break inside a value is written as an escape and so does not split the line.
    return QJsonDocument(response).toJson(QJsonDocument::Compact);
}

// A PC whose runner answers every diagnostic request with `line`.
TestPC answering(QByteArray line, qsizetype bytesPerReply = 98304)
{
    // The line is captured by value, as the PC calls this function long after answering() has
    // returned.
    return TestPC([line](const FakeWinRM::Command&) { return markedOutput(marker, line); }, windowsPrograms(),
                  bytesPerReply);
}

TEST(DirectWinRMReadTest, ReadsEveryPageWithItsModulesAndTheRecordedPayload)
{
    const QByteArray payload = recordedPayload();
    const QByteArray line = responseLine({{"payload", QString::fromLatin1(payload.toBase64())}});
    for (const DiagnosticPage page : DiagnosticPage::allCases()) {
        SCOPED_TRACE(page.rawValue().toStdString());
        TestPC pc = answering(line);
        const ManualClock clock;
        // Nothing advances this clock, which is const, so the time of collection can be compared
        // exactly below.
        const LocalReading reading = pc.client().read(page, 24, {}, 300s, {}, clock);
        EXPECT_EQ(reading.page, page);
        EXPECT_EQ(reading.collectedAt, clock.currentDateTime());
        // The expected blocks come from decoding the same bytes directly, without the trip through
        // WinRM. The check for a non-empty list keeps two empty results from passing as equal.
        EXPECT_EQ(reading.blocks, WindowsDiagnosticPayload::blocks(payload, page));
        EXPECT_FALSE(reading.blocks.isEmpty());

        const FakeWinRM::Command command = pc.command();
        EXPECT_EQ(command.runner, QStringLiteral("DirectDiagnostics.ps1"));
        ASSERT_TRUE(command.request);
        EXPECT_EQ(command.request->value(u"section").toString(), page.windowsSection());
        // A page sends Core.psm1 and its own module. Storage needs a second module,
        // NetworkResourceCollector.psm1, and so sends three.
        EXPECT_EQ(command.request->value(u"sources").toArray().size(), page == DiagnosticPage::storage ? 3 : 2);
        pc.expectClosedAndClean();
    }
}

TEST(DirectWinRMReadTest, ClampsTheHoursAndSendsTheProfileUnchanged)
{
    // Chosen to suffer if the profile were rebuilt or re-encoded on the way: non-ASCII text,
    // backslashes, booleans, a fraction, a null and an array inside an array.
    const QJsonObject nested = {
        {"CustomProfileName", "Finance – Büro"},
        {"CustomLocations",
         QJsonArray{QJsonObject{{"Label", "Share"}, {"Path", "\\\\srv\\d$"}, {"UserScope", false}, {"CloudAware", true}},
                    QJsonArray{1, 2.5, QJsonValue::Null}}},
    };
    // Hours are held to 1 through 168: 0 and -40 are sent as 1, 169 and 1000 as 168, and both
    // limits pass unchanged.
    const struct {
        int hours;
        QJsonObject profile;
        int sent;
    } cases[] = {
        {0, {}, 1}, {-40, {}, 1}, {1, {}, 1}, {24, nested, 24}, {168, {}, 168}, {169, {}, 168}, {1000, nested, 168},
    };
    const QByteArray line = responseLine({{"payload", QString::fromLatin1(recordedPayload().toBase64())}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        TestPC pc = answering(line);
        pc.client().read(DiagnosticPage::logs, c.hours, c.profile);
        const std::optional<QJsonObject> request = pc.command().request;
        ASSERT_TRUE(request);
        EXPECT_EQ(request->value(u"hours"), QJsonValue(c.sent));
        EXPECT_EQ(request->value(u"profile"), QJsonValue(c.profile));
        pc.expectClosedAndClean();
    }
}

TEST(DirectWinRMReadTest, ReadsTheLastResultLine)
{
    const QString payload = QString::fromLatin1(recordedPayload().toBase64());
    // The accented letter is character 1,200 but takes code units 1,200 and 1,201. A cut by
    // characters keeps it whole and drops the tail; a cut by code units would lose the accent.
    const QString longError = QString(1199, u'x') + QStringLiteral("e\u0301") + QStringLiteral("tail");
    // An error wins over a good payload unless it is null, and one that is empty or blank gets a
    // stock text. A missing or null payload and malformed base64 share one message, while a
    // payload of the wrong type fails earlier, when the JSON is decoded. Well-formed base64 that
    // holds no gzip stream gets as far as decompression and has a message of its own.
    const struct {
        const char* what;
        QByteArray line;
        QString expected;
    } cases[] = {
        {"a payload, and members the console does not know", responseLine({{"payload", payload}, {"elapsed", 3}}),
         QStringLiteral("(returned)")},
        {"an error of null beside the payload", responseLine({{"payload", payload}, {"error", QJsonValue::Null}}),
         QStringLiteral("(returned)")},
        {"an error beside a good payload", responseLine({{"payload", payload}, {"error", "Access is denied."}}),
         QStringLiteral("Access is denied.")},
        {"an error cut at 1,200 characters", responseLine({{"error", longError}}),
         QString(1199, u'x') + QStringLiteral("e\u0301")},
        {"an empty error", responseLine({{"error", ""}, {"payload", payload}}),
         QStringLiteral("The Windows collector reported an error without details.")},
        {"an error of white space only", responseLine({{"error", " \r\n\t"}}),
         QStringLiteral("The Windows collector reported an error without details.")},
        {"no payload", "{}", invalidPayload},
        {"a payload of null", responseLine({{"payload", QJsonValue::Null}}), invalidPayload},
        {"a payload with a line break", responseLine({{"payload", payload.left(8) + u'\n' + payload.mid(8)}}),
         invalidPayload},
        {"a payload without its padding", responseLine({{"payload", "SGk"}}), invalidPayload},
        {"a payload outside the alphabet", responseLine({{"payload", payload.left(4) + QStringLiteral("é") + payload.mid(5)}}),
         invalidPayload},
        {"a payload that is no gzip stream", responseLine({{"payload", "SGVsbG8="}}),
         QStringLiteral("The Windows diagnostic gzip stream was incomplete or invalid.")},
        {"a payload of another type", "{\"payload\":5}", QStringLiteral("The data couldn’t be read because “payload” isn’t in the correct format.")},
        {"no JSON", "payload follows", QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")},
        {"an array", "[]", QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPC pc = answering(c.line);
        // failureOf gives the error text, or "(returned)" when nothing was thrown, so rows that
        // succeed and rows that fail fit one column.
        EXPECT_EQ(failureOf([&] { pc.client().read(DiagnosticPage::network, 24); }), c.expected);
        pc.expectClosedAndClean();
    }
}

TEST(DirectWinRMReadTest, WithoutAResultLineReportsTheRun)
{
    // Two separate checks are at work. The run itself fails when the marker occurs nowhere in the
    // output; when it occurs only inside a line, the run passes and the search for the result line
    // fails.
    const struct {
        const char* what;
        FakeWinRM::Output output;
        QString expected;
    } cases[] = {
        {"no marker at all", {.stdoutBytes = "Import-Module failed\r\n", .stderrBytes = "", .exitCode = 1},
         QStringLiteral("The Windows command returned no data (exit 1).")},
        {"the marker only inside a line", {.stdoutBytes = "echo OV_DIAGNOSTIC {}\r\n"},
         QStringLiteral("The Windows command returned no result envelope.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FakeWinRM::Output output = c.output;
        TestPC pc([output](const FakeWinRM::Command&) { return output; });
        EXPECT_EQ(failureOf([&] { pc.client().read(DiagnosticPage::health, 24); }), c.expected);
        pc.expectClosedAndClean();
    }
}

// A gzip stream of a recorded document, padded with a header comment to
// exactly `size` bytes.
QByteArray gzipOfSize(qsizetype size)
{
    // The requested size must exceed that of the recorded stream, or there is no room for the
    // comment and its terminator.
    QByteArray stream = recordedPayload("process-cmd.1.xml");
    // The one byte taken off is for the zero that ends the comment. For a stream of 1,000 bytes
    // and a size of 8,388,608 the comment is 8,387,607 bytes long.
    const qsizetype comment = size - stream.size() - 1;
    // Byte 3 of a gzip header holds the flags, and 0x10 announces a comment. Without it the
    // padding would be read as compressed data.
    stream[3] = char(stream[3] | 0x10);
    // The comment goes straight after the ten fixed header bytes, which is right only as long as
    // gzip() writes no optional fields of its own.
    return stream.left(10) + QByteArray(comment, 'c') + '\0' + stream.mid(10);
}

TEST(DirectWinRMReadTest, HoldsThePayloadTo8MiB)
{
    // 8,388,608 leaves a remainder of 2 when divided by 3, so the base64 has 2,796,203 groups of
    // four, 11,184,812 characters, and ends in a single padding sign.
    const QByteArray largest = gzipOfSize(8'388'608).toBase64();
    ASSERT_EQ(largest.size(), 11'184'812);
    ASSERT_TRUE(largest.endsWith("=") && !largest.endsWith("=="));
    // One byte more fills the last group completely, so the text is exactly as long as that of the
    // largest payload. Its length alone cannot show that it is too big; the decoded size has to be
    // checked.
    const QByteArray oneOver = QByteArray(8'388'609, 'x').toBase64();
    ASSERT_EQ(oneOver.size(), 11'184'812);
    const struct {
        const char* what;
        QByteArray payload;
        QString expected;
    } cases[] = {
        {"8 MiB exactly", largest, QStringLiteral("(returned)")},
        {"one byte more", oneOver, invalidPayload},
        {"one character more", QByteArray(11'184'813, 'A'), invalidPayload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Larger replies keep the number of Receives down. The output stays below the run's own
        // limit of 12,582,912 bytes, so a refusal here comes from the check of the payload.
        TestPC pc = answering("{\"payload\":\"" + c.payload + "\"}", 2 * TestPC::largestStream);
        EXPECT_EQ(failureOf([&] { pc.client().read(DiagnosticPage::software, 24); }), c.expected);
        pc.expectClosedAndClean();
    }
}

// A file missing from the bundle must be found before a shell is opened, so each row expects no
// request at all and there is nothing to close.
TEST(DirectWinRMReadTest, ReadsEveryBundleFileBeforeContactingThePC)
{
    const struct {
        const char* what;
        DiagnosticPage page;
        QString missing;
    } cases[] = {
        {"Core", DiagnosticPage::dashboard, QStringLiteral("Core.psm1")},
        {"the page's module", DiagnosticPage::certificates, QStringLiteral("CertificateCollector.psm1")},
        {"the storage page's second module", DiagnosticPage::storage, QStringLiteral("NetworkResourceCollector.psm1")},
        {"the runner", DiagnosticPage::dashboard, QStringLiteral("DirectDiagnostics.ps1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a fresh PC, since the test deletes a file from the bundle that belongs to
        // it. With one bundle for all, Core.psm1 would still be missing in the second row.
        TestPC pc = answering("{}");
        const QString path = pc.bundle().windows() + u'/' + c.missing;
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_EQ(failureOf([&] { pc.client().read(c.page, 24); }),
                  QStringLiteral("The file “%1” could not be read: No such file or directory.").arg(path));
        EXPECT_EQ(pc.pc().requests().size(), 0);
    }
}

TEST(DirectWinRMReadTest, AProfileNumberThatJSONCannotHoldIsRefused)
{
    TestPC pc = answering("{}");
    // Qt writes a number that is not finite as null, so without a check the profile would reach
    // the PC altered. The number sits inside an object inside an array, so the check has to look
    // into nested values.
    const QJsonObject profile = {{"ServiceMonitors", QJsonArray{QJsonObject{{"Weight", std::nan("")}}}}};
    EXPECT_TRUE(failureOf([&] { pc.client().read(DiagnosticPage::performance, 24, profile); })
                    .startsWith(QStringLiteral("Invalid number value")));
    EXPECT_EQ(pc.pc().requests().size(), 0);
}

} // namespace
} // namespace ov

namespace ov {
namespace {

using namespace test;

// The fake PC's own check: programs that differ from the console's are noticed.
TEST(DirectWinRMReadTest, TheFakePCNoticesProgramsThatAreNotTheConsoles)
{
    const QByteArray runner = windowsPrograms().value(QStringLiteral("DirectDiagnostics.ps1"));
    const QByteArray core = windowsPrograms().value(QStringLiteral("Core.psm1")).toBase64();
    // Rebuilds the form of a real program: a first line that assigns the request as base64, then
    // the runner's text, and the whole encoded as base64 again.
    const auto programOf = [](const QByteArray& request, const QByteArray& rest) {
        return ("$requestBase64 = '" + request.toBase64() + "'\n" + rest).toBase64();
    };
    // Each row lists all the problems expected, in order, not just the first. The changed runner
    // reports one problem although its request is empty, so the request's members are judged only
    // once the runner is recognized.
    const struct {
        const char* what;
        QByteArray program;
        QStringList problems;
    } cases[] = {
        {"hours out of range, a module short",
         programOf("{\"section\":\"Probe\",\"hours\":0,\"sources\":[\"" + core + "\"],\"profile\":{}}", runner),
         {"request: hours", "request: sources are not 2 modules"}},
        {"a fifth member, modules swapped",
         programOf("{\"section\":\"Software\",\"hours\":2,\"sources\":[\"" + windowsPrograms().value("SoftwareCollector.psm1").toBase64()
                       + "\",\"" + core + "\"],\"profile\":{},\"x\":1}",
                   runner),
         {"request: members hours,profile,section,sources,x", "request: source 0 is not Core.psm1",
          "request: source 1 is not SoftwareCollector.psm1"}},
        {"the runner changed", programOf("{}", runner + "\n"), {"program: the rest is no runner of the bundle"}},
        {"the request not compact", programOf("{ \"operation\": \"list\" }", windowsPrograms().value("DirectScheduledTasks.ps1")),
         {"program: the request is not compact JSON"}},
        {"no request line", QByteArray("Write-Output 1").toBase64(), {"program: no $requestBase64 line"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPC pc([](const FakeWinRM::Command&) { return markedOutput(marker, "{}"); });
        // Calls run() directly, because read() builds the program itself and would not send a
        // wrong one.
        pc.client().run(c.program, QString::fromLatin1(marker), std::chrono::seconds(60), {});
        EXPECT_EQ(pc.pc().problems(), c.problems);
    }
}

} // namespace
} // namespace ov
