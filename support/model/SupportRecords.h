#pragma once

#include "service/Json.h"

#include <QString>

namespace ov {

// The reply of a support session's ticket exchange.
struct ViewerToken {
    QString token;
    static ViewerToken decodeJson(const json::Object& o) { return {o.get<QString>(u"token")}; }
};

// The reply of a support session's notes route.
struct SessionNotes {
    QString text;
    static SessionNotes decodeJson(const json::Object& o) { return {o.get<QString>(u"text")}; }
};

} // namespace ov
