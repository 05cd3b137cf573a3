#pragma once

#include "service/Json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ov {

// The service's reply to a Mac enrollment request: a single-use enrollment
// token and its lifetime, which become the enrollment file a macOS agent reads.
struct MacAgentInvitation {
    QString token;
    // Lifetime of the token in seconds, counted from the reply.
    qint64 expiresInSeconds = 0;

    // The name under which the file is proposed and staged.
    static const QString filename;

    static MacAgentInvitation decodeJson(const json::Object& o);

    // The enrollment file: {endpoint, enrollment, supportCompany}, pretty
    // printed with sorted keys. Throws OVError unless `endpoint` is the hosted
    // endpoint's text exactly as written, the lifetime is 1 s to one day and
    // the token is 43 base64url characters.
    QByteArray exportData(const QString& endpoint, const QString& provider) const;

    // Writes the enrollment file at `destination` (a file path), replacing any
    // file there. The file is private (0600) from the moment it exists: it is
    // prepared in a 0700 staging folder beside the destination and moved into
    // place. File system errors are thrown unchanged; nothing is left behind.
    void save(const QString& destination, const QString& endpoint, const QString& provider) const;
};

} // namespace ov
