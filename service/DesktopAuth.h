#pragma once

#include "service/Json.h"

#include <QString>
#include <QUrl>

#include <optional>

// Records of the browser device-code sign-in. Both are only decoded.
// `deviceCode` and `operatorToken` are secrets: they never go into a log or an
// error text (decoding errors name the key, never its value).
namespace ov::DesktopAuth {

// The reply that starts a sign-in.
struct Start {
    QString deviceCode;
    QString userCode; // 8 characters of 0-9 and A-F when valid
    // Exactly as the service wrote it (checked to be a URL when decoded):
    // the browser check compares this text, which a parsed URL would
    // normalise (host case, for one).
    QString verificationUrl;
    qint64 expiresIn = 0; // seconds
    qint64 interval = 0;  // seconds between polls

    // `verificationUrl` when `userCode` is valid and the address is exactly
    // the portal's sign-in page for it; otherwise OVError "Unexpected Tessary
    // sign-in address.". Only the returned address may be opened.
    QUrl validatedBrowserURL() const;

    static Start decodeJson(const json::Object& o);
};

// The reply of a poll once the operator has approved the code.
struct SignIn {
    QString operatorToken;
    std::optional<QString> expiresAt; // ISO 8601
    QUrl endpoint;                    // base address of the service that issued the token

    static SignIn decodeJson(const json::Object& o);
};

} // namespace ov::DesktopAuth
