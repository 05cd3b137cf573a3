/*
 * Checks the console's settings store: defaults, writing to disk, tolerance of odd values and
 * notification between stores. Each store works on one JSON file, and every test gives it a path
 * in a temporary folder. Plain settings are read as typed values, while lists and profiles travel
 * as bytes that static encode and decode functions turn into objects. Two stores on the same path
 * stand for two users of the file, so a value written through one must be seen through the other.
 */
#include "console/UserSettings.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// The "settings" subfolder does not exist at first, so the store has to create it when it writes.
// The folder is deleted with this object, which must therefore outlive the stores that use it.
struct SettingsFolder {
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("settings/OrvaneConsole.json")); }
};

} // namespace

TEST(UserSettingsTest, FreshStoreGivesTheDefaults)
{
    SettingsFolder folder;
    UserSettings settings(folder.file());
    EXPECT_EQ(settings.logMinutes(), 15);
    EXPECT_EQ(settings.windowsLogHours(), 24);
    EXPECT_EQ(settings.serviceLabels(), QString());
    EXPECT_TRUE(settings.savedFolders().isEmpty());
    EXPECT_TRUE(settings.dashboardScope().isEmpty());
    EXPECT_EQ(settings.appearance(), QStringLiteral("System"));
    EXPECT_FALSE(settings.rememberTarget());
    EXPECT_EQ(settings.lastTarget(), QString());
    EXPECT_EQ(settings.sshUser(), QString());
    EXPECT_TRUE(settings.windowsStorage().isEmpty());
    EXPECT_TRUE(settings.windowsServices().isEmpty());
    EXPECT_EQ(settings.onlineUpdateSequence(), 0);
    EXPECT_EQ(settings.updateFolderPath(), QString());
    EXPECT_TRUE(settings.profileData().isEmpty());

    // The getters return empty bytes for settings that were not written, and the decoders must
    // turn those into usable defaults. For the dashboard that means no value, which differs from a
    // scope with no pages.
    EXPECT_TRUE(UserSettings::decodeStorageFolders(settings.savedFolders()).isEmpty());
    EXPECT_FALSE(UserSettings::decodeDashboardScope(settings.dashboardScope()));
    const WindowsScanProfile storage = UserSettings::decodeWindowsStorage(settings.windowsStorage());
    EXPECT_EQ(storage.name, QStringLiteral("Custom"));
    EXPECT_EQ(storage.lines, QString());
    EXPECT_EQ(storage.selection, QStringLiteral("Interactive User"));
    EXPECT_FALSE(storage.cloudAware);
    EXPECT_EQ(UserSettings::decodeWindowsServices(settings.windowsServices()).selection, QStringLiteral("Any"));
    // Only the end is compared, since the start of the path depends on the platform and the user.
    EXPECT_TRUE(UserSettings::defaultFilePath().endsWith(QStringLiteral("/dev.quenby.orvane/OrvaneConsole.json")));
}

TEST(UserSettingsTest, WrittenByOneStoreReadByANewOne)
{
    SettingsFolder folder;
    const QByteArray folders = UserSettings::encodeStorageFolders({QStringLiteral("/Users/sam/Desktop")});
    {
        // This store is gone at the end of the block, so the values checked afterwards come
        // through a newly built one.
        UserSettings settings(folder.file());
        settings.setLogMinutes(10); // not offered by the picker, still kept
        settings.setWindowsLogHours(168);
        settings.setServiceLabels(QStringLiteral("com.example.a\ncom.example.b"));
        settings.setSavedFolders(folders);
        settings.setDashboardScope(UserSettings::encodeDashboardScope({DiagnosticPage::network, DiagnosticPage::storage}));
        settings.setAppearance(QStringLiteral("dark"));
        settings.setRememberTarget(true);
        settings.setLastTarget(QStringLiteral("sam@mac.local"));
        settings.setSshUser(QStringLiteral("sam"));
        // The number is 2^53 + 1. Passing through a double would turn its last digit from 3 into
        // 2, so this catches any detour through floating point.
        settings.setOnlineUpdateSequence(9'007'199'254'740'993); // beyond a double's exact range
        settings.setUpdateFolderPath(QStringLiteral("/srv/updates"));
        settings.setProfileData(QByteArray("[]"));
    }
    UserSettings settings(folder.file());
    EXPECT_EQ(settings.logMinutes(), 10);
    EXPECT_EQ(settings.windowsLogHours(), 168);
    EXPECT_EQ(settings.serviceLabels(), QStringLiteral("com.example.a\ncom.example.b"));
    EXPECT_EQ(settings.savedFolders(), folders);
    // The pages were given as network, storage and come back as storage, network: the encoder
    // writes them in a fixed order, not in the order of selection.
    EXPECT_EQ(settings.dashboardScope(), QByteArray(R"(["storage","network"])"));
    EXPECT_EQ(settings.appearance(), QStringLiteral("dark"));
    EXPECT_TRUE(settings.rememberTarget());
    EXPECT_EQ(settings.lastTarget(), QStringLiteral("sam@mac.local"));
    EXPECT_EQ(settings.sshUser(), QStringLiteral("sam"));
    EXPECT_EQ(settings.onlineUpdateSequence(), 9'007'199'254'740'993);
    EXPECT_EQ(settings.updateFolderPath(), QStringLiteral("/srv/updates"));
    EXPECT_EQ(settings.profileData(), QByteArray("[]"));

    // On disk, for a later process: one JSON object that keeps the types.
    QFile file(folder.file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_TRUE(stored.value(UserSettings::rememberTargetKey).isBool());
    EXPECT_EQ(stored.value(UserSettings::logMinutesKey).toInteger(), 10);
    // Bytes are stored as an object and not as plain text, so that a reader can tell them from a
    // string setting.
    EXPECT_TRUE(stored.value(UserSettings::dashboardScopeKey).isObject());
}

TEST(UserSettingsTest, AValueOfAnotherTypeReadsAsTheDefault)
{
    SettingsFolder folder;
    // Every value has the wrong type or cannot be read: a number as text, a fraction for whole
    // hours, text where bytes belong, bytes where text belongs, broken Base64. None is converted;
    // "30" does not become 30.
    test::writeFile(folder.file(), R"({
        "diagnostics.logMinutes": "30",
        "diagnostics.windowsLogHours": 1.5,
        "diagnostics.serviceLabels": 7,
        "diagnostics.storageFolders": "[\"/tmp\"]",
        "workspace.appearance": true,
        "workspace.rememberTarget": "true",
        "workspace.lastTarget": {"base64": "eA=="},
        "workspace.windowsStorageProfile": {"base64": "not base64!"},
        "workspace.onlineUpdateSequence": null,
        "workspace.updateFolder": ["/srv"]
    })");
    UserSettings settings(folder.file());
    EXPECT_EQ(settings.logMinutes(), 15);
    EXPECT_EQ(settings.windowsLogHours(), 24);
    EXPECT_EQ(settings.serviceLabels(), QString());
    EXPECT_TRUE(settings.savedFolders().isEmpty());
    EXPECT_EQ(settings.appearance(), QStringLiteral("System"));
    EXPECT_FALSE(settings.rememberTarget());
    EXPECT_EQ(settings.lastTarget(), QString());
    EXPECT_TRUE(settings.windowsStorage().isEmpty());
    EXPECT_EQ(settings.onlineUpdateSequence(), 0);
    EXPECT_EQ(settings.updateFolderPath(), QString());

    // Writing one key keeps the others as they were, readable or not.
    settings.setSshUser(QStringLiteral("sam"));
    UserSettings again(folder.file());
    EXPECT_EQ(again.sshUser(), QStringLiteral("sam"));
    // The stored value is still bytes, so reading it as text gives the caller's fallback, while
    // reading it as bytes returns the content. The write above has not replaced it with a default.
    EXPECT_EQ(again.text(UserSettings::lastTargetKey, QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(again.bytes(UserSettings::lastTargetKey), QByteArray("x"));
}

TEST(UserSettingsTest, BytesSettingsDecodeOrFallBack)
{
    using Pages = QList<DiagnosticPage>;
    // An empty array is a valid choice of no pages, but unreadable input gives no value. One
    // unknown page or a wrong capital rejects the whole list, and accepted pages come back in the
    // fixed order.
    const struct {
        const char* bytes;
        std::optional<Pages> pages;
    } scopes[] = {
        {"", std::nullopt},
        {"[]", Pages{}},
        {R"(["performance","storage"])", Pages{DiagnosticPage::storage, DiagnosticPage::performance}},
        {R"(["storage","printers"])", std::nullopt},
        {R"(["Storage"])", std::nullopt},
        {"[\"storage\"", std::nullopt},
        {R"({"storage":true})", std::nullopt},
    };
    for (const auto& c : scopes)
        EXPECT_EQ(UserSettings::decodeDashboardScope(QByteArray(c.bytes)), c.pages) << c.bytes;

    // Ten entries show that a longer list of folders comes back complete and in its order.
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QStringLiteral("/data/%1").arg(i));
    EXPECT_EQ(UserSettings::decodeStorageFolders(UserSettings::encodeStorageFolders(ten)), ten);
    // A single entry that is not a string empties the whole result, so "/a" is not kept on its
    // own.
    EXPECT_TRUE(UserSettings::decodeStorageFolders(R"(["/a", 3])").isEmpty());
    EXPECT_TRUE(UserSettings::decodeStorageFolders("nope").isEmpty());

    WindowsScanProfile custom{QStringLiteral("Shares"), QStringLiteral("D:\\Shares"), QStringLiteral("All Users"), true};
    EXPECT_EQ(UserSettings::decodeWindowsStorage(UserSettings::encodeWindowsProfile(custom)), custom);
    // The line feed check holds the encoded profile to one line of compact JSON.
    EXPECT_EQ(UserSettings::encodeWindowsProfile(custom).count('\n'), 0);
    // The record lacks one field. The decoder then returns the complete default of its own kind
    // and does not mix in the three fields that were readable.
    const QByteArray noCloud = R"({"name":"Shares","lines":"D:\\Shares","selection":"All Users"})";
    EXPECT_EQ(UserSettings::decodeWindowsStorage(noCloud), UserSettings::defaultWindowsStorage());
    EXPECT_EQ(UserSettings::decodeWindowsServices(noCloud), UserSettings::defaultWindowsServices());
    EXPECT_EQ(UserSettings::decodeWindowsServices("{]"), UserSettings::defaultWindowsServices());
}

TEST(UserSettingsTest, ChangesReachEveryStoreOnTheFile)
{
    SettingsFolder folder;
    SettingsFolder other;
    UserSettings first(folder.file());
    UserSettings second(folder.file());
    UserSettings elsewhere(other.file());
    QStringList seenBySecond, seenElsewhere;
    QObject::connect(&second, &UserSettings::changed, [&](const QString& key) {
        // Reads the setting inside the handler, which shows that the second store already holds
        // the new value when its signal arrives.
        seenBySecond.append(key + u'=' + second.appearance());
    });
    QObject::connect(&elsewhere, &UserSettings::changed, [&](const QString& key) { seenElsewhere.append(key); });
    first.setAppearance(QStringLiteral("Dark"));
    EXPECT_EQ(seenBySecond, QStringList{QStringLiteral("workspace.appearance=Dark")});
    EXPECT_TRUE(seenElsewhere.isEmpty());

    // A store that goes away while the signal runs is skipped safely.
    auto* third = new UserSettings(folder.file());
    // The write below goes through the second store, and its notice to the first one deletes the
    // third in the middle of the round. Clearing the pointer makes a repeated signal harmless, as
    // deleting null does nothing.
    QObject::connect(&first, &UserSettings::changed, [&] { delete third; third = nullptr; });
    second.setLogMinutes(30);
    EXPECT_EQ(first.logMinutes(), 30);
    EXPECT_EQ(third, nullptr);
}
