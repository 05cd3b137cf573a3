/*
 * Drives the settings profile box and the Windows profile editor through their widgets, against a
 * UserSettings file in a temporary directory. The views reach their data through pairs of read and
 * write closures over the fixture's settings, so a test can compare what a widget shows with the
 * bytes that were stored. Boxes of different kinds share one profile list, while each has its own
 * setting to copy from and apply to. After a direct write to the settings, or a save by another
 * box, the tests call refresh() before checking what the view shows.
 */
#include "app/SettingsProfiles.h"

#include "ViewTestHost.h"
#include "app/WindowsProfileEditor.h"
#include "console/UserSettings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using Kind = settingsProfiles::Kind;
using Profile = settingsProfiles::Profile;

namespace {

class SettingsProfilesTest : public ::testing::Test {
protected:
    SettingsProfilesTest() : settings(dir.filePath(u"settings.json"_qs)) {}

    // The closures capture the fixture, so a view using a binding must not outlive the test. All
    // boxes get this same list, whatever their kind.
    BytesBinding store()
    {
        return {[this] { return settings.profileData(); }, [this](const QByteArray& b) { settings.setProfileData(b); }};
    }
    BytesBinding folders()
    {
        return {[this] { return settings.savedFolders(); }, [this](const QByteArray& b) { settings.setSavedFolders(b); }};
    }
    BytesBinding scope()
    {
        return {[this] { return settings.dashboardScope(); },
                [this](const QByteArray& b) { settings.setDashboardScope(b); }};
    }
    BytesBinding services()
    {
        return {[this] { return settings.windowsServices(); },
                [this](const QByteArray& b) { settings.setWindowsServices(b); }};
    }
    BytesBinding storage()
    {
        return {[this] { return settings.windowsStorage(); },
                [this](const QByteArray& b) { settings.setWindowsStorage(b); }};
    }

    // Includes the "Select a profile" entry at index 0, so stored profiles start at index 1.
    static QStringList items(QComboBox* picker)
    {
        QStringList out;
        for (int i = 0; i < picker->count(); ++i)
            out.append(picker->itemText(i));
        return out;
    }

    // The assertion separates a refused name from a failed save, since a click on a disabled
    // button does nothing. It leaves this helper but not the calling test.
    static void saveAs(SettingsProfiles& box, const QString& name)
    {
        box.nameField()->setText(name);
        ASSERT_TRUE(box.saveButton()->isEnabled());
        QTest::mouseClick(box.saveButton(), Qt::LeftButton);
    }

    // Must stay ahead of settings, whose constructor takes a path inside this directory.
    QTemporaryDir dir;
    UserSettings settings;
};

} // namespace

TEST_F(SettingsProfilesTest, SaveReplaceApplyAndDelete)
{
    auto* storageView = new SettingsProfiles(Kind::storage, store(), folders(), new QWidget);
    SettingsProfiles& storageBox = *storageView;
    // Uses the same profile list as the storage box but another setting, so the test can tell
    // whether the kinds stay apart.
    SettingsProfiles dashboardBox(Kind::dashboard, store(), scope(), new QWidget);
    test::ViewTestHost host(storageView, QSize(420, 260));
    EXPECT_EQ(items(storageBox.picker()), QStringList{u"Select a profile"_qs});
    EXPECT_EQ(storageBox.applyButton()->text(), u"Use for Scan");
    EXPECT_EQ(storageBox.resetButton()->text(), u"Disable");
    EXPECT_EQ(dashboardBox.applyButton()->text(), u"Use Dashboard");
    EXPECT_EQ(dashboardBox.resetButton()->text(), u"Restore Default");
    // Apply and delete need a chosen profile, reset needs a stored setting and save needs a name;
    // none of these exist yet.
    EXPECT_FALSE(storageBox.applyButton()->isEnabled());
    EXPECT_FALSE(storageBox.deleteButton()->isEnabled());
    EXPECT_FALSE(storageBox.resetButton()->isEnabled());
    EXPECT_FALSE(storageBox.saveButton()->isEnabled());
    EXPECT_FALSE(storageBox.unreadableNote()->isVisibleTo(&storageBox));

    settings.setSavedFolders(UserSettings::encodeStorageFolders({u"/srv/a"_qs}));
    storageBox.refresh();
    EXPECT_TRUE(storageBox.resetButton()->isEnabled());
    saveAs(dashboardBox, u"Office"_qs);
    // The name is trimmed before it is stored. A dashboard profile called "Office" already exists,
    // but names compete only within one kind, so this adds a second entry.
    saveAs(storageBox, u"  Office \n"_qs);
    EXPECT_EQ(storageBox.nameField()->text(), u"Office");
    EXPECT_EQ(storageBox.picker()->currentText(), u"Office");
    const QUuid office = *storageBox.selected();
    saveAs(storageBox, u"Home"_qs);
    // Dashboard "Office", storage "Office" and storage "Home". The storage box was not refreshed
    // after the dashboard save, so its own save has to keep an entry it has not been told about.
    ASSERT_EQ(settingsProfiles::decode(settings.profileData())->size(), 3);

    // The same name in capitals replaces the storage profile: same id, moved to the end.
    settings.setSavedFolders(UserSettings::encodeStorageFolders({u"/srv/b"_qs}));
    // The list goes from dashboard Office, storage Office, Home to dashboard Office, Home, OFFICE.
    // The replaced entry also takes the new spelling and the folders in force now, /srv/b.
    saveAs(storageBox, u"OFFICE"_qs);
    auto stored = *settingsProfiles::decode(settings.profileData());
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].kind, Kind::dashboard);
    EXPECT_EQ(stored[0].name, u"Office");
    EXPECT_EQ(stored[1].name, u"Home");
    EXPECT_EQ(stored[2], (Profile{office, Kind::storage, u"OFFICE"_qs, settings.savedFolders()}));
    // The save went through the other box, so this one has to read the list again.
    dashboardBox.refresh();
    EXPECT_EQ(items(storageBox.picker()), (QStringList{u"Select a profile"_qs, u"Home"_qs, u"OFFICE"_qs}));
    EXPECT_EQ(items(dashboardBox.picker()), (QStringList{u"Select a profile"_qs, u"Office"_qs}));

    // Choosing changes only the name field; apply copies the bytes back.
    storageBox.picker()->setCurrentIndex(1);
    EXPECT_EQ(storageBox.nameField()->text(), u"Home");
    EXPECT_EQ(UserSettings::decodeStorageFolders(settings.savedFolders()), QStringList{u"/srv/b"_qs});
    // "Home" was saved while the folders were /srv/a, so applying it must change the setting back
    // from /srv/b.
    QTest::mouseClick(storageBox.applyButton(), Qt::LeftButton);
    EXPECT_EQ(UserSettings::decodeStorageFolders(settings.savedFolders()), QStringList{u"/srv/a"_qs});
    storageBox.picker()->setCurrentIndex(0);
    EXPECT_EQ(storageBox.nameField()->text(), QString());
    EXPECT_FALSE(storageBox.applyButton()->isEnabled());
    EXPECT_FALSE(storageBox.deleteButton()->isEnabled());

    // Delete removes only the chosen one; the setting stays.
    storageBox.picker()->setCurrentIndex(2);
    const QByteArray folderBytes = settings.savedFolders();
    QTest::mouseClick(storageBox.deleteButton(), Qt::LeftButton);
    stored = *settingsProfiles::decode(settings.profileData());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].name, u"Office");
    EXPECT_EQ(stored[1].name, u"Home");
    EXPECT_FALSE(storageBox.selected());
    EXPECT_EQ(storageBox.nameField()->text(), QString());
    // Compares the raw bytes, so even rewriting the same folders in another form would fail.
    EXPECT_EQ(settings.savedFolders(), folderBytes);

    // Reset stores empty bytes.
    QTest::mouseClick(storageBox.resetButton(), Qt::LeftButton);
    EXPECT_TRUE(settings.savedFolders().isEmpty());
    EXPECT_FALSE(storageBox.resetButton()->isEnabled());
    EXPECT_TRUE(host.saveScreenshots(u"settings-profile-box"_qs));
}

TEST_F(SettingsProfilesTest, NameLengthsEnableSave)
{
    // The names are what matter here; the folder setting is left empty, and a profile can still be
    // saved from it.
    SettingsProfiles box(Kind::services, store(), folders(), new QWidget);
    // Each copy of this string takes several code units, yet 80 copies pass and 81 fail, just as
    // with a plain "n". The limit therefore counts whole visible characters, not the string's
    // size().
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB");
    const struct {
        QString name;
        bool enabled;
    } cases[] = {
        {QString(80, u'n'), true}, {QString(81, u'n'), false}, {QString(), false},
        {u" \n "_qs, false},       {emoji.repeated(80), true},  {emoji.repeated(81), false},
    };
    for (const auto& c : cases) {
        box.nameField()->setText(c.name);
        // On failure this prints the length in UTF-16 units, which helps tell the cases apart.
        EXPECT_EQ(box.saveButton()->isEnabled(), c.enabled) << c.name.size();
    }
    saveAs(box, emoji.repeated(80));
    // Reads the name back to show that a name at the limit is stored whole.
    EXPECT_EQ(settingsProfiles::decode(settings.profileData())->first().name, emoji.repeated(80));
}

TEST_F(SettingsProfilesTest, UnreadableStoreIsNeverOverwritten)
{
    // The first entry is valid JSON with a kind the box does not accept; the second has an
    // accepted kind but lacks the closing bracket. Either one makes the whole list unreadable.
    const QByteArray damaged[] = {
        QByteArray(R"([{"id":"6F1C2B0E-3A4D-4E5F-8A9B-0C1D2E3F4A5B","kind":"printers","name":"A","value":""}])"),
        QByteArray(R"([{"id":"6F1C2B0E-3A4D-4E5F-8A9B-0C1D2E3F4A5B","kind":"storage","name":"A","value":""})"),
    };
    for (const QByteArray& bytes : damaged) {
        settings.setProfileData(bytes);
        auto* view = new SettingsProfiles(Kind::storage, store(), folders(), new QWidget);
        SettingsProfiles& box = *view;
        test::ViewTestHost host(view, QSize(420, 260));
        EXPECT_EQ(items(box.picker()), QStringList{u"Select a profile"_qs});
        EXPECT_TRUE(box.unreadableNote()->isVisible());
        EXPECT_EQ(box.unreadableNote()->text(), u"Saved profiles could not be read.");
        // This name would normally enable saving, so the button stays disabled because of the
        // store and not the name.
        box.nameField()->setText(u"Office"_qs);
        EXPECT_FALSE(box.saveButton()->isEnabled());
        EXPECT_FALSE(box.deleteButton()->isEnabled());
        // Calls the method directly, past the disabled button, to show that save() itself refuses
        // and leaves the bytes as they were.
        box.save();
        EXPECT_EQ(settings.profileData(), bytes);
        // Compares addresses to take the screenshots for the first case alone. This works because
        // the loop variable is a reference; a copy would never match.
        if (&bytes == &damaged[0]) {
            EXPECT_TRUE(host.saveScreenshots(u"settings-profile-unreadable"_qs));
        }
    }
}

TEST_F(SettingsProfilesTest, WindowsEditorCutsAndDefaults)
{
    // False selects services mode, which has no cloud-aware toggle; the storage editor further
    // down passes true.
    WindowsProfileEditor servicesEditor(services(), false);
    EXPECT_EQ(servicesEditor.labelField()->text(), u"Custom");
    EXPECT_EQ(servicesEditor.selectionPicker()->currentText(), u"Any");
    EXPECT_EQ(servicesEditor.linesEditor()->toPlainText(), QString());
    EXPECT_FALSE(servicesEditor.cloudAwareToggle());
    EXPECT_EQ(servicesEditor.linesEditor()->accessibleName(), u"Windows services");
    // Showing the defaults writes nothing. The first edit, just below, stores all four fields at
    // once.
    EXPECT_TRUE(settings.windowsServices().isEmpty());
    servicesEditor.selectionPicker()->setCurrentIndex(1);
    // Compared as JSON objects, so key order and spacing in the stored bytes do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(settings.windowsServices()).object(),
              (QJsonObject{{u"name"_qs, u"Custom"_qs}, {u"lines"_qs, QString()}, {u"selection"_qs, u"Running"_qs},
                           {u"cloudAware"_qs, false}}));

    // A stored cloud-aware flag survives edits in services mode.
    settings.setWindowsServices(
        QByteArray(R"({"name":"Svc","lines":"","selection":"Stopped","cloudAware":true})"));
    servicesEditor.refresh();
    EXPECT_EQ(servicesEditor.selectionPicker()->currentText(), u"Stopped");
    // Services mode offers no control for the flag, so an edit to the lines has to carry over the
    // value that was loaded.
    servicesEditor.linesEditor()->setPlainText(u"Spooler"_qs);
    EXPECT_TRUE(UserSettings::decodeWindowsServices(settings.windowsServices()).cloudAware);

    auto* storageView = new WindowsProfileEditor(storage(), true);
    WindowsProfileEditor& storageEditor = *storageView;
    test::ViewTestHost host(storageView, QSize(420, 300));
    EXPECT_EQ(storageEditor.selectionPicker()->currentText(), u"Interactive User");
    EXPECT_EQ(storageEditor.linesEditor()->accessibleName(), u"Windows paths");
    ASSERT_TRUE(storageEditor.cloudAwareToggle());
    storageEditor.labelField()->setFocus();
    // With the default label selected, typing replaces "Custom" instead of adding to it. Of the 70
    // letters typed, 64 remain in both the setting and the field.
    storageEditor.labelField()->selectAll();
    QTest::keyClicks(storageEditor.labelField(), QString(70, u'L'));
    EXPECT_EQ(UserSettings::decodeWindowsStorage(settings.windowsStorage()).name, QString(64, u'L'));
    EXPECT_EQ(storageEditor.labelField()->text(), QString(64, u'L'));

    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB");
    // The lines are limited to 4096 visible characters, so 904 of the 5000 copies are dropped. The
    // editor's text is cut as well, which keeps it equal to what is stored.
    storageEditor.linesEditor()->setPlainText(emoji.repeated(5000));
    const WindowsScanProfile stored = UserSettings::decodeWindowsStorage(settings.windowsStorage());
    EXPECT_EQ(stored.lines, emoji.repeated(4096));
    EXPECT_EQ(storageEditor.linesEditor()->toPlainText(), emoji.repeated(4096));
    EXPECT_EQ(stored.selection, u"Interactive User");
    storageEditor.cloudAwareToggle()->click();
    EXPECT_TRUE(UserSettings::decodeWindowsStorage(settings.windowsStorage()).cloudAware);

    // Unreadable bytes show the default; the first edit writes a whole profile.
    settings.setWindowsStorage("{\"name\":1}");
    storageEditor.refresh();
    EXPECT_EQ(storageEditor.labelField()->text(), u"Custom");
    EXPECT_FALSE(storageEditor.cloudAwareToggle()->isChecked());
    // Index 2 is "Machine". Reading it back shows that the edit replaced the unreadable bytes with
    // a profile that decodes.
    storageEditor.selectionPicker()->setCurrentIndex(2);
    EXPECT_EQ(UserSettings::decodeWindowsStorage(settings.windowsStorage()).selection, u"Machine");
    storageEditor.linesEditor()->setPlainText(u"C:\\Data"_qs);
    EXPECT_TRUE(host.saveScreenshots(u"settings-windows-editor"_qs));
}
