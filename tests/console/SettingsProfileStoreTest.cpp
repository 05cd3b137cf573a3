/*
 * Checks how settings profiles are named, stored, replaced and removed, using plain values and no
 * file. A list of profiles goes through encode() to JSON bytes and back through decode(), which
 * yields either the whole list or nothing. save() and removing() return new lists instead of
 * editing the one they get, so each result here feeds the next call. The two fixed ids let the
 * tests tell a kept id from a fresh one.
 */
#include "console/SettingsProfileStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::settingsProfiles;

namespace {

const QUuid first = QUuid::fromString(u"6f1c2b0e-3a4d-4e5f-8a9b-0c1d2e3f4a5b");
const QUuid second = QUuid::fromString(u"0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3");

} // namespace

TEST(SettingsProfileStoreTest, KindsAndTheirButtons)
{
    const struct {
        Kind kind;
        const char16_t* raw;
        const char16_t* apply;
        const char16_t* reset;
    } cases[] = {
        {Kind::dashboard, u"dashboard", u"Use Dashboard", u"Restore Default"},
        {Kind::storage, u"storage", u"Use for Scan", u"Disable"},
        {Kind::services, u"services", u"Use for Scan", u"Disable"},
        {Kind::windowsStorage, u"windowsStorage", u"Use for Scan", u"Disable"},
        {Kind::windowsServices, u"windowsServices", u"Use for Scan", u"Disable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawName(c.kind), QStringView(c.raw));
        EXPECT_EQ(kindFromRawName(c.raw), c.kind);
        EXPECT_EQ(applyTitle(c.kind), QStringView(c.apply));
        EXPECT_EQ(resetTitle(c.kind), QStringView(c.reset));
    }
    // Raw names match by exact case, so a stored kind that differs by one capital letter is
    // unknown rather than corrected.
    EXPECT_FALSE(kindFromRawName(u"Storage"));
    EXPECT_FALSE(kindFromRawName(u"windowsstorage"));
}

TEST(SettingsProfileStoreTest, RecordsRoundTripWithUpperCaseIdsAndBase64)
{
    const QList<Profile> profiles{{first, Kind::storage, u"Office"_qs, QByteArray("[\"/Users\"]")},
                                  {second, Kind::services, u"Empty"_qs, QByteArray()}};
    // The second argument holds earlier bytes that are not valid JSON. The result must still
    // consist of exactly the two profiles.
    const QByteArray bytes = encode(profiles, QByteArray("old"));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject record = array[0].toObject();
    EXPECT_EQ(record.value(u"id").toString(), first.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(record.value(u"kind").toString(), u"storage");
    EXPECT_EQ(record.value(u"value").toString(), QString::fromLatin1(QByteArray("[\"/Users\"]").toBase64()));
    // Empty data is written as an empty string and must come back as empty data, which the full
    // comparison below confirms.
    EXPECT_EQ(array[1].toObject().value(u"value").toString(), QString());
    EXPECT_EQ(decode(bytes), profiles);
    // No bytes at all mean an empty list, not an unreadable store. Callers can thus tell a first
    // run from damaged data.
    EXPECT_EQ(decode(QByteArray()), QList<Profile>());
}

TEST(SettingsProfileStoreTest, OneBadRecordMakesTheStoreUnreadable)
{
    const auto record = [](const char* id, const char* kind, const char* value) {
        return QByteArray(R"({"id":")") + id + R"(","kind":")" + kind + R"(","name":"N","value":")" + value +
               R"("})";
    };
    // Ids are written in upper case but read in either case, as the two accepted records show.
    const QByteArray good = record("6F1C2B0E-3A4D-4E5F-8A9B-0C1D2E3F4A5B", "storage", "W10=");
    EXPECT_TRUE(decode("[" + good + "]"));
    EXPECT_TRUE(decode("[" + record("6f1c2b0e-3a4d-4e5f-8a9b-0c1d2e3f4a5b", "storage", "W10=") + "]"));
    // Apart from the last three, each entry breaks one rule: unknown kind, malformed id, braces
    // around the id, missing Base64 padding, missing name. In the first entry a good record stands
    // beside the bad one and is refused with it.
    const QByteArray bad[] = {
        "[" + good + "," + record("0A1B2C3D-4E5F-4A6B-9C7D-8E9FA0B1C2D3", "printers", "W10=") + "]",
        "[" + record("not-a-uuid", "storage", "W10=") + "]",
        "[" + record("{6F1C2B0E-3A4D-4E5F-8A9B-0C1D2E3F4A5B}", "storage", "W10=") + "]",
        "[" + record("6F1C2B0E-3A4D-4E5F-8A9B-0C1D2E3F4A5B", "storage", "W10") + "]",
        R"([{"id":"6F1C2B0E-3A4D-4E5F-8A9B-0C1D2E3F4A5B","kind":"storage","value":""}])",
        "[" + good,
        "{}",
        "\xff",
    };
    for (const QByteArray& bytes : bad)
        EXPECT_FALSE(decode(bytes)) << bytes.constData();
}

TEST(SettingsProfileStoreTest, SaveReplacesTheSameNameOfTheSameKindInAnyCase)
{
    QList<Profile> profiles{{first, Kind::storage, u"Office"_qs, QByteArray("a")},
                            {second, Kind::dashboard, u"Office"_qs, QByteArray("d")}};
    const QUuid fresh = QUuid::createUuid();
    // The name is trimmed and then compared without regard to case, so this replaces "Office" of
    // the storage kind. The old id survives, the fresh one goes unused, and the entry moves to the
    // end of the list.
    const Saved saved = save(profiles, Kind::storage, u"  OFFICE\n"_qs, QByteArray("b"), fresh);
    EXPECT_EQ(saved.id, first);
    ASSERT_EQ(saved.profiles.size(), 2);
    EXPECT_EQ(saved.profiles[0], profiles[1]);
    EXPECT_EQ(saved.profiles[1], (Profile{first, Kind::storage, u"OFFICE"_qs, QByteArray("b")}));

    // The same name under another kind is no duplicate, so the list grows to three and the fresh
    // id is taken.
    const Saved other = save(saved.profiles, Kind::services, u"Office"_qs, QByteArray(), fresh);
    EXPECT_EQ(other.id, fresh);
    ASSERT_EQ(other.profiles.size(), 3);
    EXPECT_EQ(other.profiles.last(), (Profile{fresh, Kind::services, u"Office"_qs, QByteArray()}));

    EXPECT_EQ(removing(other.profiles, first), (QList<Profile>{profiles[1], other.profiles.last()}));
}

TEST(SettingsProfileStoreTest, NamesOfOneToEightyUserPerceivedCharacters)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"); // one cluster, five units
    // The limit counts clusters after trimming, not UTF-16 units: 80 emoji are 400 units and pass,
    // while 81 plain letters fail.
    const struct {
        QString name;
        bool saves;
    } cases[] = {
        {QString(80, u'a'), true},
        {QString(81, u'a'), false},
        {u"  "_qs + QString(80, u'a') + u"\n"_qs, true},
        {QString(), false},
        {u" \n\t "_qs, false},
        {emoji.repeated(80), true},
        {emoji.repeated(81), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canSave(c.name), c.saves) << c.name.size();
    EXPECT_EQ(validName(u" \n Home \r\n"_qs), u"Home");
}
