#include "collect/windows/DirectWinRM.h"
#include "collect/windows/WinRMRequest.h"

#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

const QString endpoint = QStringLiteral("https://PC01.corp.example:5986/wsman");
const QString messageID = QStringLiteral("uuid:5F0D3C1A-9B2E-4C7D-8A61-3E2F4B5C6D7E");
const QString shell = QStringLiteral("4283CBDC-3706-415B-88BD-B385F3E51A53");
const QString command = QStringLiteral("CF84C20A-0A35-43FA-AF78-0B4711DA5F30");

QByteArray written(const WinRMRequest& request)
{
    return WinRMRequest::envelope(endpoint, request.action, request.shell, request.options, request.body,
                                  request.deadline, messageID)
        .toUtf8();
}

TEST(WinRMRequestTest, WritesTheSixRequestsByteForByte)
{
    const struct {
        const char* golden;
        WinRMRequest request;
    } cases[] = {
        {"create.xml", WinRMRequest::create()},
        {"command.xml", WinRMRequest::command(shell)},
        {"send.xml", WinRMRequest::send(shell, command, "Write-Output 'hi'", false)},
        {"send-end.xml", WinRMRequest::send(shell, command, "Write-Output 'hi'", true)},
        {"receive.xml", WinRMRequest::receive(shell, command)},
        {"signal.xml", WinRMRequest::signal(shell, command)},
        {"delete.xml", WinRMRequest::remove(shell)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(c.request), test::fixture(QStringLiteral("winrm-requests/") + c.golden)) << c.golden;
}

TEST(WinRMRequestTest, StepsAndClosingHaveTheirDeadlines)
{
    for (const WinRMRequest& step : {WinRMRequest::create(), WinRMRequest::command(shell),
                                     WinRMRequest::send(shell, command, "x", true), WinRMRequest::receive(shell, command)})
        EXPECT_EQ(step.deadline, 25) << step.action.toStdString();
    EXPECT_EQ(WinRMRequest::signal(shell, command).deadline, 5);
    EXPECT_EQ(WinRMRequest::remove(shell).deadline, 5);
}

TEST(WinRMRequestTest, OperationTimeoutIsTheDeadlineLessOneWithinOneToTwenty)
{
    const struct {
        int deadline;
        const char* expected;
    } cases[] = {{25, "PT20S"}, {5, "PT4S"}, {1, "PT1S"}, {2, "PT1S"}, {0, "PT1S"}, {-3, "PT1S"},
                 {21, "PT20S"}, {22, "PT20S"}, {60, "PT20S"}};
    for (const auto& c : cases)
        EXPECT_EQ(WinRMRequest::operationTimeout(c.deadline), QString::fromLatin1(c.expected)) << c.deadline;
}

TEST(WinRMRequestTest, WritesTheGivenOptionsInOrderAndNoSetsWhenThereAreNone)
{
    const QString text = WinRMRequest::envelope(endpoint, QStringLiteral("urn:a"), std::nullopt,
                                                {{QStringLiteral("B"), QStringLiteral("2")},
                                                 {QStringLiteral("A"), QStringLiteral("1")}},
                                                {}, 60, messageID);
    EXPECT_TRUE(text.contains(QStringLiteral("<w:OperationTimeout>PT20S</w:OperationTimeout><w:OptionSet><w:Option "
                                             "Name=\"B\">2</w:Option><w:Option Name=\"A\">1</w:Option></w:OptionSet>\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("<s:Body></s:Body>\n</s:Envelope>")));
    const QString bare = WinRMRequest::envelope(endpoint, QStringLiteral("urn:a"), std::nullopt, {}, {}, 1, messageID);
    EXPECT_TRUE(bare.contains(QStringLiteral("<w:OperationTimeout>PT1S</w:OperationTimeout>\n  </s:Header>")));
    EXPECT_FALSE(bare.contains(QStringLiteral("SelectorSet")));
    EXPECT_FALSE(bare.contains(QStringLiteral("OptionSet")));
}

TEST(WinRMRequestTest, ThePieceOfInputIsStandardBase64)
{
    const QByteArray bytes("\x00\xff\xfe\x01 binary", 11);
    const WinRMRequest piece = WinRMRequest::send(shell, command, bytes, true);
    EXPECT_TRUE(piece.body.contains(QStringLiteral("End=\"true\">AP/+ASBiaW5hcnk=</rsp:Stream>")));
    // An empty piece is written as an empty stream, not a self-closing one.
    EXPECT_TRUE(WinRMRequest::send(shell, command, {}, true).body.endsWith(QStringLiteral("End=\"true\"></rsp:Stream></rsp:Send>")));
}

TEST(WinRMRequestTest, TheBootstrapReadsTheProgramFromStandardInput)
{
    const QString& bootstrap = DirectWinRM::bootstrap();
    EXPECT_EQ(bootstrap.size(), 355);
    const QString prefix = QStringLiteral("-NoLogo -NoProfile -NonInteractive -EncodedCommand ");
    ASSERT_TRUE(bootstrap.startsWith(prefix));
    const QString encoded = bootstrap.mid(prefix.size());
    EXPECT_EQ(encoded.size(), 304);
    const QByteArray utf16 = text::decodeBase64Strict(encoded.toLatin1()).value_or(QByteArray());
    ASSERT_EQ(utf16.size(), 228);
    const QString script = QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
    EXPECT_EQ(script, QStringLiteral("& ([ScriptBlock]::Create([Text.Encoding]::UTF8.GetString([Convert]::"
                                     "FromBase64String([Console]::In.ReadToEnd()))))"));
    // Low byte first, no byte-order mark.
    EXPECT_EQ(utf16.left(4), QByteArray("&\0 \0", 4));
    EXPECT_EQ(&DirectWinRM::bootstrap(), &bootstrap);
}

} // namespace
} // namespace ov
