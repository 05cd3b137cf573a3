#pragma once

#include "service/Identifier.h"
#include "service/Json.h"

#include <QString>
#include <QUrl>

namespace ov {

// The identity of an enrolled device as the service issued it.
struct DeviceIdentity {
    Identifier id;
    QString key;
    QString tenant;

    static DeviceIdentity decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const DeviceIdentity&) const = default;
};

// The data of the identity item in the secret store: the identity and the
// management service it belongs to.
struct StoredIdentity {
    DeviceIdentity device;
    QUrl endpoint;

    static StoredIdentity decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const StoredIdentity&) const = default;
};

} // namespace ov
