#pragma once

#include "service/Json.h"

#include <QString>

#include <optional>

namespace ov {

// One input event as the service echoes it in a session's `inputs`.
// Decoded only: the support viewer builds the events it sends itself.
struct RemoteInput {
    QString kind;
    qint64 seq = 0;
    double expires = 0; // the service's own value
    std::optional<qint64> revision; // settings revision the event was made under
    std::optional<double> x;
    std::optional<double> y;
    std::optional<QString> key;
    std::optional<QString> text;
    std::optional<QString> button;
    std::optional<bool> down; // press or release
    std::optional<qint64> delta; // scroll amount

    static RemoteInput decodeJson(const json::Object& o)
    {
        RemoteInput i;
        i.kind = o.get<QString>(u"kind");
        i.seq = o.get<qint64>(u"seq");
        i.expires = o.get<double>(u"expires");
        i.revision = o.optional<qint64>(u"revision");
        i.x = o.optional<double>(u"x");
        i.y = o.optional<double>(u"y");
        i.key = o.optional<QString>(u"key");
        i.text = o.optional<QString>(u"text");
        i.button = o.optional<QString>(u"button");
        i.down = o.optional<bool>(u"down");
        i.delta = o.optional<qint64>(u"delta");
        return i;
    }
    bool operator==(const RemoteInput&) const = default;
};

} // namespace ov
