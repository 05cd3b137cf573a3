#pragma once

#include "service/Json.h"

#include <QString>

#include <optional>

namespace ov {

// One mark drawn over the remote screen of a support session, as the service
// reports it in a session's `annotations`. Decoded, never encoded.
struct ScreenAnnotation {
    QString kind; // "highlight", "circle" or "arrow"
    // Start and end points as fractions of the frame image's width and height.
    double x = 0;
    double y = 0;
    double x2 = 0;
    double y2 = 0;
    std::optional<QString> color;  // "#rrggbb"
    std::optional<qint64> number;  // step number for a badge
    std::optional<double> expires; // milliseconds since 1970-01-01 UTC

    static ScreenAnnotation decodeJson(const json::Object& o)
    {
        ScreenAnnotation a;
        a.kind = o.get<QString>(u"kind");
        a.x = o.get<double>(u"x");
        a.y = o.get<double>(u"y");
        a.x2 = o.get<double>(u"x2");
        a.y2 = o.get<double>(u"y2");
        a.color = o.optional<QString>(u"color");
        a.number = o.optional<qint64>(u"number");
        a.expires = o.optional<double>(u"expires");
        return a;
    }
    bool operator==(const ScreenAnnotation&) const = default;

    // A drawing kind with all four coordinates inside 0...1 (NaN is outside).
    bool valid() const
    {
        const auto unit = [](double v) { return v >= 0.0 && v <= 1.0; };
        return (kind == u"circle" || kind == u"highlight" || kind == u"arrow") && unit(x) && unit(y) && unit(x2)
               && unit(y2);
    }
    // Valid and not yet expired at `nowMs` (milliseconds since 1970).
    bool visible(double nowMs) const { return valid() && (!expires || *expires > nowMs); }
};

} // namespace ov
