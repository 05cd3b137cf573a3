#include "collect/windows/DirectWinRM.h"

#include "collect/windows/WinRMFault.h"
#include "platform/Text.h"
#include "service/OVError.h"

#include <QUuid>

namespace ov {

namespace {

// The WS-Management fault code of an operation that ran out of its OperationTimeout.
const QString operationTimeoutCode = QStringLiteral("2150858793");
constexpr qsizetype faultTextLimit = 700;

} // namespace

const QString& DirectWinRM::bootstrap()
{
    static const QString text = [] {
        const QString script = QStringLiteral(
            "& ([ScriptBlock]::Create([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String([Console]::In."
            "ReadToEnd()))))");
        // -EncodedCommand takes UTF-16LE without a byte-order mark.
        QByteArray utf16;
        utf16.reserve(script.size() * 2);
        for (const QChar unit : script) {
            utf16.append(char(unit.unicode() & 0xff));
            utf16.append(char(unit.unicode() >> 8));
        }
        return QStringLiteral("-NoLogo -NoProfile -NonInteractive -EncodedCommand ") + QString::fromLatin1(utf16.toBase64());
    }();
    return text;
}

WinRMXML DirectWinRM::post(const WinRMRequest& request, std::stop_token stop) const
{
    return post(request.action, request.shell, request.options, request.body, request.deadline, std::move(stop));
}

WinRMXML DirectWinRM::post(const QString& action, const std::optional<QString>& shell, const WinRMOptions& options,
                           const QString& body, int deadline, std::stop_token stop) const
{
    const QString messageID = QStringLiteral("uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    HttpsRequest request;
    request.method = "POST";
    request.url = target_.endpoint();
    request.headers = {{"Content-Type", "application/soap+xml;charset=UTF-8"}};
    request.body = WinRMRequest::envelope(target_.endpointText(), action, shell, options, body, deadline, messageID)
                       .toUtf8();
    request.limits.idleTimeout = std::chrono::seconds(deadline);

    const WinRMHTTPSReply reply = transmit_(request, std::move(stop));
    const int status = reply.status;
    if (status == 401 || status == 403)
        throw OVError::invalid(
            QStringLiteral("WinRM rejected this Windows account or its remote-shell permissions (HTTP %1).").arg(status));
    if (status == 404)
        throw OVError::invalid(QStringLiteral("The PC does not expose WinRM at /wsman over HTTPS."));
    const bool success = status >= 200 && status <= 299;
    if (success && reply.body.isEmpty() && action == WinRMXML::delete_)
        return WinRMXML();

    WinRMXML parsed = WinRMXML::parse(reply.body);
    if (parsed.relatesTo() && parsed.relatesTo()->compare(messageID, Qt::CaseInsensitive) != 0)
        throw OVError::invalid(QStringLiteral("WinRM returned an unrelated SOAP response."));
    if (parsed.fault()) {
        if (parsed.faultCode() == operationTimeoutCode)
            throw WinRMFault::operationTimeout();
        const QString message = parsed.faultMessage().trimmed();
        if (message.isEmpty())
            throw OVError::invalid(QStringLiteral("WinRM reported a SOAP fault."));
        throw OVError::invalid(text::graphemePrefix(message, faultTextLimit));
    }
    if (success)
        return parsed;
    throw OVError::invalid(QStringLiteral("WinRM request failed (HTTP %1).").arg(status));
}

} // namespace ov
