#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ov::text {

// Number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);
// The first `count` user-perceived characters of `text`; never splits a cluster.
QString graphemePrefix(const QString& text, qsizetype count);

// Unicode text equality: canonically equivalent texts are equal.
bool canonicallyEqual(const QString& a, const QString& b);

// Standard base64 (RFC 4648) without any leniency: no white space, no
// characters outside the alphabet, length a multiple of four, padding only at
// the end. nullopt for anything else.
std::optional<QByteArray> decodeBase64Strict(QByteArrayView text);

} // namespace ov::text
