#include "collect/mac/LocalDiagnosticsApplications.h"
#include "collect/mac/LocalDiagnosticsProfiles.h"

#include "platform/Formatters.h"
#include "support/TestSupport.h"
#include "support/ToolRoot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace LD = ov::LocalDiagnostics;
using ov::DiagnosticBlock;
using ov::DiagnosticField;
using Rows = QList<QStringList>;

namespace {

// Joined to the root when bundles are created and given to the reader separately, so the user's
// Applications folder of these tests lies inside the root too.
const QString home = u"/Users/tech"_s;

// Builds an XML Info.plist from string pairs. Keys and values go in unescaped, so they must hold
// no "&" or "<", which would make the XML invalid.
QByteArray infoPlist(const QList<std::pair<const char*, const char*>>& strings)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : strings)
        xml += QByteArray("\t<key>") + key + "</key>\n\t<string>" + value + "</string>\n";
    // An integer entry closes the dictionary, so a reader has to cope with a value that is not a
    // string beside those it wants.
    xml += "\t<key>LSMinimumSystemVersion</key>\n\t<integer>11</integer>\n</dict>\n</plist>\n";
    return xml;
}

// GoogleTest builds a new fixture object for each test, so the trees of two tests do not mix.
// Tests take paths from addBundle() or root() and compare them with the reader's result.
class FileReaders : public testing::Test {
protected:
    // A bundle folder under the root with an XML Info.plist, when given.
    QString addBundle(const QString& folder, const QString& name, const QByteArray& info = {}, bool receipt = false)
    {
        // The result includes the root, so a test can use it unchanged as the expected field label
        // and install location.
        const QString path = root() + folder + u'/' + name;
        // The inner folder is made even without an Info.plist, so the bundle is a real folder
        // either way. EXPECT is needed here because ASSERT works only in functions returning void.
        EXPECT_TRUE(QDir().mkpath(path + u"/Contents/MacOS"_s));
        // Empty bytes mean no Info.plist at all, not an empty one.
        if (!info.isEmpty())
            ov::test::writeFile(path + u"/Contents/Info.plist"_s, info);
        // Only the presence of a receipt matters to these tests; its text is a placeholder.
        if (receipt)
            ov::test::writeFile(path + u"/Contents/_MASReceipt/receipt"_s, "receipt");
        return path;
    }

    QString root() const { return tools.path(); }

    ov::test::ToolRoot tools;
};

// One bundle per case: full details with a receipt, a build number alone, a system application,
// and no Info.plist. The same four are expected twice, as fields and as table rows, in two
// different orders.
TEST_F(FileReaders, ApplicationsOfTheThreeFolders)
{
    const QString notes = addBundle(u"/Applications"_s, u"Notes Pro.app"_s,
                                    infoPlist({{"CFBundleName", "Notes Pro"},
                                               {"CFBundleShortVersionString", "4.2.1"},
                                               {"CFBundleIdentifier", "com.example.notes"}}),
                                    true);
    // The extension counts in upper case too. CFBundleVersion alone does not stand in for the
    // short version, so "77" appears nowhere and the version is "Unknown"; the name falls back to
    // the folder name without its extension.
    const QString tool = addBundle(u"/Applications"_s, u"tool 10.APP"_s, infoPlist({{"CFBundleVersion", "77"}}));
    const QString calendar = addBundle(u"/System/Applications"_s, u"Calendar.app"_s,
                                       infoPlist({{"CFBundleName", "calendar"},
                                                  {"CFBundleShortVersionString", "14.0"},
                                                  {"CFBundleIdentifier", "com.example.calendar"}}));
    const QString mine = addBundle(home + u"/Applications"_s, u"tool 9.app"_s);
    // Not applications: another extension, a hidden bundle, a plain file named .app.
    addBundle(u"/Applications"_s, u"Utilities"_s);
    // This one has a readable Info.plist, so the leading dot is what keeps it out.
    addBundle(u"/Applications"_s, u".Hidden.app"_s, infoPlist({{"CFBundleName", "Hidden"}}));
    ov::test::writeFile(root() + u"/Applications/Stray.app"_s, "not a bundle");

    // Fields compare whole paths character by character: "/Applications/N" comes before
    // "/Applications/t", then "/System", then "/Users".
    const DiagnosticBlock block = LD::applications(root(), home);
    EXPECT_EQ(block.title, u"Installed Applications"_s);
    EXPECT_EQ(block.detail, std::nullopt);
    EXPECT_EQ(block.issue, std::nullopt);
    // Fields by path, in plain string order.
    EXPECT_EQ(block.fields,
              (QList<DiagnosticField>{
                  {notes, u"4.2.1"_s}, {tool, u"Unknown"_s}, {calendar, u"14.0"_s}, {mine, u"Unknown"_s}}));
    // Fills the Bundle ID cell when the bundle names none. In the rows below, "tool 9" precedes
    // "tool 10" because 9 is less than 10, while plain string order would reverse them. The source
    // is "macOS" for the system folder, "Mac App Store" for the bundle with a receipt, and
    // "Unknown" for the rest.
    const QString dash = u"\u2014"_s;
    // Rows in file-browser order: case ignored, numbers by value.
    EXPECT_EQ(block.table,
              (ov::DiagnosticTable{
                  {u"Application"_s, u"Version"_s, u"Bundle ID"_s, u"Detected Source"_s, u"Install Location"_s},
                  {{u"calendar"_s, u"14.0"_s, u"com.example.calendar"_s, u"macOS"_s, calendar},
                   {u"Notes Pro"_s, u"4.2.1"_s, u"com.example.notes"_s, u"Mac App Store"_s, notes},
                   {u"tool 9"_s, u"Unknown"_s, dash, u"Unknown"_s, mine},
                   {u"tool 10"_s, u"Unknown"_s, dash, u"Unknown"_s, tool}}}));
}

// Both encodings of the same information must give equal rows, including a name with a character
// outside ASCII.
TEST_F(FileReaders, BinaryAndXmlInformationFilesReadAlike)
{
    const QString binary = addBundle(u"/Applications"_s, u"Binary.app"_s,
                                     ov::test::fixture(u"plist/Info.binary.plist"_s));
    const QString xml = addBundle(u"/Applications"_s, u"Xml.app"_s, ov::test::fixture(u"plist/Info.xml.plist"_s));
    const DiagnosticBlock block = LD::applications(root(), home);
    ASSERT_TRUE(block.table.has_value());
    // Stops the test before the loop indexes rows that are not there.
    ASSERT_EQ(block.table->rows.size(), 2);
    // The first four columns are compared; the fifth is the install location, which differs
    // between the two bundles.
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(block.table->rows[i].mid(0, 4),
                  (QStringList{u"Notes Pro \u2713"_s, u"2.4.1"_s, u"com.example.notes-pro"_s, u"Unknown"_s}));
    }
    EXPECT_EQ(block.fields, (QList<DiagnosticField>{{binary, u"2.4.1"_s}, {xml, u"2.4.1"_s}}));
}

// The folders are taken in the order /Applications, /System/Applications, home. 398 bundles from
// the first leave room for two of the five in the second, and the home folder is not reached.
TEST_F(FileReaders, AtMostFourHundredApplicationsInFolderOrder)
{
    QDir().mkpath(root() + u"/System/Applications"_s);
    for (int i = 0; i < 398; ++i)
        addBundle(u"/Applications"_s, u"App %1.app"_s.arg(i));
    for (int i = 0; i < 5; ++i)
        addBundle(u"/System/Applications"_s, u"System %1.app"_s.arg(i));
    addBundle(home + u"/Applications"_s, u"Mine.app"_s);

    const DiagnosticBlock block = LD::applications(root(), home);
    ASSERT_TRUE(block.table.has_value());
    EXPECT_EQ(block.table->rows.size(), 400);
    EXPECT_EQ(block.fields.size(), 400);
    qsizetype system = 0;
    for (const QStringList& row : block.table->rows) {
        EXPECT_NE(row.at(0), u"Mine"_s);
        // The comparison adds 1 for each row whose source column says "macOS".
        system += row.at(3) == u"macOS"_s;
    }
    EXPECT_EQ(system, 2);
    // Sorted after the cut.
    EXPECT_EQ(block.table->rows.first().at(0), u"App 0"_s);
    // Together with the next check this shows sorting by number: in plain string order "App 10"
    // would follow "App 1".
    EXPECT_EQ(block.table->rows.at(1).at(0), u"App 1"_s);
    EXPECT_EQ(block.table->rows.at(2).at(0), u"App 2"_s);
}

// A folder that does not exist is normal on a Mac and stays silent; one that exists but cannot be
// listed is named in the issue.
TEST_F(FileReaders, UnreadableFoldersAreNotedMissingOnesAreNot)
{
    // Nothing exists: no notes at all, an empty table.
    const DiagnosticBlock empty = LD::applications(root(), home);
    EXPECT_EQ(empty.issue, std::nullopt);
    EXPECT_EQ(empty.table,
              (ov::DiagnosticTable{
                  {u"Application"_s, u"Version"_s, u"Bundle ID"_s, u"Detected Source"_s, u"Install Location"_s}, {}}));

    // A plain file in the folder's place makes listing fail whatever rights the test user has,
    // which a folder without read permission would not do for root.
    ov::test::writeFile(root() + u"/Applications"_s, "a file");
    ov::test::writeFile(root() + u"/System/Applications"_s, "a file");
    addBundle(home + u"/Applications"_s, u"Mine.app"_s);
    const DiagnosticBlock block = LD::applications(root(), home);
    // One line per folder that failed, in the order the folders are read, with no line break after
    // the last. The bundle from the home folder is still listed.
    EXPECT_EQ(block.issue,
              root() + u"/Applications \u00b7 Not a directory\n"_s + root()
                  + u"/System/Applications \u00b7 Not a directory"_s);
    ASSERT_TRUE(block.table.has_value());
    EXPECT_EQ(block.table->rows.size(), 1);
}

// Of the six entries under /Users, two are ordinary visible folders and become rows. The login
// name passed in decides which row is marked as the current user.
TEST_F(FileReaders, HomeFoldersAndAccounts)
{
    tools.addTool(u"/usr/bin/dscl"_s, {u"."_s, u"-list"_s, u"/Users"_s, u"UniqueID"_s},
                  ov::test::fixture(u"macos/dscl-list-Users-UniqueID.1.txt"_s));
    const QString users = root() + u"/Users"_s;
    QDir().mkpath(users + u"/tech"_s);
    QDir().mkpath(users + u"/Shared"_s);
    QDir().mkpath(users + u"/.localized-dir"_s);
    QDir().mkpath(root() + u"/elsewhere/guest"_s);
    // The link leads to a real folder, so it is left out for being a link and not for a missing
    // target.
    ASSERT_TRUE(QFile::link(root() + u"/elsewhere/guest"_s, users + u"/guest"_s));
    ov::test::writeFile(users + u"/.localized"_s, "");
    ov::test::writeFile(users + u"/notes.txt"_s, "a file");

    const QList<DiagnosticBlock> blocks = LD::profiles({}, root(), u"tech"_s);
    ASSERT_EQ(blocks.size(), 2);

    // Not every file system records a creation time, so the expected text is worked out from the
    // same folder, with the fallback wording when there is none.
    auto created = [](const QString& path) {
        const QDateTime birth = QFileInfo(path).birthTime();
        return birth.isValid() ? ov::format::abbreviatedDate(birth.date()) : u"Unknown creation date"_s;
    };
    const QString shared = users + u"/Shared"_s;
    const QString tech = users + u"/tech"_s;
    EXPECT_EQ(blocks.at(0),
              (DiagnosticBlock{u"Local User Profiles"_s,
                               {{shared, created(shared)}, {tech, created(tech)}},
                               std::nullopt,
                               std::nullopt,
                               ov::DiagnosticTable{{u"User"_s, u"Profile Path"_s, u"Created"_s, u"Status"_s},
                                                   {{u"Shared"_s, shared, created(shared), u"Inventory only"_s},
                                                    {u"tech"_s, tech, created(tech), u"Current user"_s}}}}));

    const DiagnosticBlock& accounts = blocks.at(1);
    EXPECT_EQ(accounts.title, u"Local Accounts and IDs"_s);
    // The accounts block carries the tool's text with its outer white space trimmed, and no table.
    EXPECT_EQ(accounts.detail,
              QString::fromUtf8(ov::test::fixture(u"macos/dscl-list-Users-UniqueID.1.txt"_s)).trimmed());
    EXPECT_EQ(accounts.issue, std::nullopt);
    EXPECT_EQ(accounts.table, std::nullopt);
}

// Names are padded to three digits, so string order equals number order: the first 200 of 210 run
// from user000 to user199.
TEST_F(FileReaders, AtMostTwoHundredHomeFolders)
{
    for (int i = 0; i < 210; ++i)
        QDir().mkpath(root() + u"/Users/user%1"_s.arg(i, 3, 10, QLatin1Char('0')));
    const DiagnosticBlock block = LD::profiles({}, root(), u"nobody"_s).at(0);
    ASSERT_TRUE(block.table.has_value());
    EXPECT_EQ(block.table->rows.size(), 200);
    EXPECT_EQ(block.table->rows.first().at(0), u"user000"_s);
    EXPECT_EQ(block.table->rows.last().at(0), u"user199"_s);
}

// The two blocks fail independently. When /Users cannot be listed, the first block also changes
// its title from "Local User Profiles" to "Local Home Folders" and has no table.
TEST_F(FileReaders, UnreadableUsersFolder)
{
    tools.addTool(u"/usr/bin/dscl"_s, "", 1);
    const QList<DiagnosticBlock> missing = LD::profiles({}, root(), u"tech"_s);
    ASSERT_EQ(missing.size(), 2);
    EXPECT_EQ(
        missing.at(0),
        (DiagnosticBlock{u"Local Home Folders"_s, {}, std::nullopt, u"No such file or directory"_s, std::nullopt}));
    EXPECT_EQ(
        missing.at(1),
        (DiagnosticBlock{u"Local Accounts and IDs"_s, {}, std::nullopt, u"macOS returned status 1."_s, std::nullopt}));

    // Now the path exists but is no folder, so the issue must give this other reason.
    ov::test::writeFile(root() + u"/Users"_s, "a file");
    EXPECT_EQ(LD::profiles({}, root(), u"tech"_s).at(0).issue, u"Not a directory"_s);
}

} // namespace
