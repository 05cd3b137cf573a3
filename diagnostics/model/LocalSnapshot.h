#pragma once

#include "diagnostics/model/DiagnosticResult.h"
#include "service/Json.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace ov {

// The readings of one scan, as saved in the scan history.
struct LocalSnapshot {
    static constexpr int currentSchemaVersion = 1;

    int schemaVersion = currentSchemaVersion;
    QUuid id;
    QString host;
    QDateTime collectedAt;
    QList<LocalReading> readings;

    // A new snapshot made now with a random id. Without a host it names this
    // computer. The readings are kept as given.
    LocalSnapshot(QList<LocalReading> readings, std::optional<QString> host = std::nullopt);
    // An empty record, for decoding.
    LocalSnapshot() = default;

    static LocalSnapshot decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const LocalSnapshot& other) const;

    // The self-contained HTML report of the readings of these pages. Throws
    // OVError when the snapshot holds none of them.
    QString report(const QSet<DiagnosticPage>& pages) const;
};

// The id as the snapshot files write it: 8-4-4-4-12 upper-case hexadecimal.
QString canonicalUUIDText(const QUuid& id);
// A UUID written as 36 characters of hexadecimal digits and hyphens, either case.
std::optional<QUuid> parseUUIDText(QStringView text);

} // namespace ov
