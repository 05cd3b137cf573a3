#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace ov {

// The top-level dictionary of an XML property list. Values keep their kind:
// <string> becomes a QString, <integer> a qint64, <real> a double, <true/>
// and <false/> a bool, anything else (dates, data, nested containers) an
// invalid QVariant, so callers that want a string can tell it apart.
class PropertyList {
public:
    // Reads an XML property list file; nullopt when it is missing, too large
    // (1 MiB) or not a property list whose root is a dictionary.
    static std::optional<PropertyList> readFile(const QString& path);
    static std::optional<PropertyList> parse(const QByteArray& xml);

    // The value of `key` when it is present and a string.
    std::optional<QString> string(const QString& key) const;
    const QMap<QString, QVariant>& values() const { return values_; }

private:
    QMap<QString, QVariant> values_;
};

} // namespace ov
