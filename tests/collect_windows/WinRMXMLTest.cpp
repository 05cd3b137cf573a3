#include "collect/windows/WinRMXML.h"

#include "platform/Text.h"
#include "platform/XmlMarkup.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace ov {
namespace {

const QString invalidOrOversized = QStringLiteral("Invalid or oversized WinRM SOAP response.");
const QString notSoap = QStringLiteral("The endpoint did not return a valid WinRM SOAP response.");

QString failureOf(QByteArrayView body)
{
    try {
        WinRMXML::parse(body);
    } catch (const OVError& error) {
        return error.description();
    }
    return QStringLiteral("(parsed)");
}

QByteArray decoded(const WinRMXML& reply, const QString& name)
{
    QByteArray bytes;
    for (const WinRMXML::Stream& stream : reply.streams()) {
        if (stream.name != name)
            continue;
        QString content = stream.content;
        content.removeIf([](QChar c) { return c.isSpace(); });
        const std::optional<QByteArray> piece = text::decodeBase64Strict(content.toLatin1());
        EXPECT_TRUE(piece.has_value()) << stream.content.left(40).toStdString();
        bytes += piece.value_or(QByteArray());
    }
    return bytes;
}

// Short outputs are compared as they are, long ones by SHA-256.
QByteArray digestOrBytes(const QByteArray& bytes)
{
    if (bytes.size() <= 64)
        return bytes;
    return "sha256:" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

struct Recorded {
    const char* file;
    std::optional<QString> relatesTo;
    std::optional<QString> shellID;
    std::optional<QString> commandID;
    std::optional<QString> responseCommand;
    bool fault = false;
    std::optional<QString> faultCode;
    QString faultMessage;
    bool done = false;
    std::optional<qint64> exitCode;
    int streams = 0;
    QByteArray stdoutBytes;
    QByteArray stderrBytes;
};

void PrintTo(const Recorded& recorded, std::ostream* os) { *os << recorded.file; }

const QString timedOut = QStringLiteral(
    "The WS-Management service cannot complete the operation within the time specified in OperationTimeout.");

const std::vector<Recorded> recordedReplies = {
    {.file = "create-response.1.xml",
     .relatesTo = "uuid:FC40E3CD-53E9-4315-B486-6D538B25D1F5",
     .shellID = "4283CBDC-3706-415B-88BD-B385F3E51A53"},
    {.file = "create-response-activityid.1.xml",
     .relatesTo = "uuid:81154310-1C68-4690-9BD0-EA693328825B",
     .shellID = "CCF84E0D-D0B5-4CFB-95B5-BCF3BFE15F36"},
    {.file = "create-response-pretty.1.xml",
     .relatesTo = "uuid:D00059E8-57D6-4035-AD8D-3EDC495DA163",
     .shellID = "67A74734-DD32-4F10-89DE-49A060483810"},
    {.file = "create-response-psrp.1.xml",
     .relatesTo = "uuid:58DF0B42-C8E4-41E9-B4F9-8739769896A0",
     .shellID = "181FAB57-2B66-4B0F-AF8E-2CE226CD4B6E"},
    {.file = "command-response.1.xml",
     .relatesTo = "uuid:109656EA-8D8A-46E9-BE22-5AA2199C7A7A",
     .commandID = "CF84C20A-0A35-43FA-AF78-0B4711DA5F30"},
    {.file = "send-response.1.xml", .relatesTo = "uuid:221CD7F2-D09E-4512-BACC-EFCBA50775A3"},
    {.file = "signal-response.1.xml", .relatesTo = "uuid:39F0C1EF-D3FD-4905-A01D-5524640DDD61"},
    {.file = "delete-response.1.xml", .relatesTo = "uuid:CFC01FC6-2D1B-4B58-990E-8708C586CB73"},
    {.file = "receive-done-exit0.1.xml",
     .relatesTo = "uuid:4CECD2A8-45E1-4835-B5D9-F4CEB4308A0F",
     .responseCommand = "CF84C20A-0A35-43FA-AF78-0B4711DA5F30",
     .done = true,
     .exitCode = 0,
     .streams = 3,
     .stdoutBytes = "hi\r\n"},
    {.file = "receive-done-exit0.2.xml",
     .relatesTo = "uuid:ED6D6F9B-0B0B-43FF-9767-6824A80562E1",
     .responseCommand = "B0973E54-434E-4D99-B4BE-ADE584CE3BFB",
     .done = true,
     .exitCode = 0,
     .streams = 5,
     .stdoutBytes = "output 1\noutput 2\n"},
    {.file = "receive-done-exit1-stderr.1.xml",
     .relatesTo = "uuid:04B0C60D-4F38-4727-A2C3-D0D945229C6D",
     .responseCommand = "D37A8327-79AD-452F-BE0D-4B99A96B4A0B",
     .done = true,
     .exitCode = 1,
     .streams = 4,
     .stdoutBytes = "out \r\n",
     .stderrBytes = "err \r\n"},
    {.file = "receive-done-exit123-no-streams.1.xml",
     .relatesTo = "uuid:6c68191c-8385-4816-506a-0769cb9f3f4e",
     .responseCommand = "4531DAA3-60C2-4CAD-9FCA-F433101DAC8A",
     .done = true,
     .exitCode = 123},
    {.file = "receive-done-unicode-utf8.1.xml",
     .relatesTo = "uuid:DC2D88AF-5E3D-48A2-B6DC-FC4E5079ECD6",
     .responseCommand = "1B922CC0-CE49-4A7E-AC46-B01C472B49A9",
     .done = true,
     .exitCode = 0,
     .streams = 4,
     .stdoutBytes = QString::fromUtf8("こんにちは\n").toUtf8()},
    {.file = "receive-done-ipconfig-pretty.1.xml",
     .relatesTo = "uuid:11111111-1111-1111-1111-111111111111",
     .responseCommand = "11111111-1111-1111-1111-111111111114",
     .done = true,
     .exitCode = 0,
     .streams = 4,
     .stdoutBytes = "sha256:7bae770082fc203ebe481ba20e0cfc1e444ab3583fcb5018f105b6a311856d37"},
    {.file = "receive-done-omi-no-exitcode.1.xml",
     .relatesTo = "uuid:E22E9766-0817-4056-99F8-EB5997BC2138",
     .done = true},
    {.file = "receive-psrp-done-large-stream.1.xml",
     .relatesTo = "uuid:E6BD7127-5640-42E6-9DF0-F86694EDFB85",
     .responseCommand = "D3C3D95E-FA32-4D95-BEDF-3B7A81094D3B",
     .done = true,
     .exitCode = 0,
     .streams = 2,
     .stdoutBytes = "sha256:9227b8966cef0aae9d5bbb35d973ff3c3ddc4e07b61849810b8893637737587e"},
    {.file = "receive-psrp-no-commandstate.1.xml",
     .relatesTo = "uuid:D90B5F5D-FE51-4D0C-9C9D-61BA36343889",
     .streams = 2,
     .stdoutBytes = "sha256:20430c03411ee48e388a7968487359510e10c37ec66b6ec071b5a0fb30d032ca"},
    {.file = "receive-running.1.xml",
     .relatesTo = "uuid:AC9A2078-650B-4F5A-8023-6A37A2F06331",
     .responseCommand = "D644AE56-61E5-4C1A-A135-E599B76B3035",
     .streams = 2,
     .stdoutBytes = "hi\n"},
    {.file = "receive-running-stdout-stderr.1.xml",
     .relatesTo = "uuid:18A52A06-9027-41DC-8850-3F244595AF62",
     .responseCommand = "1A6DEE6B-EC68-4DD6-87E9-030C0048ECC4",
     .streams = 2,
     .stdoutBytes = "That's all folks!!!",
     .stderrBytes = "This is stderr, I'm pretty sure!"},
    {.file = "fault-operation-timeout.1.xml",
     .relatesTo = "uuid:9BE5F54A-6B47-487D-9ACD-65201E650446",
     .fault = true,
     .faultCode = "2150858793",
     .faultMessage = timedOut},
    {.file = "fault-operation-timeout.2.xml",
     .relatesTo = "uuid:e54190b3-e060-4b5c-4779-b63ab4963bac",
     .fault = true,
     .faultCode = "2150858793",
     .faultMessage = timedOut},
    {.file = "fault-invalid-selectors-command-id.1.xml",
     .relatesTo = "uuid:1E4F574C-3C19-46E9-A544-B71D78C95E7B",
     .fault = true,
     .faultCode = "2150858843",
     .faultMessage = "The WS-Management service cannot process the request because the request contained invalid "
                     "selectors for the resource."},
    {.file = "fault-invalid-parameter-provider.1.xml",
     .relatesTo = "uuid:78391CE9-CBCD-4353-AA5E-E73C62791A04",
     .fault = true,
     .faultCode = "87",
     .faultMessage = "The parameter is incorrect."},
    {.file = "fault-invalid-parameter-provider.2.xml",
     .relatesTo = "uuid:a82b5f24-7a6c-4170-8cd1-d2031b1203fd",
     .fault = true,
     .faultCode = "87",
     .faultMessage = "The parameter is incorrect."},
    {.file = "fault-must-understand.1.xml",
     .relatesTo = "uuid:eaa98952-3188-458f-b265-b03ace115f20",
     .fault = true,
     .faultMessage = "The WS-Management service cannot process a SOAP header in the request that is marked as "
                     "mustUnderstand by the client.  This could be caused by the use of a version of the protocol "
                     "which is not supported, or may be an incompatibility  between the client and server "
                     "implementations."},
    {.file = "fault-schema-validation.1.xml",
     .relatesTo = "uuid.761ca906-0bf0-41bb-a9d9-4cbbca986aeb",
     .fault = true,
     .faultCode = "2150858817",
     .faultMessage = "The SOAP XML in the message does not match the corresponding XML schema definition. Change "
                     "the XML and retry."},
    {.file = "fault-wmi-nested-wsmanfault.1.xml",
     .relatesTo = "uuid:0CB1C49A-5054-4C12-AF30-FC60BE995DD9",
     .fault = true,
     .faultCode = "2150858778",
     .faultMessage = "The data source could not process the filter. The filter might be missing or it might be "
                     "invalid. Change the filter and try the request again."},
    {.file = "fault-quota-limit-wmierror.1.xml",
     .fault = true,
     .faultMessage = "The WS-Management service cannot process the request. The maximum number of concurrent shells "
                     "for this user has been exceeded. Close existing shells or raise the quota for this user."},
    {.file = "fault-internal-error-omi.1.xml",
     .relatesTo = "uuid:AC61AF91-4AA9-428E-9294-670B4C5752A8",
     .fault = true,
     .faultMessage = "get-instance: instance name parameter is missing"},
};

class RecordedReply : public testing::TestWithParam<Recorded> {};

TEST_P(RecordedReply, GivesTheFactsTheClientKeeps)
{
    const Recorded& expected = GetParam();
    const WinRMXML reply = WinRMXML::parse(test::fixture(QStringLiteral("winrm/") + expected.file));
    EXPECT_EQ(reply.relatesTo(), expected.relatesTo);
    EXPECT_EQ(reply.shellID(), expected.shellID);
    EXPECT_EQ(reply.commandID(), expected.commandID);
    EXPECT_EQ(reply.responseCommand(), expected.responseCommand);
    EXPECT_EQ(reply.fault(), expected.fault);
    EXPECT_EQ(reply.faultCode(), expected.faultCode);
    EXPECT_EQ(reply.faultMessage(), expected.faultMessage);
    EXPECT_EQ(reply.done(), expected.done);
    EXPECT_EQ(reply.exitCode(), expected.exitCode);
    EXPECT_EQ(reply.streams().size(), expected.streams);
    EXPECT_EQ(digestOrBytes(decoded(reply, QStringLiteral("stdout"))), expected.stdoutBytes);
    EXPECT_EQ(digestOrBytes(decoded(reply, QStringLiteral("stderr"))), expected.stderrBytes);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordedReply, testing::ValuesIn(recordedReplies),
                         [](const testing::TestParamInfo<Recorded>& info) {
                             QString name = QString::fromLatin1(info.param.file).chopped(4);
                             name.replace(u'-', u'_').replace(u'.', u'_');
                             return name.toStdString();
                         });

TEST(WinRMXMLTest, EveryRecordedReplyIsInTheTable)
{
    std::set<QString> listed;
    for (const Recorded& recorded : recordedReplies)
        listed.insert(QString::fromLatin1(recorded.file));
    const QStringList files = QDir(test::fixturePath(QStringLiteral("winrm"))).entryList({QStringLiteral("*.xml")});
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        if (file == u"fault-access-denied-detail-fragment.1.xml")
            continue;
        EXPECT_TRUE(listed.count(file)) << file.toStdString();
    }
}

TEST(WinRMXMLTest, RecordedStreamsKeepTheirCommandAndTrimmedContent)
{
    const WinRMXML reply = WinRMXML::parse(test::fixture(QStringLiteral("winrm/receive-done-exit0.1.xml")));
    const QString command = QStringLiteral("CF84C20A-0A35-43FA-AF78-0B4711DA5F30");
    const QList<WinRMXML::Stream> expected = {
        {QStringLiteral("stdout"), command, QStringLiteral("aGkNCg==")},
        {QStringLiteral("stdout"), command, QString()},
        {QStringLiteral("stderr"), command, QString()},
    };
    EXPECT_EQ(reply.streams(), expected);
    const WinRMXML runspace = WinRMXML::parse(test::fixture(QStringLiteral("winrm/receive-psrp-no-commandstate.1.xml")));
    for (const WinRMXML::Stream& stream : runspace.streams())
        EXPECT_FALSE(stream.command.has_value());
}

TEST(WinRMXMLTest, ADetailFragmentIsNoEnvelope)
{
    EXPECT_EQ(failureOf(test::fixture(QStringLiteral("winrm/fault-access-denied-detail-fragment.1.xml"))), notSoap);
}

// A minimal envelope around `body`, with the usual Windows prefixes.
QByteArray envelope(const QByteArray& body, const QByteArray& header = {})
{
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:w=\"http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd\" "
           "xmlns:rsp=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell\">"
           "<s:Header>"
        + header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

QByteArray stream(const QByteArray& content, const QByteArray& name = "stdout")
{
    return "<rsp:Stream Name=\"" + name + "\">" + content + "</rsp:Stream>";
}

TEST(WinRMXMLTest, RefusesBeforeParsing)
{
    const QByteArray valid = envelope("<rsp:ReceiveResponse/>");
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"document type", "<!DOCTYPE s:Envelope>" + valid},
        {"document type inside", valid.left(20) + "<!DOCTYPE" + valid.mid(20)},
        {"entity declaration", "<!ENTITY x \"y\">" + valid},
        {"invalid UTF-8", envelope("<rsp:Stream Name=\"stdout\">\xff</rsp:Stream>")},
        {"encoded surrogate", envelope("<rsp:Stream Name=\"stdout\">\xed\xa0\x80</rsp:Stream>")},
        {"overlong form", envelope("<rsp:Stream Name=\"stdout\">\xc0\xaf</rsp:Stream>")},
        {"cut sequence at the end", valid + "\xe3\x81"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.body), invalidOrOversized) << c.what;
    // The check is exact: other letter cases are left to the parser, which
    // refuses them as malformed.
    EXPECT_EQ(failureOf("<!doctype x>" + valid), notSoap);
}

TEST(WinRMXMLTest, TakesOneMebibyteAndNotOneByteMore)
{
    QByteArray body = envelope("<rsp:ReceiveResponse/>");
    // Pad with white space after the root, which a document may carry.
    body += QByteArray(WinRMXML::maxReplyBytes - body.size(), ' ');
    ASSERT_EQ(body.size(), 1048576);
    EXPECT_NO_THROW(WinRMXML::parse(body));
    body += ' ';
    EXPECT_EQ(failureOf(body), invalidOrOversized);
}

TEST(WinRMXMLTest, RefusesWhatIsNoSoap12Envelope)
{
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"empty body", ""},
        {"white space only", "  \n"},
        {"HTML error page", "<html><body>Bad Request</body></html>"},
        {"SOAP 1.1 envelope", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope>"},
        {"Envelope without namespace", "<Envelope><Body/></Envelope>"},
        {"right namespace, other name", "<s:Body xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"/>"},
        {"unbound prefix", "<s:Envelope><s:Body/></s:Envelope>"},
        {"unclosed", envelope("<rsp:ReceiveResponse>")},
        {"two roots", envelope("") + envelope("")},
        {"undeclared entity", envelope("<rsp:CommandId>&x;</rsp:CommandId>")},
        {"text before the root", "x" + envelope("")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.body), notSoap) << c.what;
}

TEST(WinRMXMLTest, MatchesNamespacesNotPrefixes)
{
    // The shell namespace under the prefix "p", and "rsp" bound to another one.
    const QByteArray body =
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:x=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:p=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell\" "
        "xmlns:rsp=\"http://example.invalid/other\"><e:Header><x:RelatesTo>uuid:1</x:RelatesTo></e:Header><e:Body>"
        "<rsp:CommandId>AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA</rsp:CommandId>"
        "<p:CommandId>BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB</p:CommandId>"
        "<rsp:Stream Name=\"stdout\">AAAA</rsp:Stream>"
        "<CommandState xmlns=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell\" CommandId=\"c\" "
        "State=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell/CommandState/Done\"/>"
        "</e:Body></e:Envelope>";
    const WinRMXML reply = WinRMXML::parse(body);
    EXPECT_EQ(reply.relatesTo(), QStringLiteral("uuid:1"));
    EXPECT_EQ(reply.commandID(), QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB"));
    EXPECT_TRUE(reply.streams().isEmpty());
    EXPECT_TRUE(reply.done());
    EXPECT_EQ(reply.responseCommand(), QStringLiteral("c"));
    // A Fault outside the SOAP namespace is no fault.
    EXPECT_FALSE(WinRMXML::parse(envelope("<Fault><Reason><Text>x</Text></Reason></Fault>")).fault());
}

TEST(WinRMXMLTest, AllowsThirtyFiveOpenElements)
{
    // The envelope and body make two; nest the rest.
    const auto nested = [](int depth) {
        QByteArray inner;
        for (int i = 0; i < depth; ++i)
            inner += "<a>";
        for (int i = 0; i < depth; ++i)
            inner += "</a>";
        return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>" + inner + "</s:Body></s:Envelope>";
    };
    EXPECT_NO_THROW(WinRMXML::parse(nested(33)));
    EXPECT_EQ(failureOf(nested(34)), notSoap);
}

TEST(WinRMXMLTest, RefusesAnElementWithTooManyAttributes)
{
    const auto withAttributes = [](int count) {
        QByteArray tag = "<rsp:Stream Name=\"stdout\"";
        for (int i = 1; i < count; ++i)
            tag += " a" + QByteArray::number(i) + "=\"\"";
        return envelope("<rsp:ReceiveResponse>" + tag + ">AAAA</rsp:Stream></rsp:ReceiveResponse>");
    };
    EXPECT_EQ(WinRMXML::parse(withAttributes(xmlmarkup::maxAttributes)).streams().size(), 1);
    EXPECT_EQ(failureOf(withAttributes(xmlmarkup::maxAttributes + 1)), notSoap);
    // Just under the size cap, refused before the tokenizer sees it.
    const QByteArray huge = withAttributes(100'000);
    ASSERT_LT(huge.size(), WinRMXML::maxReplyBytes);
    EXPECT_EQ(failureOf(huge), notSoap);
}

TEST(WinRMXMLTest, HoldsAtMost128StreamsAndNoElementAfterThem)
{
    const auto streams = [](int count, const QByteArray& after = {}) {
        QByteArray body;
        for (int i = 0; i < count; ++i)
            body += stream("AAAA");
        return envelope("<rsp:ReceiveResponse>" + body + after + "</rsp:ReceiveResponse>");
    };
    EXPECT_EQ(WinRMXML::parse(streams(128)).streams().size(), 128);
    EXPECT_EQ(failureOf(streams(129)), notSoap);
    EXPECT_EQ(failureOf(streams(128, "<rsp:CommandState/>")), notSoap);
    EXPECT_TRUE(WinRMXML::parse(streams(127, "<rsp:CommandState State=\"" + WinRMXML::shell.toLatin1()
                                                 + "/CommandState/Done\"/>"))
                    .done());
}

TEST(WinRMXMLTest, BoundsEveryText)
{
    const QByteArray fullStream(WinRMXML::maxStreamTextBytes, 'A');
    EXPECT_EQ(WinRMXML::parse(envelope(stream(fullStream))).streams().at(0).content.size(), 393216);
    EXPECT_EQ(failureOf(envelope(stream(fullStream + "A"))), notSoap);
    // White space counts while the text is gathered, although it is trimmed later.
    EXPECT_EQ(failureOf(envelope(stream(fullStream + "\n"))), notSoap);

    const QByteArray fullText(WinRMXML::maxTextBytes, 'x');
    EXPECT_NO_THROW(WinRMXML::parse(envelope("<rsp:CommandId>" + fullText + "</rsp:CommandId>")));
    EXPECT_EQ(failureOf(envelope("<rsp:CommandId>" + fullText + "x</rsp:CommandId>")), notSoap);
    // Elements that are not kept are bounded too, and a Stream outside the shell namespace is one of them.
    EXPECT_EQ(failureOf(envelope("<other>" + fullText + "x</other>")), notSoap);
    EXPECT_EQ(failureOf(envelope("<Stream Name=\"stdout\">" + fullText + "x</Stream>")), notSoap);
    // The limit is in UTF-8 bytes: 1,365 three-byte characters fit, 1,366 do not.
    const QByteArray threeBytes = QString(1365, QChar(0x3042)).toUtf8();
    EXPECT_NO_THROW(WinRMXML::parse(envelope("<x>" + threeBytes + "a</x>")));
    EXPECT_EQ(failureOf(envelope("<x>" + threeBytes + "ab</x>")), notSoap);
    // Entities are counted as the characters they stand for.
    EXPECT_NO_THROW(WinRMXML::parse(envelope("<x>" + QByteArray(4095, 'x') + "&amp;</x>")));
    EXPECT_EQ(failureOf(envelope("<x>" + QByteArray(4096, 'x') + "&amp;</x>")), notSoap);
}

TEST(WinRMXMLTest, ASelectorWinsOverTheShellElementWhicheverComesFirst)
{
    const QByteArray selector = "<w:SelectorSet><w:Selector Name=\"shellID\">SELECTOR</w:Selector></w:SelectorSet>";
    const QByteArray element = "<rsp:Shell><rsp:ShellId>ELEMENT</rsp:ShellId></rsp:Shell>";
    EXPECT_EQ(WinRMXML::parse(envelope(selector + element)).shellID(), QStringLiteral("SELECTOR"));
    EXPECT_EQ(WinRMXML::parse(envelope(element + selector)).shellID(), QStringLiteral("SELECTOR"));
    EXPECT_EQ(WinRMXML::parse(envelope(element)).shellID(), QStringLiteral("ELEMENT"));
    // A selector of another name is not the shell.
    EXPECT_EQ(WinRMXML::parse(envelope("<w:Selector Name=\"CommandId\">C</w:Selector>")).shellID(), std::nullopt);
}

TEST(WinRMXMLTest, ReadsExitCodesAsSignedDecimals)
{
    const struct {
        QByteArray text;
        std::optional<qint64> exitCode;
    } cases[] = {
        {"-1", -1},
        {"+7", 7},
        {" 42\n", 42},
        {"2147483648", 2147483648},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinRMXML::parse(envelope("<rsp:ExitCode>" + c.text + "</rsp:ExitCode>")).exitCode(), c.exitCode)
            << c.text.toStdString();
}

TEST(WinRMXMLTest, DoneOnlyForTheDoneState)
{
    const auto state = [](const QByteArray& value) {
        return WinRMXML::parse(envelope("<rsp:CommandState CommandId=\"C\" State=\"" + value + "\"/>"));
    };
    const QByteArray shell = WinRMXML::shell.toLatin1();
    EXPECT_TRUE(state(shell + "/CommandState/Done").done());
    EXPECT_FALSE(state(shell + "/CommandState/Running").done());
    EXPECT_FALSE(state(shell + "/CommandState/done").done());
    EXPECT_FALSE(state("Done").done());
    EXPECT_FALSE(WinRMXML::parse(envelope("<rsp:CommandState/>")).done());
}

TEST(WinRMXMLTest, FaultTextFallsBackToTheDetailMessage)
{
    const QByteArray fault =
        "<s:Fault><s:Code><s:Value>s:Receiver</s:Value></s:Code><s:Reason><s:Text xml:lang=\"en-US\">  </s:Text>"
        "</s:Reason><s:Detail><f:WSManFault xmlns:f=\"http://schemas.microsoft.com/wbem/wsman/1/wsmanfault\" "
        "Code=\"5\"><f:Message>Access is denied. </f:Message></f:WSManFault></s:Detail></s:Fault>";
    const WinRMXML reply = WinRMXML::parse(envelope(fault));
    EXPECT_TRUE(reply.fault());
    EXPECT_EQ(reply.faultCode(), QStringLiteral("5"));
    EXPECT_EQ(reply.faultMessage(), QStringLiteral("Access is denied."));
    // Texts and WSManFault codes before a fault starts are not fault facts.
    const WinRMXML early = WinRMXML::parse(envelope("<Text>early</Text><WSManFault Code=\"1\"/>"));
    EXPECT_FALSE(early.fault());
    EXPECT_EQ(early.faultCode(), std::nullopt);
    EXPECT_EQ(early.faultMessage(), QString());
}

TEST(WinRMXMLTest, DropsAStreamWithoutName)
{
    const WinRMXML reply = WinRMXML::parse(envelope("<rsp:Stream CommandId=\"C\">AAAA</rsp:Stream>" + stream("QQ==", "STDOUT")));
    ASSERT_EQ(reply.streams().size(), 1);
    EXPECT_EQ(reply.streams().at(0).name, QStringLiteral("STDOUT"));
}

TEST(WinRMXMLTest, IgnoresTheEncodingItsDeclarationNames)
{
    // Checked as UTF-8, parsed as UTF-8.
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                          + envelope("<rsp:CommandId>\xc3\xa9</rsp:CommandId>");
    EXPECT_EQ(WinRMXML::parse(body).commandID(), QString(QChar(0xe9)));
}

TEST(WinRMXMLTest, ChecksIdentifiers)
{
    const QString uuid = QStringLiteral("4283cbdc-3706-415B-88BD-B385F3E51A53");
    EXPECT_EQ(WinRMXML::identifier(uuid, QStringLiteral("shell")), uuid);
    EXPECT_EQ(WinRMXML::identifier(QStringLiteral("uuid:") + uuid, QStringLiteral("shell")), QStringLiteral("uuid:") + uuid);
    const auto failure = [](const std::optional<QString>& text, const QString& name) {
        try {
            WinRMXML::identifier(text, name);
        } catch (const OVError& error) {
            return error.description();
        }
        return QStringLiteral("(accepted)");
    };
    EXPECT_EQ(failure(std::nullopt, QStringLiteral("shell")), QStringLiteral("WinRM did not provide its shell ID."));
    EXPECT_EQ(failure(QString(), QStringLiteral("command")), QStringLiteral("WinRM did not provide its command ID."));
    const QString invalidCommand = QStringLiteral("WinRM returned an invalid command ID.");
    for (const QString& text : {QStringLiteral("uuid:"), QStringLiteral("UUID:") + uuid, QStringLiteral("{") + uuid + u'}',
                                uuid.chopped(1), uuid + u' ', QStringLiteral("uuid:uuid:") + uuid,
                                QStringLiteral("4283CBDC3706415B88BDB385F3E51A53"), QString(uuid).replace(0, 1, u'g'),
                                QStringLiteral("uuid.761ca906-0bf0-41bb-a9d9-4cbbca986aeb")})
        EXPECT_EQ(failure(text, QStringLiteral("command")), invalidCommand) << text.toStdString();
}

TEST(WinRMXMLTest, TheEmptyReaderHoldsNothing)
{
    const WinRMXML empty;
    EXPECT_FALSE(empty.relatesTo() || empty.shellID() || empty.commandID() || empty.responseCommand()
                 || empty.faultCode() || empty.exitCode());
    EXPECT_FALSE(empty.fault() || empty.done());
    EXPECT_TRUE(empty.faultMessage().isEmpty() && empty.streams().isEmpty());
}

} // namespace
} // namespace ov
