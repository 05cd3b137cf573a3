#pragma once

#include "service/Json.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <compare>
#include <functional>
#include <optional>

namespace ov {

// The identifier of every object of the management service: a UUID held as
// its canonical lower-case text. On the wire it is a bare JSON string.
class Identifier {
public:
    // Accepts exactly the 8-4-4-4-12 hexadecimal form in either letter case;
    // no braces, no blanks.
    static std::optional<Identifier> parse(QStringView text);
    static Identifier fromUuid(const QUuid& uuid);
    static Identifier random();

    const QString& raw() const { return raw_; }
    QUuid uuid() const { return QUuid::fromString(raw_); }

    bool operator==(const Identifier&) const = default;
    std::strong_ordering operator<=>(const Identifier& other) const
    {
        const int c = raw_.compare(other.raw_);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    explicit Identifier(QString raw) : raw_(std::move(raw)) {}
    QString raw_;
};

inline size_t qHash(const Identifier& id, size_t seed = 0) noexcept
{
    return qHash(id.raw(), seed);
}

namespace json {
template <>
struct Codec<Identifier> {
    static Identifier decode(const QJsonValue& v, const QString& path);
    static QJsonValue encode(const Identifier& id) { return id.raw(); }
};
} // namespace json

} // namespace ov

template <>
struct std::hash<ov::Identifier> {
    size_t operator()(const ov::Identifier& id) const noexcept { return qHash(id.raw()); }
};
