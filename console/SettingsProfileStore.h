#pragma once

#include "service/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace ov::settingsProfiles {

// Which setting a saved profile holds the bytes of; exchanged as its raw name.
enum class Kind { dashboard, storage, services, windowsStorage, windowsServices };

QString rawName(Kind kind);
// Exact match of one of the five raw names.
std::optional<Kind> kindFromRawName(QStringView raw);
// "Use Dashboard" / "Use for Scan".
QString applyTitle(Kind kind);
// "Restore Default" / "Disable".
QString resetTitle(Kind kind);

// One saved profile: the setting's bytes under a name.
struct Profile {
    QUuid id;
    Kind kind = Kind::dashboard;
    QString name;
    QByteArray value;

    // All four keys are required; the id is hyphenated UUID text, the value
    // padded standard base64.
    static Profile decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const Profile& other) const = default;
};

// The profiles of the store: empty bytes hold none; nullopt when the bytes do
// not decode (one bad record makes the whole store unreadable).
std::optional<QList<Profile>> decode(const QByteArray& store);
// The list as store bytes; `current` when encoding fails, so a failed
// encoding never clears the store.
QByteArray encode(const QList<Profile>& profiles, const QByteArray& current);

// The name field trimmed of white space and line breaks.
QString validName(const QString& name);
// 1 to 80 user-perceived characters after trimming.
bool canSave(const QString& name);
inline constexpr qsizetype maximumNameLength = 80;

struct Saved {
    QList<Profile> profiles;
    QUuid id;
};
// Saves `value` under the trimmed name: a profile of the kind with the same
// name in any case is replaced (same id, moved to the end); otherwise a new
// one with `freshId` is appended.
Saved save(QList<Profile> profiles, Kind kind, const QString& name, const QByteArray& value,
           const QUuid& freshId);
// The list without every record of that id.
QList<Profile> removing(QList<Profile> profiles, const QUuid& id);

} // namespace ov::settingsProfiles
