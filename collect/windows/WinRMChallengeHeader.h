#pragma once

#include <QByteArray>
#include <QList>

namespace ov {

// One challenge of a WWW-Authenticate (or Proxy-Authenticate) field.
struct AuthenticateChallenge {
    QByteArray scheme;
    // The token68 that follows the scheme (base64 for Negotiate and NTLM);
    // empty when the challenge has none or carries parameters instead.
    QByteArray token;

    bool operator==(const AuthenticateChallenge&) const = default;
};

// The challenges of every value of the field, in order. A value may hold
// several ("Negotiate, Basic realm=\"WSMAN\""); commas inside quoted
// parameters do not split.
QList<AuthenticateChallenge> parseAuthenticateChallenges(const QList<QByteArray>& values);

} // namespace ov
