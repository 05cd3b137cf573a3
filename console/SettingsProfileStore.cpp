/*
 * Turns a list of named setting profiles into JSON bytes and back, and edits that list by value. A
 * caller passes stored bytes to decode, changes the list with save or removing, and hands the
 * result to encode together with the old bytes. Nothing here keeps state or touches a file, so
 * storing the result is up to the caller. save does not check the name it is given; canSave is the
 * test to run first.
 */
#include "console/SettingsProfileStore.h"

#include "platform/Text.h"

#include <array>

namespace ov::settingsProfiles {

namespace {

struct KindNames {
    Kind kind;
    const char16_t* raw;
};

// encodeJson stores these texts, so changing one makes existing records of that kind undecodable.
// A new Kind needs a row here and a larger array size; without a row, rawName gives an empty
// string.
constexpr std::array<KindNames, 5> kindNames{{
    {Kind::dashboard, u"dashboard"},
    {Kind::storage, u"storage"},
    {Kind::services, u"services"},
    {Kind::windowsStorage, u"windowsStorage"},
    {Kind::windowsServices, u"windowsServices"},
}};

QUuid uuidFromText(const QString& text, const json::Object& o)
{
    // Hyphenated form only, any letter case.
    const QUuid id = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    // fromString reports bad text as a null id, which is also what the all-zero UUID parses to, so
    // the text itself tells the two apart.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        o.fail(u"id", QStringLiteral("Not a UUID."));
    return id;
}

} // namespace

QString rawName(Kind kind)
{
    for (const KindNames& names : kindNames)
        if (names.kind == kind)
            return QString::fromUtf16(names.raw);
    return {};
}

std::optional<Kind> kindFromRawName(QStringView raw)
{
    for (const KindNames& names : kindNames)
        if (raw == QStringView(names.raw))
            return names.kind;
    return std::nullopt;
}

QString applyTitle(Kind kind)
{
    return kind == Kind::dashboard ? QStringLiteral("Use Dashboard") : QStringLiteral("Use for Scan");
}

QString resetTitle(Kind kind)
{
    return kind == Kind::dashboard ? QStringLiteral("Restore Default") : QStringLiteral("Disable");
}

Profile Profile::decodeJson(const json::Object& o)
{
    Profile profile;
    profile.id = uuidFromText(o.get<QString>(u"id"), o);
    const auto kind = kindFromRawName(o.get<QString>(u"kind"));
    if (!kind)
        o.fail(u"kind", QStringLiteral("Unknown profile kind."));
    profile.kind = *kind;
    profile.name = o.get<QString>(u"name");
    const auto value = text::decodeBase64Strict(o.get<QString>(u"value").toLatin1());
    if (!value)
        o.fail(u"value", QStringLiteral("Not base64."));
    profile.value = *value;
    return profile;
}

void Profile::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    w.set(QStringLiteral("kind"), rawName(kind));
    w.set(QStringLiteral("name"), name);
    w.set(QStringLiteral("value"), QString::fromLatin1(value.toBase64()));
}

std::optional<QList<Profile>> decode(const QByteArray& store)
{
    if (store.isEmpty())
        return QList<Profile>();
    try {
        return json::decodeBytes<QList<Profile>>(store);
    } catch (const Error&) {
        return std::nullopt;
    }
}

QByteArray encode(const QList<Profile>& profiles, const QByteArray& current)
{
    try {
        return json::write(json::encode(profiles));
    } catch (const Error&) {
        return current;
    }
}

QString validName(const QString& name)
{
    return name.trimmed();
}

bool canSave(const QString& name)
{
    const QString trimmed = validName(name);
    if (trimmed.isEmpty())
        return false;
    // The prefix is shorter than the name exactly when the name is too long: 81 letters give a
    // prefix of 80, hence false.
    return text::graphemePrefix(trimmed, maximumNameLength).size() == trimmed.size();
}

Saved save(QList<Profile> profiles, Kind kind, const QString& name, const QByteArray& value, const QUuid& freshId)
{
    const QString trimmed = validName(name);
    QUuid id = freshId;
    for (const Profile& profile : profiles) {
        if (profile.kind == kind && profile.name.compare(trimmed, Qt::CaseInsensitive) == 0) {
            // Names are matched within one kind: saving storage "web" reuses the id of storage
            // "Web" and leaves a services "Web" alone.
            id = profile.id;
            break;
        }
    }
    // Removing before appending keeps the id unique, even if freshId is already in the list.
    // Saving "web" into [Web, Db] gives [Db, web].
    profiles = removing(std::move(profiles), id);
    profiles.append(Profile{id, kind, trimmed, value});
    return {std::move(profiles), id};
}

QList<Profile> removing(QList<Profile> profiles, const QUuid& id)
{
    profiles.removeIf([&id](const Profile& profile) { return profile.id == id; });
    return profiles;
}

} // namespace ov::settingsProfiles
