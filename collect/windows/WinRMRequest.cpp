#include "collect/windows/WinRMRequest.h"

#include "collect/windows/DirectWinRM.h"
#include "collect/windows/WinRMXML.h"

#include <algorithm>

namespace ov {

namespace {

// The Microsoft WS-Management extensions, used in requests only.
const QString extensions = QStringLiteral("http://schemas.microsoft.com/wbem/wsman/1/wsman.xsd");

QString shellAction(const char* suffix)
{
    return WinRMXML::shell + QLatin1StringView(suffix);
}

} // namespace

WinRMRequest WinRMRequest::create()
{
    return {WinRMXML::create,
            std::nullopt,
            {{QStringLiteral("WINRS_NOPROFILE"), QStringLiteral("TRUE")},
             {QStringLiteral("WINRS_CODEPAGE"), QStringLiteral("65001")}},
            QStringLiteral("<rsp:Shell><rsp:InputStreams>stdin</rsp:InputStreams>"
                           "<rsp:OutputStreams>stdout stderr</rsp:OutputStreams></rsp:Shell>"),
            stepDeadline};
}

WinRMRequest WinRMRequest::command(const QString& shell)
{
    return {shellAction("/Command"),
            shell,
            {{QStringLiteral("WINRS_CONSOLEMODE_STDIN"), QStringLiteral("FALSE")},
             {QStringLiteral("WINRS_SKIP_CMD_SHELL"), QStringLiteral("TRUE")}},
            QStringLiteral("<rsp:CommandLine><rsp:Command>powershell.exe</rsp:Command><rsp:Arguments>")
                + DirectWinRM::bootstrap() + QStringLiteral("</rsp:Arguments></rsp:CommandLine>"),
            stepDeadline};
}

WinRMRequest WinRMRequest::send(const QString& shell, const QString& command, QByteArrayView input, bool end)
{
    return {shellAction("/Send"),
            shell,
            {},
            QStringLiteral("<rsp:Send><rsp:Stream Name=\"stdin\" CommandId=\"") + command
                + (end ? QStringLiteral("\" End=\"true\">") : QStringLiteral("\">"))
                + QString::fromLatin1(input.toByteArray().toBase64()) + QStringLiteral("</rsp:Stream></rsp:Send>"),
            stepDeadline};
}

WinRMRequest WinRMRequest::receive(const QString& shell, const QString& command)
{
    return {shellAction("/Receive"),
            shell,
            {},
            QStringLiteral("<rsp:Receive><rsp:DesiredStream CommandId=\"") + command
                + QStringLiteral("\">stdout stderr</rsp:DesiredStream></rsp:Receive>"),
            stepDeadline};
}

WinRMRequest WinRMRequest::signal(const QString& shell, const QString& command)
{
    return {shellAction("/Signal"),
            shell,
            {},
            QStringLiteral("<rsp:Signal CommandId=\"") + command + QStringLiteral("\"><rsp:Code>") + WinRMXML::shell
                + QStringLiteral("/signal/terminate</rsp:Code></rsp:Signal>"),
            closeDeadline};
}

WinRMRequest WinRMRequest::remove(const QString& shell)
{
    return {WinRMXML::delete_, shell, {}, {}, closeDeadline};
}

QString WinRMRequest::operationTimeout(int deadline)
{
    return QStringLiteral("PT%1S").arg(std::clamp(deadline - 1, 1, 20));
}

QString WinRMRequest::envelope(const QString& endpoint, const QString& action, const std::optional<QString>& shell,
                               const WinRMOptions& options, const QString& body, int deadline,
                               const QString& messageID)
{
    QString text;
    text.reserve(1536 + body.size());
    text += QStringLiteral("<s:Envelope xmlns:s=\"") + WinRMXML::soap + QStringLiteral("\" xmlns:a=\"")
          + WinRMXML::addressing + QStringLiteral("\" xmlns:w=\"") + WinRMXML::management
          + QStringLiteral("\" xmlns:rsp=\"") + WinRMXML::shell + QStringLiteral("\" xmlns:v=\"") + extensions
          + QStringLiteral("\">\n");
    text += QStringLiteral("  <s:Header>\n");
    text += QStringLiteral("    <a:To>") + endpoint + QStringLiteral("</a:To>\n");
    text += QStringLiteral("    <w:ResourceURI s:mustUnderstand=\"true\">") + WinRMXML::shell
          + QStringLiteral("/cmd</w:ResourceURI>\n");
    text += QStringLiteral("    <a:ReplyTo><a:Address s:mustUnderstand=\"true\">") + WinRMXML::addressing
          + QStringLiteral("/role/anonymous</a:Address></a:ReplyTo>\n");
    text += QStringLiteral("    <a:Action s:mustUnderstand=\"true\">") + action + QStringLiteral("</a:Action>\n");
    text += QStringLiteral("    <w:MaxEnvelopeSize s:mustUnderstand=\"true\">153600</w:MaxEnvelopeSize>\n");
    text += QStringLiteral("    <a:MessageID>") + messageID + QStringLiteral("</a:MessageID>\n");
    text += QStringLiteral("    <w:Locale xml:lang=\"en-US\" s:mustUnderstand=\"false\"/>\n");
    text += QStringLiteral("    <v:DataLocale xml:lang=\"en-US\" s:mustUnderstand=\"false\"/>\n");
    text += QStringLiteral("    <w:OperationTimeout>") + operationTimeout(deadline) + QStringLiteral("</w:OperationTimeout>");
    if (shell)
        text += QStringLiteral("<w:SelectorSet><w:Selector Name=\"ShellId\">") + *shell
              + QStringLiteral("</w:Selector></w:SelectorSet>");
    if (!options.isEmpty()) {
        text += QStringLiteral("<w:OptionSet>");
        for (const auto& [name, value] : options)
            text += QStringLiteral("<w:Option Name=\"") + name + QStringLiteral("\">") + value
                  + QStringLiteral("</w:Option>");
        text += QStringLiteral("</w:OptionSet>");
    }
    text += QStringLiteral("\n  </s:Header>\n");
    text += QStringLiteral("  <s:Body>") + body + QStringLiteral("</s:Body>\n");
    text += QStringLiteral("</s:Envelope>");
    return text;
}

} // namespace ov
