/*
 * Turns bytes into ASCII text, either base64url or a hash in hexadecimal.
 */
#include "service/Encoding.h"

#include <QCryptographicHash>

namespace ov {

QString base64URL(const QByteArray& data)
{
    // The bytes FB FF become "-_8", where plain base64 gives "+/8=".
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString hexDigest(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace ov
