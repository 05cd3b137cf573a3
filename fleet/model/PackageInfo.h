#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace ov {

// The root element of a component package's PackageInfo document.
struct PackageInfo {
    QString rootName;
    QHash<QString, QString> attributes;
};

// Reads the whole document; nullopt unless it is well-formed XML. A DOCTYPE
// (and so any entity declaration) is refused, so no entity is ever loaded or
// expanded.
std::optional<PackageInfo> readPackageInfo(const QByteArray& document);

} // namespace ov
