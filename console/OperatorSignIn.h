#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// The pieces of the browser device-code sign-in that stand on their own.
namespace ov::OperatorSignIn {

// The proof key of one sign-in: a verifier of 32 secure random bytes and its
// SHA-256 challenge, both base64url without padding (43 characters). Lives in
// memory only, for as long as the sign-in runs.
struct ProofKey {
    QString verifier;
    QString challenge;

    // None when the system's secure random generator fails.
    static std::optional<ProofKey> generate();
    static QString challengeFor(const QString& verifier);
};

// How long the console waits for the operator's approval: `expiresIn`
// seconds, clamped to 1...300.
std::chrono::seconds waitWindow(qint64 expiresIn);
// The pause before every poll: `interval` seconds, clamped to 3...30.
std::chrono::seconds pollInterval(qint64 interval);

// The end of the operator session as the sign-in reply writes it: an ISO 8601
// date-time with or without fractional seconds and with "Z", "+hhmm" or
// "+hh:mm". Anything else gives none, which means the session does not end
// locally.
std::optional<QDateTime> parseExpiry(const QString& text);

} // namespace ov::OperatorSignIn
