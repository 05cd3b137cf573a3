/*
 * Drives an UpdateChannel through folder checks, online checks and installs, with the release
 * host, installer tools, clock and panels replaced by fakes. The fixture wires the channel's
 * callbacks to its own members, so a test scripts panel answers or stored settings first and reads
 * recorded messages, opened paths and the sequence afterwards. Operations can run on after the
 * call that starts them, so settled results are read only after settle has pumped the event loop.
 */
#include "fleet/model/UpdateChannel.h"

#include "FakeInstallerTools.h"
#include "FakeReleaseHost.h"
#include "UpdateTestSupport.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace ov;
using ov::test::FakePackage;
using ov::test::FakeReleaseHost;

namespace {

// The channel's callbacks capture this fixture, so a channel must not outlive it; tests hold
// theirs as locals, which are gone before the members are.
class UpdateChannelTest : public ::testing::Test {
protected:
    // The default of 2.0.0 makes a published 2.1.0 newer and a published 2.0.0 not newer. Staging
    // goes under temporary, apart from the source files in packages.
    std::unique_ptr<UpdateChannel> makeChannel(const QString& installed = u"2.0.0"_qs)
    {
        UpdateInstaller::Environment installer = tools.environment(temporary.path());
        installer.openInstaller = [this](const QString& path) {
            opened << path;
            return true;
        };
        // This panel records its message and answers with no path at once, so it acts as a
        // cancelled one.
        installer.choosePackage = [this](const QString& message, std::function<void(std::optional<QString>)> answer) {
            packageMessages << message;
            answer(std::nullopt);
        };
        // The four callbacks are matched by position: read and write the sequence, then read and
        // write the folder. Two channels made by one fixture therefore share the same stored
        // values.
        UpdateChannelSettings settings{[this] { return sequence; }, [this](qint64 value) { sequence = value; },
                                       [this] { return folder; }, [this](const QString& value) { folder = value; }};
        // Takes one scripted answer per request. An empty queue answers nullopt, which is the same
        // as a cancel.
        auto panel = [this](const QString& message, std::function<void(std::optional<QString>)> answer) {
            folderMessages << message;
            std::optional<QString> next;
            if (!folderAnswers.empty()) {
                next = folderAnswers.front();
                folderAnswers.pop_front();
            }
            answer(next);
        };
        return std::make_unique<UpdateChannel>(installed, settings, panel, host.environment(&clock, installer));
    }

    // Runs the event loop until the channel is idle again.
    static void settle(const UpdateChannel& channel)
    {
        // Each pass handles events for up to 20 ms, and 60 seconds is the cap. With nothing
        // running the loop is skipped, so calling this after a cancelled panel is harmless. A
        // failed ASSERT leaves only this helper, not the test that called it.
        QElapsedTimer timer;
        timer.start();
        while (channel.verifyingUpdate() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(channel.verifyingUpdate());
    }

    // The file name and the version inside the package are set independently; callers keep them in
    // step.
    QString addPackage(const QString& name, const QString& version)
    {
        FakePackage package;
        package.version = version;
        const QString path = packages.filePath(name);
        test::writeFile(path, package.bytes());
        return path;
    }

    // The release entry and the served download are built from the same bytes, so what the feed
    // describes is what gets fetched.
    void publish(const QString& version, qint64 releaseSequence)
    {
        FakePackage package;
        package.version = version;
        host.publish(host.release(version, releaseSequence, package.bytes()));
        host.servePackage(package.bytes());
    }

    // The host environment receives the address of this clock, so it has to live as long as the
    // channel.
    ManualClock clock{test::testNow()};
    QTemporaryDir temporary;
    QTemporaryDir packages;
    test::FakeInstallerTools tools;
    FakeReleaseHost host;

    qint64 sequence = 0;
    QString folder;
    std::deque<std::optional<QString>> folderAnswers;
    QStringList folderMessages;
    QStringList packageMessages;
    QStringList opened;
};

} // namespace

// There is no settle here: construction alone must start no operation and leave no status.
TEST_F(UpdateChannelTest, StartsIdleWithTheInstalledVersionAndFeed)
{
    const auto channel = makeChannel();
    EXPECT_EQ(channel->installedVersion(), u"2.0.0");
    EXPECT_EQ(channel->feedText(), host.server.url(QString::fromLatin1(FakeReleaseHost::feedPath)).toString());
    EXPECT_FALSE(channel->verifyingUpdate());
    EXPECT_FALSE(channel->updateStatus());
    EXPECT_FALSE(channel->canInstall());
}

// A cancelled panel stores no folder, so the next check asks again. That gives two panel messages
// in all, because the third check reads the stored path.
TEST_F(UpdateChannelTest, FolderCheckAsksForAFolderFirst)
{
    const auto channel = makeChannel();
    folderAnswers = {std::nullopt};
    channel->checkPrivateFolder();
    settle(*channel);
    EXPECT_EQ(folderMessages, QStringList{u"Choose the folder where you keep private Orvane installers."_qs});
    EXPECT_FALSE(channel->updateStatus());
    EXPECT_TRUE(folder.isEmpty());

    addPackage(u"OrvaneConsole-2.1.0.pkg"_qs, u"2.1.0"_qs);
    folderAnswers = {packages.path()};
    channel->checkPrivateFolder();
    settle(*channel);
    EXPECT_EQ(folder, packages.path());
    EXPECT_EQ(channel->updateStatus(), u"Version 2.1.0 is ready to install.");
    ASSERT_TRUE(channel->latestUpdate());
    EXPECT_TRUE(channel->canInstall());

    // Installing opens the folder's installer; the candidate stays, so the
    // button repeats the installation.
    for (int round = 1; round <= 2; ++round) {
        // One more opened path is expected per round, which shows that installing does not use up
        // the folder candidate.
        channel->installLatestUpdate();
        settle(*channel);
        EXPECT_FALSE(channel->updateStatus()) << channel->updateStatus()->toStdString();
        EXPECT_EQ(opened.size(), round);
        EXPECT_TRUE(channel->canInstall());
    }
    // Folder installs have no release sequence, so the stored floor stays at 0.
    EXPECT_EQ(sequence, 0);

    // The stored folder is used from now on; one with nothing newer says so.
    QFile::remove(packages.filePath(u"OrvaneConsole-2.1.0.pkg"_qs));
    channel->checkPrivateFolder();
    settle(*channel);
    EXPECT_EQ(folderMessages.size(), 2);
    EXPECT_EQ(channel->updateStatus(), u"No newer notarized Orvane installer was found in this folder.");
    EXPECT_FALSE(channel->canInstall());
}

// The installed version stays 2.0.0 throughout, because installing only hands a package to the
// opener. The stored sequence is what changes between the steps.
TEST_F(UpdateChannelTest, OnlineInstallRaisesTheFloor)
{
    const auto channel = makeChannel();
    publish(u"2.1.0"_qs, 7);
    channel->checkForUpdates();
    // The busy state must be visible as soon as the call returns, before any event is processed.
    EXPECT_TRUE(channel->verifyingUpdate());
    EXPECT_FALSE(channel->canInstall());
    settle(*channel);
    EXPECT_EQ(channel->updateStatus(), u"Version 2.1.0 is ready to install.");
    ASSERT_TRUE(channel->latestOnlineUpdate());

    channel->installLatestUpdate();
    settle(*channel);
    EXPECT_FALSE(channel->updateStatus()) << channel->updateStatus()->toStdString();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(sequence, 7);

    // 2.2.0 is a higher version, but its sequence 5 lies below the stored 7, and the newer version
    // does not make up for that.
    publish(u"2.2.0"_qs, 5);
    channel->checkForUpdates();
    settle(*channel);
    EXPECT_EQ(channel->updateStatus(), u"The Mac release sequence moved backwards.");
    EXPECT_FALSE(channel->canInstall());

    // The floor never falls.
    publish(u"2.1.0"_qs, 12);
    channel->checkForUpdates();
    settle(*channel);
    // The store is raised to 20 after release 12 was checked but before it is installed. Writing
    // 12 now would lower the floor, so 20 has to survive.
    sequence = 20;
    channel->installLatestUpdate();
    settle(*channel);
    EXPECT_EQ(sequence, 20);

    // Sequence 30 passes the floor of 20, so this refusal comes from the version, which equals the
    // installed one.
    publish(u"2.0.0"_qs, 30);
    channel->checkForUpdates();
    settle(*channel);
    EXPECT_EQ(channel->updateStatus(), u"The signed online feed has no newer macOS release.");
}

// Both sources offer 2.1.0, so the candidate accessors, not the version, tell which one is held.
// Choosing a folder also clears the status text of the earlier check.
TEST_F(UpdateChannelTest, ChecksClearBothCandidatesAndAFolderChoiceOnlyTheFolders)
{
    const auto channel = makeChannel();
    addPackage(u"OrvaneConsole-2.1.0.pkg"_qs, u"2.1.0"_qs);
    folder = packages.path();
    publish(u"2.1.0"_qs, 7);

    channel->checkForUpdates();
    settle(*channel);
    folderAnswers = {packages.path()};
    channel->chooseFolder();
    settle(*channel);
    EXPECT_TRUE(channel->latestOnlineUpdate());
    EXPECT_FALSE(channel->updateStatus());

    channel->checkPrivateFolder();
    settle(*channel);
    EXPECT_FALSE(channel->latestOnlineUpdate());
    EXPECT_TRUE(channel->latestUpdate());
    // The same path is chosen again, and the folder candidate is still dropped: a choice counts
    // even when the folder does not change.
    folderAnswers = {packages.path()};
    channel->chooseFolder();
    settle(*channel);
    EXPECT_FALSE(channel->latestUpdate());
    EXPECT_FALSE(channel->canInstall());

    // A cancelled choice changes nothing.
    channel->checkPrivateFolder();
    settle(*channel);
    // The answer queue is empty by now, so this panel is cancelled.
    channel->chooseFolder();
    settle(*channel);
    EXPECT_TRUE(channel->latestUpdate());
    EXPECT_EQ(folder, packages.path());
}

// Errors from the file system, the feed and the version check all arrive as status text instead of
// reaching the caller.
TEST_F(UpdateChannelTest, FailuresBecomeTheStatusLine)
{
    const auto channel = makeChannel();
    folder = packages.filePath(u"gone"_qs);
    channel->checkPrivateFolder();
    settle(*channel);
    ASSERT_TRUE(channel->updateStatus());
    EXPECT_TRUE(channel->updateStatus()->contains(u"No such file"_qs)) << channel->updateStatus()->toStdString();

    host.serve(503, "busy");
    channel->checkForUpdates();
    settle(*channel);
    EXPECT_EQ(channel->updateStatus(), u"The macOS update feed is unavailable. Try again later. (HTTP 503)");

    // Cancelling the package panel is no failure.
    channel->openSignedInstaller();
    // The HTTP 503 text from the check before must be gone as well, so a cancel leaves an empty
    // status, not the old one.
    settle(*channel);
    EXPECT_EQ(packageMessages.size(), 1);
    EXPECT_FALSE(channel->updateStatus());

    // This second channel shares the folder setting, which still names the missing path. The
    // version message appears instead of the file error, so the version is judged first.
    const auto badVersion = makeChannel(u"2.0"_qs);
    badVersion->checkPrivateFolder();
    settle(*badVersion);
    EXPECT_EQ(badVersion->updateStatus(), u"The installed version is invalid.");
}

// Calls made while an operation runs are dropped, not queued: no panel appears, and the host sees
// a single request even after settling.
TEST_F(UpdateChannelTest, OneOperationAtATime)
{
    const auto channel = makeChannel();
    publish(u"2.1.0"_qs, 7);
    int changes = 0;
    QObject::connect(channel.get(), &UpdateChannel::changed, [&] { ++changes; });
    channel->checkForUpdates();
    EXPECT_TRUE(channel->verifyingUpdate());
    channel->checkPrivateFolder();
    channel->chooseFolder();
    channel->openSignedInstaller();
    channel->checkForUpdates();
    EXPECT_TRUE(folderMessages.isEmpty());
    EXPECT_TRUE(packageMessages.isEmpty());
    settle(*channel);
    EXPECT_EQ(host.server.requests().size(), 1);
    // Busy goes on and off again, so at least two signals are expected; further ones are allowed.
    EXPECT_GE(changes, 2);
}

// No signing team callback is set here, which the installer treats as an unsigned app.
TEST_F(UpdateChannelTest, TheConsoleOfThisMachineNeverVerifiesAPackage)
{
    UpdateInstaller::Environment installer;
    installer.temporaryDirectory = temporary.path();
    // The setters and the folder panel are empty functions, so this channel has nowhere to store a
    // value and no way to ask. The folder comes straight from the getter.
    UpdateChannel channel(u"2.0.0"_qs, {[] { return qint64(0); }, {}, [this] { return packages.path(); }, {}}, {},
                          host.environment(&clock, installer));
    addPackage(u"OrvaneConsole-2.1.0.pkg"_qs, u"2.1.0"_qs);
    channel.checkPrivateFolder();
    settle(channel);
    EXPECT_EQ(channel.updateStatus(), u"Updates require a Developer ID–signed app.");
    channel.openSignedInstaller();
    settle(channel);
    EXPECT_EQ(channel.updateStatus(), u"Updates require a Developer ID–signed app.");

    publish(u"2.1.0"_qs, 7);
    channel.checkForUpdates();
    settle(channel);
    // Called whether or not the check left a candidate; either way the refusal must be the final
    // status.
    channel.installLatestUpdate();
    settle(channel);
    EXPECT_EQ(channel.updateStatus(), u"Updates require a Developer ID–signed app.");
    EXPECT_TRUE(test::entriesOf(temporary.path()).isEmpty());
}
