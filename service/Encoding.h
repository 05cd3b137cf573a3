#pragma once

#include <QByteArray>
#include <QString>

namespace ov {

// Base64url (RFC 4648 section 5) without padding.
QString base64URL(const QByteArray& data);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits: the one text form
// in which the console compares digests.
QString hexDigest(const QByteArray& data);

} // namespace ov
