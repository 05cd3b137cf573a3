#include "console/OperatorSignIn.h"

#include "platform/IsoDate.h"
#include "service/Encoding.h"

#include <QCryptographicHash>

#include <openssl/rand.h>

#include <algorithm>

namespace ov::OperatorSignIn {

std::optional<ProofKey> ProofKey::generate()
{
    QByteArray random(32, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), static_cast<int>(random.size())) != 1)
        return std::nullopt;
    ProofKey key;
    key.verifier = base64URL(random);
    random.fill('\0');
    key.challenge = challengeFor(key.verifier);
    return key;
}

QString ProofKey::challengeFor(const QString& verifier)
{
    return base64URL(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

std::chrono::seconds waitWindow(qint64 expiresIn)
{
    return std::chrono::seconds(std::clamp<qint64>(expiresIn, 1, 300));
}

std::chrono::seconds pollInterval(qint64 interval)
{
    return std::chrono::seconds(std::clamp<qint64>(interval, 3, 30));
}

std::optional<QDateTime> parseExpiry(const QString& text)
{
    return parseInternetDateTime(text);
}

} // namespace ov::OperatorSignIn
