#pragma once

#include "service/Json.h"

#include <QString>
#include <QStringList>

namespace ov {

// One named Windows profile of the scan settings: custom storage locations
// or monitored services, one entry per line of `lines`, with one choice
// (user scope or expected state) for all of them.
struct WindowsScanProfile {
    QString name = QStringLiteral("Custom");
    QString lines;
    QString selection = QStringLiteral("Any");
    bool cloudAware = false;

    // The usable lines: trimmed, non-empty, at most 512 UTF-16 units, the
    // first 16 of them.
    QStringList entries() const;

    // All four keys are required, as the stored settings write them.
    static WindowsScanProfile decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const WindowsScanProfile& other) const = default;
};

} // namespace ov
