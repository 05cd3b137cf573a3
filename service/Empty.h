#pragma once

#include "service/Json.h"

namespace ov {

// The record of replies whose body is ignored. Any JSON value decodes; text
// that is not JSON still fails in the parser.
struct Empty {
    bool operator==(const Empty&) const = default;
};

namespace json {
template <>
struct Codec<Empty> {
    static Empty decode(const QJsonValue&, const QString&) { return {}; }
    static QJsonValue encode(const Empty&) { return QJsonObject(); }
};
} // namespace json

} // namespace ov
