/*
 * Tests the installer pipeline stage by stage: version and team rules, tool runs, staging and
 * verification, the folder search, opening, and the callback-based choose and install. Most tests
 * write a FakePackage into one temporary folder and let the code stage a copy in another, while
 * scripts stand in for the macOS tools and their recorded calls show what was examined. Errors are
 * compared as text through failureOf. A successful stagedPackage or prepareOpen leaves a staging
 * folder for the caller to remove, but a failed one must leave none, which is why the staging root
 * is so often checked for being empty.
 */
#include "fleet/model/UpdateInstaller.h"

#include "FakeInstallerTools.h"
#include "UpdateTestSupport.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ov;
using namespace ov::UpdateInstaller;
using ov::test::failureOf;
using ov::test::FakeInstallerTools;
using ov::test::FakePackage;
using ov::test::kTeam;

namespace {

// The text failureOf gives when nothing fails, so a table row can expect success in the same
// column as an error message.
const QString kNone = QStringLiteral("(no failure)");

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type bits: a regular file of 0100600 gives 0600. On failure the result is -1, which no real
// mode equals.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// The names of a folder in the order the file system lists them.
QStringList listingOrder(const QString& folder)
{
    // Read with readdir because its raw order is what the tie test needs; a sorted listing would
    // hide it. A folder that cannot be opened gives an empty list.
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u"..")
            names << name;
    }
    if (dir)
        ::closedir(dir);
    return names;
}

// Growing the file with truncate adds a hole instead of data, so a package at the size limit costs
// little disk space. The head stays at the start, so the fake tools can still read the package.
void makeSparse(const QString& path, const QByteArray& head, qint64 size)
{
    ov::test::writeFile(path, head);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(size)), 0);
}

// Only the version differs from a default FakePackage, so the package still verifies for the
// console.
FakePackage version(const QString& v)
{
    FakePackage p;
    p.version = v;
    return p;
}

class UpdateInstallerTest : public ::testing::Test {
protected:
    // Without an argument the package is the default one, a valid console installer of version
    // 2.0.0. The file name has no influence on the contents.
    QString addPackage(const QString& name, const FakePackage& package = {})
    {
        const QString path = packages.filePath(name);
        ov::test::writeFile(path, package.bytes());
        return path;
    }

    // Each staged package has its own folder directly below temporary, so the number of entries is
    // the number of folders not yet removed.
    QStringList stagingFolders() const { return ov::test::entriesOf(temporary.path()); }

    FakeInstallerTools tools;
    QTemporaryDir temporary;
    QTemporaryDir packages;
    // Declared last because its initializer uses tools and temporary, which must already be
    // constructed. Tests change this copy to set limits or callbacks for themselves alone.
    Environment environment = tools.environment(temporary.path());
};

} // namespace

// These names are fixed outside this code's control once packages are in use, so they are spelled
// out here instead of being computed. The hyphen that ends the candidate prefix matters: the
// folder search passes over a file that lacks it.
TEST(UpdateInstallerProductTest, DerivedNames)
{
    EXPECT_EQ(rawValue(Product::console), u"console");
    EXPECT_EQ(name(Product::console), u"Orvane");
    EXPECT_EQ(packageID(Product::console), u"dev.quenby.orvane.console.pkg");
    EXPECT_EQ(applicationBundle(Product::console), u"Orvane.app");
    EXPECT_EQ(mainExecutable(Product::console), u"Orvane.app/Contents/MacOS/OrvaneConsole");
    EXPECT_EQ(stagedFileName(Product::console), u"Orvane Update.pkg");
    EXPECT_EQ(candidatePrefix(Product::console), u"OrvaneConsole-");
    EXPECT_EQ(rawValue(Product::agent), u"agent");
    EXPECT_EQ(packageID(Product::agent), u"dev.quenby.orvane.agent.pkg");
    EXPECT_EQ(mainExecutable(Product::agent), u"Orvane Agent.app/Contents/MacOS/OrvaneAgent");
    EXPECT_EQ(stagedFileName(Product::agent), u"Orvane Agent Update.pkg");
    EXPECT_EQ(candidatePrefix(Product::agent), u"OrvaneAgent-");
}

TEST(UpdateInstallerVersionTest, ThreeNumericComponents)
{
    const std::vector<std::pair<QString, std::optional<VersionParts>>> cases = {
        {u"1.2.3"_qs, VersionParts{1, 2, 3}},
        {u"1.02.3"_qs, VersionParts{1, 2, 3}},
        {u"0.0.0"_qs, VersionParts{0, 0, 0}},
        {u"9223372036854775807.0.1"_qs, VersionParts{9223372036854775807, 0, 1}},
        {u"9223372036854775808.0.1"_qs, std::nullopt},
        {u"1.2"_qs, std::nullopt},
        {u"1.2.3.4"_qs, std::nullopt},
        {u"1..3"_qs, std::nullopt},
        {u"v1.2.3"_qs, std::nullopt},
        {u"+1.2.3"_qs, std::nullopt},
        {u"-1.2.3"_qs, std::nullopt},
        {u"1.2.3-beta"_qs, std::nullopt},
        {u"1.2.3 "_qs, std::nullopt},
        {u"1.2.\u0663"_qs, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(versionParts(text), parts) << text.toStdString();
    // Parts are compared as numbers: 10 is above 9, although "1.10.0" sorts before "1.9.9" as
    // text.
    EXPECT_TRUE(isNewer(*versionParts(u"1.10.0"_qs), *versionParts(u"1.9.9"_qs)));
    EXPECT_FALSE(isNewer(*versionParts(u"1.9.9"_qs), *versionParts(u"1.10.0"_qs)));
    // Both parse to {2, 0, 0}, and equal is not newer.
    EXPECT_FALSE(isNewer(*versionParts(u"2.0.0"_qs), *versionParts(u"2.00.0"_qs)));
}

// An environment without a team callback gets the same refusal as one that returns a malformed
// team.
TEST(UpdateInstallerTeamTest, LinuxHasNoSignatureSoUpdatesNeverVerify)
{
    const QString refused = QStringLiteral("Updates require a Developer ID–signed app.");
    EXPECT_EQ(failureOf([] { signingTeam(Environment{}); }), refused);
    // A valid team is exactly ten capital letters or digits. The rows break this one way at a
    // time: lower case, nine characters, eleven, a trailing newline, a hyphen and nothing at all.
    // The newline row matters because a pattern ending in $ can match just before a final newline.
    for (const char* team : {"ab12cd34ef", "AB12CD34E", "AB12CD34EF1", "AB12CD34EF\n", "AB12-D34EF", ""}) {
        Environment e;
        e.signingTeam = [team] { return std::optional<QString>(QString::fromLatin1(team)); };
        EXPECT_EQ(failureOf([&] { signingTeam(e); }), refused) << team;
    }
    Environment e;
    e.signingTeam = [] { return std::optional<QString>(kTeam); };
    EXPECT_EQ(signingTeam(e), kTeam);
}

TEST_F(UpdateInstallerTest, ToolRunsWithOnlyLcAllAndMergedOutput)
{
    // The probe prints its whole environment, then one line to the error stream, so a single run
    // covers both halves of the test.
    tools.root().addScript(u"/usr/bin/probe"_qs, "/usr/bin/env; echo to-stderr >&2; exit 0\n");
    const QString output = run(u"/usr/bin/probe"_qs, {}, environment, {});
    QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    // Finding this line shows that the error stream is merged into the output. Taking it out
    // leaves only the environment for the exact comparison below.
    EXPECT_TRUE(lines.removeOne(u"to-stderr"_qs));
    // The shell itself adds PWD; nothing of ours is inherited.
    lines.removeIf([](const QString& line) { return line.startsWith(u"PWD="_qs); });
    EXPECT_EQ(lines, QStringList{u"LC_ALL=C"_qs});
}

// A nonzero exit, death by a signal and too much output must look the same to the user, while a
// tool that cannot be started keeps the system's message.
TEST_F(UpdateInstallerTest, ToolFailuresAreTheVerificationText)
{
    const QString text = QStringLiteral("macOS could not verify the installer.");
    tools.root().addScript(u"/usr/bin/fails"_qs, "exit 3\n");
    tools.root().addScript(u"/usr/bin/killed"_qs, "kill -9 $$\n");
    // This tool would exit normally; its 2000000 bytes fail only because the cap is set to
    // 1000000.
    tools.root().addScript(u"/usr/bin/floods"_qs, "/usr/bin/head -c 2000000 /dev/zero\n");
    environment.toolOutputCap = 1000000;
    for (const QString& tool : {u"/usr/bin/fails"_qs, u"/usr/bin/killed"_qs, u"/usr/bin/floods"_qs})
        EXPECT_EQ(failureOf([&] { run(tool, {}, environment, {}); }), text) << tool.toStdString();
    // A missing tool is the system's own launch error.
    const QString missing = failureOf([&] { run(u"/usr/bin/absent"_qs, {}, environment, {}); });
    EXPECT_TRUE(missing.contains(u"No such file"_qs)) << missing.toStdString();
}

TEST_F(UpdateInstallerTest, HangingToolEndsAtTheLimitAndLeavesNoStaging)
{
    // With exec, sleep takes the place of the shell, so ending the tool ends sleep too and leaves
    // no child behind.
    tools.root().addScript(u"/usr/sbin/spctl"_qs, "exec /usr/bin/sleep 60\n");
    environment.toolTimeLimit = std::chrono::milliseconds(300);
    const QString source = addPackage(u"OrvaneConsole-2.0.0.pkg"_qs);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(failureOf([&] { stagedPackage(source, kTeam, Product::console, environment, {}); }),
              u"macOS could not verify the installer."_qs);
    // The bound lies far above the 300 ms limit, to allow for slow machines, but well below the 60
    // seconds of the sleep. Passing therefore means that the tool was cut off and not waited for.
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// The staged path is both the result and the handle for cleanup: removeStaging takes the package
// path and deletes the folder around it.
TEST_F(UpdateInstallerTest, StagesAPrivateCopyAndVerifiesIt)
{
    const QString source = addPackage(u"OrvaneConsole-2.0.0.pkg"_qs);
    const QString staged = stagedPackage(source, kTeam, Product::console, environment, {});

    const QFileInfo info(staged);
    EXPECT_EQ(info.fileName(), u"Orvane Update.pkg");
    EXPECT_TRUE(info.dir().dirName().startsWith(u"Orvane-"_qs));
    EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), QDir(temporary.path()).absolutePath());
    // Only the owner may enter the folder or read the copy, so other users cannot swap the package
    // between verification and opening.
    EXPECT_EQ(modeOf(info.absolutePath()), 0700);
    EXPECT_EQ(modeOf(staged), 0600);
    QFile a(source), b(staged);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // Every tool looked at the copy, never at the user's file.
    EXPECT_EQ(tools.root().calls(u"/usr/sbin/pkgutil"_qs),
              (QList<QStringList>{{u"--check-signature"_qs, staged}, {u"--payload-files"_qs, staged}}));
    // The signature and the payload list come from pkgutil, the notarization verdict from this
    // single call.
    EXPECT_EQ(tools.root().calls(u"/usr/sbin/spctl"_qs),
              (QList<QStringList>{{u"--assess"_qs, u"--type"_qs, u"install"_qs, u"--verbose=4"_qs, staged}}));
    removeStaging(staged);
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// Each failing package differs from a valid one in a single respect, so the expected message
// points at the rule that was broken. All payload faults share one message.
TEST_F(UpdateInstallerTest, VerificationFailuresRemoveTheStagingFolder)
{
    const QString payloadText = u"Select a Orvane installer package."_qs;
    // Extra entries are added to a payload that is otherwise complete. Passing false removes the
    // main executable, which then is the only thing wrong.
    const auto withPayload = [](const QStringList& extra, bool withMain = true) {
        FakePackage p;
        if (!withMain)
            p.payload.removeAll(u"./Orvane.app/Contents/MacOS/OrvaneConsole"_qs);
        p.payload += extra;
        return p;
    };
    FakePackage otherTeam;
    otherTeam.team = u"ZZ99ZZ99ZZ"_qs;
    FakePackage lowerTeam;
    lowerTeam.team = u"ab12cd34ef"_qs;
    FakePackage unnotarized;
    unnotarized.notarized = false;
    FakePackage bare;
    // Entries may come without the leading "./"; this is the row that must succeed.
    bare.payload = {u"Orvane.app"_qs, u"Orvane.app/Contents/MacOS/OrvaneConsole"_qs};

    // The longer bundle name begins with the real one, so a plain prefix comparison would let it
    // through; the match has to end at a path separator. The parent steps also begin inside the
    // bundle but climb out of it, so they are refused wherever they stand, even as the last
    // component.
    const std::vector<std::tuple<const char*, FakePackage, QString>> cases = {
        {"another team", otherTeam, u"The installer belongs to a different developer team."_qs},
        {"team in other case", lowerTeam, u"The installer belongs to a different developer team."_qs},
        {"not notarized", unnotarized, u"Gatekeeper did not report a notarized Developer ID installer."_qs},
        {"no main executable", withPayload({}, false), payloadText},
        {"entry beside the bundle", withPayload({u"./Library/LaunchDaemons/x.plist"_qs}), payloadText},
        {"a longer bundle name", withPayload({u"./Orvane.application/x"_qs}), payloadText},
        {"parent step", withPayload({u"Orvane.app/../../Library/LaunchDaemons/x.plist"_qs}), payloadText},
        {"parent step at the end", withPayload({u"./Orvane.app/Contents/.."_qs}), payloadText},
        {"absolute", withPayload({u"/Orvane.app/Contents/x"_qs}), payloadText},
        {"empty component", withPayload({u"./Orvane.app//Contents/x"_qs}), payloadText},
        {"bundle without leading dot", bare, kNone},
    };
    // The counter gives every case a fresh source file. These names lack the candidate prefix,
    // which only the folder search asks for.
    int n = 0;
    for (const auto& [label, package, text] : cases) {
        const QString source = addPackage(QStringLiteral("case-%1.pkg").arg(++n), package);
        QString staged;
        EXPECT_EQ(failureOf([&] { staged = stagedPackage(source, kTeam, Product::console, environment, {}); }), text)
            << label;
        // After a failure staged is still empty, and removeStaging must accept that. For the
        // succeeding row this call is what empties the staging root.
        removeStaging(staged);
        EXPECT_TRUE(stagingFolders().isEmpty()) << label;
    }
    // The agent's payload is not the console's.
    const QString consolePackage = addPackage(u"console.pkg"_qs);
    // The same package passes as a console installer, so the refusal depends on the product asked
    // for.
    EXPECT_EQ(failureOf([&] { stagedPackage(consolePackage, kTeam, Product::agent, environment, {}); }),
              u"Select a Orvane Agent installer package."_qs);
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// Everything in the first group must be turned down before a staging folder is left behind, with
// one message for every kind of unsuitable source.
TEST_F(UpdateInstallerTest, SourceMustBeAFlatPackageFile)
{
    const QString reject = QStringLiteral("Select a flat macOS installer package.");
    const QString good = addPackage(u"OrvaneConsole-2.0.0.pkg"_qs);
    // The link leads to a valid package and is still refused, so the path itself is judged and not
    // what it points to.
    const QString link = packages.filePath(u"link.pkg"_qs);
    ASSERT_TRUE(QFile::link(good, link));
    const QString folder = packages.filePath(u"folder.pkg"_qs);
    QDir().mkdir(folder);
    const QString empty = packages.filePath(u"empty.pkg"_qs);
    ov::test::writeFile(empty, {});
    // Valid package bytes, so the file extension alone is the reason for refusal.
    const QString text = addPackage(u"package.txt"_qs);
    // Opening a FIFO for reading normally blocks until a writer appears. No writer ever comes
    // here, so a plain blocking open would hang the test instead of failing it.
    const QString fifo = packages.filePath(u"fifo.pkg"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString largest = packages.filePath(u"largest.pkg"_qs);
    // The limit is inclusive: a file of exactly maximumPackageSize is staged, and one byte more is
    // refused.
    makeSparse(largest, FakePackage{}.bytes(), maximumPackageSize);
    const QString tooLarge = packages.filePath(u"too-large.pkg"_qs);
    makeSparse(tooLarge, FakePackage{}.bytes(), maximumPackageSize + 1);
    // The extension is matched without regard to case.
    const QString capitals = addPackage(u"OrvaneConsole-2.0.0.PKG"_qs);

    for (const QString& path : {link, folder, empty, text, fifo, tooLarge})
        EXPECT_EQ(failureOf([&] { stagedPackage(path, kTeam, Product::console, environment, {}); }), reject)
            << path.toStdString();
    EXPECT_TRUE(stagingFolders().isEmpty());

    for (const QString& path : {largest, capitals}) {
        const QString staged = stagedPackage(path, kTeam, Product::console, environment, {});
        // Equal sizes show that the copy was not cut short, even at the largest size allowed.
        EXPECT_EQ(QFileInfo(staged).size(), QFileInfo(path).size()) << path.toStdString();
        removeStaging(staged);
    }

    // A file that is not there is the system's error, not a rejection.
    const QString missing = failureOf(
        [&] { stagedPackage(packages.filePath(u"gone.pkg"_qs), kTeam, Product::console, environment, {}); });
    EXPECT_TRUE(missing.contains(u"No such file"_qs)) << missing.toStdString();
}

// The version is read from the package's own metadata, in the entry whose identifier belongs to
// the product; the file name plays no part.
TEST_F(UpdateInstallerTest, PackageVersionComesFromTheMatchingComponent)
{
    const QString staged = stagedPackage(addPackage(u"a.pkg"_qs), kTeam, Product::console, environment, {});
    EXPECT_EQ(packageVersion(staged, Product::console, environment, {}), u"2.0.0");
    // Only the staged copy is left: the expansion went.
    EXPECT_EQ(ov::test::entriesOf(QFileInfo(staged).absolutePath()), QStringList{u"Orvane Update.pkg"_qs});
    const QString noVersion = u"The installer did not contain the expected macOS package version."_qs;
    // The package is intact but has no entry for the agent, so asking for that product finds no
    // version.
    EXPECT_EQ(failureOf([&] { packageVersion(staged, Product::agent, environment, {}); }), noVersion);
    removeStaging(staged);

    // The version attribute is returned as it stands, without checking its form: "1.2" and a value
    // with spaces both come back, and &#10; becomes a newline. Wrong identifiers, other elements
    // and unclosed documents yield nothing. The last row has a matching element and a literal
    // version, so its DOCTYPE alone causes the refusal, which keeps entities and external files
    // out of play.
    const std::vector<std::pair<QByteArray, QString>> documents = {
        {R"(<pkg-info identifier="dev.quenby.orvane.console.pkg" version="1.2"/>)", u"1.2"_qs},
        {R"(<pkg-info identifier="dev.quenby.orvane.console.pkg" version=" 3.0.0&#10;"/>)", u" 3.0.0\n"_qs},
        {R"(<pkg-info identifier="dev.quenby.orvane.agent.pkg" version="9.0.0"/>)", noVersion},
        {R"(<pkg-info identifier="dev.quenby.orvane.console.pkg"/>)", noVersion},
        {R"(<pkg-ref identifier="dev.quenby.orvane.console.pkg" version="9.0.0"/>)", noVersion},
        {R"(<pkg-info identifier="dev.quenby.orvane.console.pkg" version="9.0.0">)", noVersion},
        {R"(<!DOCTYPE pkg-info [<!ENTITY v "9.0.0">]><pkg-info identifier="dev.quenby.orvane.console.pkg" version="&v;"/>)",
         noVersion},
        {R"(<!DOCTYPE pkg-info SYSTEM "file:///etc/passwd"><pkg-info identifier="dev.quenby.orvane.console.pkg" version="9.0.0"/>)",
         noVersion},
    };
    for (const auto& [document, expected] : documents) {
        FakePackage package;
        package.packageInfo = document;
        const QString path = stagedPackage(addPackage(u"b.pkg"_qs, package), kTeam, Product::console, environment, {});
        QString found;
        const QString failure = failureOf([&] { found = packageVersion(path, Product::console, environment, {}); });
        // The expected column holds either a version or an error text; whether the call failed
        // decides which of the two is compared.
        EXPECT_EQ(failure == kNone ? found : failure, expected) << document.toStdString();
        removeStaging(path);
    }
}

// A package that fails verification is skipped and does not end the search, so one foreign file
// cannot hide a valid update.
TEST_F(UpdateInstallerTest, FolderCheckFindsTheNewestVerifiedPackage)
{
    FakePackage otherTeam = version(u"9.0.0"_qs);
    otherTeam.team = u"ZZ99ZZ99ZZ"_qs;
    addPackage(u"OrvaneConsole-1.10.0.pkg"_qs, version(u"1.10.0"_qs));
    addPackage(u"OrvaneConsole-1.2.0.PKG"_qs, version(u"1.2.0"_qs));
    addPackage(u"OrvaneConsole-3.0.pkg"_qs, version(u"3.0"_qs));
    addPackage(u"OrvaneConsole-9.0.0.pkg"_qs, otherTeam);
    addPackage(u".OrvaneConsole-8.0.0.pkg"_qs, version(u"8.0.0"_qs));
    addPackage(u"Orvane-7.0.0.pkg"_qs, version(u"7.0.0"_qs));
    addPackage(u"OrvaneConsole.pkg"_qs, version(u"7.0.0"_qs));
    QDir().mkdir(packages.filePath(u"OrvaneConsole-6.0.0.pkg"_qs));

    // Four packages match by name. 9.0.0 belongs to another team, 3.0 verifies but lacks a third
    // component, and 1.2.0 is older than 1.9.9, which leaves 1.10.0. The older one is still
    // examined, because its version is known only after staging. The folder named like a package
    // is passed over.
    const auto candidate = check(packages.path(), Product::console, u"1.9.9"_qs, environment, {});
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->source, packages.filePath(u"OrvaneConsole-1.10.0.pkg"_qs));
    EXPECT_EQ(candidate->version, u"1.10.0");
    EXPECT_TRUE(stagingFolders().isEmpty());
    // Hidden files and other names were never copied or examined; the
    // other team's package failed before the assessment.
    EXPECT_EQ(tools.root().calls(u"/usr/sbin/spctl"_qs).size(), 3);

    // An equal version is not an update. That gives an empty result, whereas an installed version
    // that cannot be parsed is an error.
    EXPECT_FALSE(check(packages.path(), Product::console, u"1.10.0"_qs, environment, {}));
    EXPECT_EQ(failureOf([&] { check(packages.path(), Product::console, u"1.10"_qs, environment, {}); }),
              u"The installed version is invalid."_qs);
}

// Both packages carry 3.1.0, so a later equal version must not replace the one already found.
TEST_F(UpdateInstallerTest, EqualVersionsTakeTheFirstListed)
{
    addPackage(u"OrvaneConsole-3.1.0-a.pkg"_qs, version(u"3.1.0"_qs));
    addPackage(u"OrvaneConsole-3.1.0-b.pkg"_qs, version(u"3.1.0"_qs));
    const auto candidate = check(packages.path(), Product::console, u"2.0.0"_qs, environment, {});
    ASSERT_TRUE(candidate);
    // The file system decides which name is listed first, so the expected value is read from it
    // instead of assuming that "a" comes before "b".
    EXPECT_EQ(QFileInfo(candidate->source).fileName(), listingOrder(packages.path()).first());
}

TEST_F(UpdateInstallerTest, FolderLimitsAndTheTeamLookup)
{
    int teamLookups = 0;
    // Counts the calls so the test can tell whether the team was looked up at all.
    environment.signingTeam = [&] {
        ++teamLookups;
        return std::optional<QString>(kTeam);
    };
    // This name lacks the candidate prefix. With no candidates the check returns before the team
    // lookup, so even an unsigned app gets a plain empty result here.
    addPackage(u"Orvane-2.0.0.pkg"_qs);
    EXPECT_FALSE(check(packages.path(), Product::console, u"1.0.0"_qs, environment, {}));
    EXPECT_EQ(teamLookups, 0);

    // The loop makes 1.0.0 to 1.0.23, exactly the 24 allowed. The file added above is still in the
    // folder but does not count towards the limit.
    for (int i = 0; i < 24; ++i)
        addPackage(QStringLiteral("OrvaneConsole-1.0.%1.pkg").arg(i), version(QStringLiteral("1.0.%1").arg(i)));
    const auto candidate = check(packages.path(), Product::console, u"1.0.0"_qs, environment, {});
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->version, u"1.0.23");
    // All 24 were assessed, including 1.0.0, which equals the installed version.
    EXPECT_EQ(tools.root().calls(u"/usr/sbin/spctl"_qs).size(), 24);

    // The 25th candidate crosses the limit. The whole check is refused instead of looking at only
    // the first 24.
    addPackage(u"OrvaneConsole-1.0.24.pkg"_qs);
    EXPECT_EQ(failureOf([&] { check(packages.path(), Product::console, u"1.0.0"_qs, environment, {}); }),
              u"Select a folder with 24 or fewer Orvane installers."_qs);
    // Refused before anything was copied.
    EXPECT_EQ(tools.root().calls(u"/usr/sbin/spctl"_qs).size(), 24);
    EXPECT_TRUE(stagingFolders().isEmpty());

    // With the machine's own signature state nothing is ever verified.
    QFile::remove(packages.filePath(u"OrvaneConsole-1.0.24.pkg"_qs));
    // The extra package was removed first, since otherwise the limit could fail the check before
    // the team does. Only the team callback differs from the working environment.
    Environment unsignedConsole = environment;
    unsignedConsole.signingTeam = runningCodeSigningTeam;
    EXPECT_EQ(failureOf([&] { check(packages.path(), Product::console, u"1.0.0"_qs, unsignedConsole, {}); }),
              u"Updates require a Developer ID–signed app."_qs);

    const QString gone = failureOf(
        [&] { check(packages.filePath(u"missing"_qs), Product::console, u"1.0.0"_qs, environment, {}); });
    EXPECT_TRUE(gone.contains(u"No such file"_qs)) << gone.toStdString();
}

// The package is staged and read again at opening time, because the user's file can change after
// the check that found it.
TEST_F(UpdateInstallerTest, OpeningChecksTheVersionAgainAndLeavesTheUsersFile)
{
    const QString source = addPackage(u"OrvaneConsole-2.0.0.pkg"_qs);
    // The expected version matches, so the staged path comes back and the caller owns its folder.
    const QString staged = prepareOpen(source, kTeam, Product::console, u"2.0.0"_qs, environment, {});
    EXPECT_TRUE(QFileInfo::exists(staged));
    removeStaging(staged);

    // Replaced by another build between check and install.
    const QByteArray replacement = version(u"2.0.1"_qs).bytes();
    ov::test::writeFile(source, replacement);
    // 2.0.1 is newer than the expected 2.0.0 and verifies, yet it is refused: any difference from
    // the version offered counts as a change.
    EXPECT_EQ(failureOf([&] { prepareOpen(source, kTeam, Product::console, u"2.0.0"_qs, environment, {}); }),
              u"The installer changed. Check for updates again."_qs);
    EXPECT_TRUE(stagingFolders().isEmpty());
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Cleaning up after the refusal must delete only the staged copy and leave the source byte for
    // byte.
    EXPECT_EQ(file.readAll(), replacement);

    // Without an expected version any verified package opens.
    const QString any = prepareOpen(source, kTeam, Product::console, std::nullopt, environment, {});
    QStringList opened;
    environment.openInstaller = [&](const QString& path) {
        opened << path;
        return false;
    };
    // The opener returns false after receiving the path. That becomes an error, and the staged
    // copy is removed because nothing will use it.
    EXPECT_EQ(failureOf([&] { openStaged(any, environment); }), u"Could not open Installer."_qs);
    EXPECT_EQ(opened, QStringList{any});
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// Deleting a whole folder on the strength of a path needs a guard, so the file name alone must not
// be enough.
TEST(UpdateInstallerStagingTest, RemovesOnlyStagingFolders)
{
    QTemporaryDir dir;
    const QString keep = dir.filePath(u"keep"_qs);
    // The file has the right staged name, but its folder does not have the name of a staging
    // folder.
    ov::test::writeFile(keep + u"/Orvane Update.pkg"_qs, "x");
    // The bare and the "./" forms have the working directory as their parent, which is why the
    // test also makes sure that it still exists.
    for (const QString& path : {QString(), u"Orvane Update.pkg"_qs, u"./Orvane Update.pkg"_qs,
                                keep + u"/Orvane Update.pkg"_qs})
        removeStaging(path);
    EXPECT_TRUE(QFileInfo::exists(keep + u"/Orvane Update.pkg"_qs));
    EXPECT_TRUE(QFileInfo::exists(u"."_qs));
}

// These calls report through callbacks, so each result is awaited before the next call reuses the
// same Completion.
TEST_F(UpdateInstallerTest, ChooseAndInstallOnTheGuiThread)
{
    QObject receiver;
    ov::test::Completion completion;
    const QString source = addPackage(u"OrvaneConsole-2.0.0.pkg"_qs);
    QStringList opened;
    environment.openInstaller = [&](const QString& path) {
        opened << path;
        return true;
    };
    // The panel callback reads this variable by reference, so assigning it later changes the next
    // answer. Empty means cancel.
    std::optional<QString> chosen;
    QStringList messages;
    environment.choosePackage = [&](const QString& message, std::function<void(std::optional<QString>)> answer) {
        messages << message;
        answer(chosen);
    };

    // Cancelling the panel is not an error.
    choose(&receiver, Product::console, environment, completion.done(), completion.failed());
    // A cancel completes through the success path, with no file opened.
    EXPECT_EQ(completion.wait(), kNone);
    EXPECT_EQ(messages, QStringList{u"Select the notarized Orvane update package from your administrator."_qs});
    EXPECT_TRUE(opened.isEmpty());

    // A chosen older package opens too: choose reads no version.
    chosen = addPackage(u"picked.pkg"_qs, version(u"0.1"_qs));
    choose(&receiver, Product::console, environment, completion.done(), completion.failed());
    EXPECT_EQ(completion.wait(), kNone);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.last()).fileName(), u"Orvane Update.pkg");
    // Installer works from the staged copy, so it stays.
    EXPECT_TRUE(QFileInfo::exists(opened.last()));

    // Unlike choose, install is given a version to hold the package to; the source is a default
    // package, so 2.0.0 matches.
    install(&receiver, Candidate{source, u"2.0.0"_qs}, Product::console, environment, completion.done(),
            completion.failed());
    EXPECT_EQ(completion.wait(), kNone);
    EXPECT_EQ(opened.size(), 2);

    // Without a signature, neither shows a panel nor stages anything.
    Environment unsignedConsole = environment;
    // The copy is taken after both callbacks were set, so a panel would be recorded in messages if
    // one were shown.
    unsignedConsole.signingTeam = runningCodeSigningTeam;
    messages.clear();
    // The two successful opens above left their staging folders in place, so the comparison is
    // with this count and not with zero.
    const auto staged = stagingFolders().size();
    choose(&receiver, Product::console, unsignedConsole, completion.done(), completion.failed());
    EXPECT_EQ(completion.wait(), u"Updates require a Developer ID–signed app.");
    EXPECT_TRUE(messages.isEmpty());
    install(&receiver, Candidate{source, u"2.0.0"_qs}, Product::console, unsignedConsole, completion.done(),
            completion.failed());
    EXPECT_EQ(completion.wait(), u"Updates require a Developer ID–signed app.");
    EXPECT_EQ(stagingFolders().size(), staged);
}
