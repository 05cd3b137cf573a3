#include "service/DesktopAuth.h"

#include "service/ModuleValues.h"
#include "service/OVError.h"

#include <QRegularExpression>

namespace ov::DesktopAuth {

namespace {

// A URL text as the reply carries it; text that is no URL fails the reply.
QString urlText(const json::Object& o, QStringView key)
{
    QString text = o.get<QString>(key);
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
        o.fail(key, QStringLiteral("Invalid URL string."));
    return text;
}

// The sign-in page for a code. The portal is served by the host of the hosted
// management service.
QString portalSignInAddress(const QString& userCode)
{
    return QStringLiteral("https://") + hostedEndpoint().host(QUrl::FullyEncoded) + QStringLiteral("/portal/?orvane=")
        + userCode;
}

} // namespace

QUrl Start::validatedBrowserURL() const
{
    static const QRegularExpression code(QRegularExpression::anchoredPattern(QStringLiteral("[A-F0-9]{8}")));
    if (!code.match(userCode).hasMatch() || verificationUrl != portalSignInAddress(userCode))
        throw OVError::invalid(QStringLiteral("Unexpected Tessary sign-in address."));
    return QUrl(verificationUrl, QUrl::StrictMode);
}

Start Start::decodeJson(const json::Object& o)
{
    Start s;
    s.deviceCode = o.get<QString>(u"deviceCode");
    s.userCode = o.get<QString>(u"userCode");
    s.verificationUrl = urlText(o, u"verificationUrl");
    s.expiresIn = o.get<qint64>(u"expiresIn");
    s.interval = o.get<qint64>(u"interval");
    return s;
}

SignIn SignIn::decodeJson(const json::Object& o)
{
    SignIn s;
    s.operatorToken = o.get<QString>(u"operatorToken");
    s.expiresAt = o.optional<QString>(u"expiresAt");
    s.endpoint = QUrl(urlText(o, u"endpoint"), QUrl::StrictMode);
    return s;
}

} // namespace ov::DesktopAuth
