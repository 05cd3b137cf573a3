#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace ov {

// The top-level dictionary of a property list, XML or binary ("bplist00").
// Values keep their kind: a string becomes a QString, an integer a qint64, a
// real a double, true and false a bool, anything else (dates, data, nested
// containers) an invalid QVariant, so callers that want a string can tell it
// apart.
class PropertyList {
public:
    // Reads a property list file; nullopt when it is missing, too large
    // (1 MiB) or not a property list whose root is a dictionary.
    static std::optional<PropertyList> readFile(const QString& path);
    static std::optional<PropertyList> parse(const QByteArray& bytes);

    // The value of `key` when it is present and a string.
    std::optional<QString> string(const QString& key) const;
    const QMap<QString, QVariant>& values() const { return values_; }

private:
    static std::optional<PropertyList> parseXml(const QByteArray& xml);
    static std::optional<PropertyList> parseBinary(const QByteArray& bytes);

    QMap<QString, QVariant> values_;
};

} // namespace ov
