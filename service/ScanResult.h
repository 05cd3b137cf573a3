#pragma once

#include "service/Identifier.h"
#include "service/Json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ov {

// A diagnostic job of an enrolled agent as the service reports it: first
// while it runs, then with its result as base64 text, length and digest.
struct ScanResult {
    static constexpr qsizetype maxBytes = 8'388'608;
    // Padded base64 length of `maxBytes`: 4 × ⌈maxBytes / 3⌉.
    static constexpr qsizetype maxPayloadCharacters = 11'184'812;

    Identifier id;
    QString state;
    qint64 progress = 0; // percent
    QString error;
    std::optional<QString> payload; // base64
    std::optional<QString> sha256;  // 64 lower-case hexadecimal digits
    std::optional<qint64> bytes;    // decoded length

    // The decoded result once its size, encoding, length and digest all
    // check out; otherwise OVError "Diagnostic result integrity check failed.".
    QByteArray verifiedBytes() const;

    static ScanResult decodeJson(const json::Object& o);
};

} // namespace ov
