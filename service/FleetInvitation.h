#pragma once

#include "service/Json.h"

#include <QString>
#include <QUrl>

namespace ov {

// The service's reply to an invitation request: the one-time invitation link.
struct FleetInvitation {
    QString url;

    static FleetInvitation decodeJson(const json::Object& o);

    // The link, fragment included, once it is shown to be "<base>/download"
    // with an "invite=<43 base64url characters>" fragment and no query. `base`
    // is the base URL of the API that asked for the invitation.
    QUrl validatedURL(const QUrl& base) const;
};

} // namespace ov
