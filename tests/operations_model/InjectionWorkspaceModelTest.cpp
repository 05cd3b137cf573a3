/*
 * Copies real files between temporary folders through the page's model and checks the activity log
 * and what is left in the destination. A fake mount table decides whether that destination counts
 * as a local disk, a network volume or a host's share. An upload runs in the background, so a test
 * starts it, waits until the model is idle and then reads the messages, newest first. Cancellation
 * is set off from a second thread that watches the folder. The last tests cover the log's limit,
 * the two forms and the confirmation step.
 */
#include "operations/model/InjectionWorkspaceModel.h"

#include "fakes/FakeShareMounts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace ov {
namespace {

using Form = InjectionWorkspaceModel::Form;

class InjectionTransfers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // Resolved first, because the fake mount's root is set from this path and a temporary
        // folder may lie behind a link, as /var does on macOS.
        const QString base = QDir(temp.path()).canonicalPath();
        sourceDir = base + QStringLiteral("/source");
        destination = base + QStringLiteral("/staging");
        ASSERT_TRUE(QDir().mkpath(sourceDir));
        ASSERT_TRUE(QDir().mkpath(destination));
        // The destination lies on a local disk unless a test says otherwise.
        mounts.root = destination;
        mounts.type = QStringLiteral("ext4");
        mounts.source = QStringLiteral("/dev/vda");
        // Three files of 1000 bytes are what the messages later report as 3 file(s) · 3 KB.
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            test::writeFile(sourceDir + QStringLiteral("/Tools/") + QLatin1String(name), QByteArray(1000, 'x'));
    }

    // All pages of a test share one log and one mount table. Tests change the table after making
    // the page, and the next upload goes by the new values. An empty target stands for a page with
    // none chosen.
    std::unique_ptr<InjectionWorkspaceModel> page(std::optional<InjectionTarget> target,
                                                  const QString& label = QStringLiteral("PC01"))
    {
        return std::make_unique<InjectionWorkspaceModel>(std::move(target), label, &log, mounts);
    }

    // The target is dereferenced, so the model passed in must have one. That is why the pages
    // without a target are given a request built from another model.
    static InjectionTransfer request(const InjectionWorkspaceModel& model, const QString& source,
                                     const QString& destination)
    {
        return InjectionTransfer{*model.target(), model.targetLabel(), source, destination, false};
    }

    static void waitUntilIdle(InjectionWorkspaceModel& model)
    {
        QSignalSpy changed(&model, &InjectionWorkspaceModel::changed);
        // wait() runs the event loop, which lets the background copy report its end. The signal
        // also fires for other changes, so the state is asked again each time.
        while (model.isTransferring())
            ASSERT_TRUE(changed.wait(20000));
    }

    QStringList messages() const
    {
        QStringList out;
        for (const InjectionActivity& line : log.lines())
            out.append(line.message);
        return out;
    }

    QStringList contents(const QString& folder) const
    {
        // Hidden entries are included so that a temporary file left by a copy would show up as
        // well.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir temp;
    QString sourceDir;
    QString destination;
    test::FakeShareMounts mounts;
    // The log is built from the clock, so the clock has to be declared before it.
    ManualClock clock;
    InjectionActivityLog log{clock};
};

TEST(InjectionTarget, ComparesExactlyAndGivesTheShareAddress)
{
    EXPECT_EQ(InjectionTarget::share(QStringLiteral("PC01")), InjectionTarget::share(QStringLiteral("PC01")));
    // Host names are compared as written: a difference in case makes another target.
    EXPECT_NE(InjectionTarget::share(QStringLiteral("PC01")), InjectionTarget::share(QStringLiteral("pc01")));
    // A share with an empty name is still a share and must not be taken for the local machine.
    EXPECT_NE(InjectionTarget::share(QString()), InjectionTarget::local());
    EXPECT_EQ(InjectionTarget::local(), InjectionTarget::local());
    EXPECT_EQ(qHash(InjectionTarget::share(QStringLiteral("PC01"))), qHash(InjectionTarget::share(QStringLiteral("PC01"))));
    // Hashing in general allows collisions; this pins that these two values do not collide.
    EXPECT_NE(qHash(InjectionTarget::share(QStringLiteral("PC01"))), qHash(InjectionTarget::local()));
    EXPECT_EQ(InjectionTarget::share(QStringLiteral("PC01")).shareURL(), QUrl(QStringLiteral("smb://PC01")));
    EXPECT_FALSE(InjectionTarget::local().shareURL());
}

TEST_F(InjectionTransfers, CopiesToALocalFolderAndLogsTheOutcome)
{
    auto model = page(InjectionTarget::local(), QStringLiteral("This Mac"));
    model->upload(request(*model, sourceDir + QStringLiteral("/Tools"), destination));
    // Already true when upload() returns, before any event is handled, so a second request can be
    // turned away from the start.
    EXPECT_TRUE(model->isTransferring());
    waitUntilIdle(*model);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Uploaded Tools to This Mac · 3 file(s) · 3 KB."),
                                       QStringLiteral("Uploading Tools to This Mac.")}));
    // The chosen folder itself is copied, not just its contents, so the files arrive one level
    // down in Tools.
    EXPECT_EQ(contents(destination + QStringLiteral("/Tools")), (QStringList{"a.bin", "b.bin", "c.bin"}));
    EXPECT_EQ(log.lines().first().time, clock.currentDateTime());

    // An empty file; a destination given through a link lands in the linked folder.
    test::writeFile(sourceDir + QStringLiteral("/empty.txt"), QByteArray());
    const QString link = temp.path() + QStringLiteral("/link");
    // The POSIX call takes native file name bytes, hence encodeName, and returns 0 on success.
    ASSERT_EQ(::symlink(QFile::encodeName(destination).constData(), QFile::encodeName(link).constData()), 0);
    model->upload(request(*model, sourceDir + QStringLiteral("/empty.txt"), link));
    waitUntilIdle(*model);
    EXPECT_EQ(messages().first(), QStringLiteral("Uploaded empty.txt to This Mac · 1 file(s) · 0 bytes."));
    EXPECT_TRUE(QFile::exists(destination + QStringLiteral("/empty.txt")));
}

TEST_F(InjectionTransfers, ALocalTargetRefusesNetworkAndUnknownVolumes)
{
    auto model = page(InjectionTarget::local(), QStringLiteral("This Mac"));
    // Two kernel network file systems and two FUSE ones: all are refused for a local target.
    for (const auto& [type, source] : {std::pair{"cifs", "//PC01/C$"}, std::pair{"nfs4", "nas:/export"},
                                       std::pair{"fuse.sshfs", "tech@nas:/"}, std::pair{"fuse.gvfsd-fuse", "gvfsd-fuse"}}) {
        SCOPED_TRACE(type);
        mounts.type = QString::fromUtf8(type);
        mounts.source = QString::fromUtf8(source);
        model->upload(request(*model, sourceDir + QStringLiteral("/Tools"), destination));
        waitUntilIdle(*model);
        EXPECT_EQ(messages().first(), QStringLiteral("Transfer to This Mac failed. Choose a local folder for This Mac."));
    }
    // No mount known for the folder: not known to be local.
    mounts.root = QStringLiteral("/nowhere");
    model->upload(request(*model, sourceDir + QStringLiteral("/Tools"), destination));
    waitUntilIdle(*model);
    EXPECT_EQ(messages().first(), QStringLiteral("Transfer to This Mac failed. Choose a local folder for This Mac."));
    // The volume changed before the final move.
    mounts.root = destination;
    mounts.type = QStringLiteral("ext4");
    // The earlier uploads have already raised the lookup count, so the limit is set relative to
    // it. One more lookup goes through, and the mount is gone for the check that follows.
    mounts.vanishAfter = mounts.lookups + 1;
    model->upload(request(*model, sourceDir + QStringLiteral("/Tools"), destination));
    waitUntilIdle(*model);
    EXPECT_EQ(messages().first(), QStringLiteral("Transfer to This Mac failed. Choose a local folder for This Mac."));
    // The copy had been allowed to start, so this also shows that its partial files were removed,
    // hidden ones included.
    EXPECT_EQ(contents(destination), QStringList());
}

TEST_F(InjectionTransfers, ASharedTargetGoesThroughTheShareUpload)
{
    mounts.type = QStringLiteral("cifs");
    // The host in the mount's source has to match the page's target PC01.
    mounts.source = QStringLiteral("//PC01/C$");
    auto model = page(InjectionTarget::share(QStringLiteral("PC01")));
    model->upload(request(*model, sourceDir + QStringLiteral("/Tools"), destination));
    waitUntilIdle(*model);
    EXPECT_EQ(messages().first(), QStringLiteral("Uploaded Tools to PC01 · 3 file(s) · 3 KB."));

    // This folder lies beside the fake mount's root and not below it, so it does not belong to the
    // share.
    const QString local = temp.path() + QStringLiteral("/local");
    ASSERT_TRUE(QDir().mkpath(local));
    model->upload(request(*model, sourceDir + QStringLiteral("/Tools"), local));
    waitUntilIdle(*model);
    EXPECT_EQ(messages().first(),
              QStringLiteral("Transfer to PC01 failed. Choose a folder on the SMB share mounted from PC01."));
    EXPECT_EQ(contents(local), QStringList());
}

TEST_F(InjectionTransfers, IgnoresRequestsForAnotherTargetOrWhileRunning)
{
    auto model = page(InjectionTarget::share(QStringLiteral("PC01")));
    InjectionTransfer other = request(*model, sourceDir + QStringLiteral("/Tools"), destination);
    // Only the case differs from the page's target, and that is enough for the request to be
    // dropped without a line in the log.
    other.target = InjectionTarget::share(QStringLiteral("pc01"));
    model->upload(other);
    EXPECT_FALSE(model->isTransferring());
    EXPECT_TRUE(log.isEmpty());

    auto none = page(std::nullopt);
    none->upload(request(*model, sourceDir + QStringLiteral("/Tools"), destination));
    EXPECT_TRUE(log.isEmpty());

    mounts.type = QStringLiteral("cifs");
    mounts.source = QStringLiteral("//PC01/C$");
    model->upload(request(*model, sourceDir + QStringLiteral("/Tools"), destination));
    // No event is handled between the two calls, so the first transfer is still running. The
    // second is dropped without a trace, which is why two lines are expected and not four.
    model->upload(request(*model, sourceDir + QStringLiteral("/Tools"), destination));
    waitUntilIdle(*model);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Uploaded Tools to PC01 · 3 file(s) · 3 KB."),
                                       QStringLiteral("Uploading Tools to PC01.")}));
}

// Cancels as soon as the first chunk of the large file lands in `folder`.
class CancelWhenCopying {
public:
    // The callback runs on the watcher's own thread, at most once. A callback that touches objects
    // of the test thread has to pass the work over itself.
    CancelWhenCopying(QString folder, std::function<void()> cancel)
        : thread_([this, folder = std::move(folder), cancel = std::move(cancel)] {
              while (!done_) {
                  // Searches hidden files and subfolders too, since a copy in progress need not
                  // lie at its final place.
                  QDirIterator it(folder, {QStringLiteral("large.bin")}, QDir::Files | QDir::Hidden,
                                  QDirIterator::Subdirectories);
                  if (it.hasNext() && QFileInfo(it.next()).size() >= SupportFileTransfer::chunkSize) {
                      cancel();
                      return;
                  }
                  std::this_thread::yield();
              }
          })
    {
    }
    ~CancelWhenCopying()
    {
        // The flag has to be set before the join: a watcher that has not found its file would
        // otherwise go on looking and the join would not return.
        done_ = true;
        thread_.join();
    }

private:
    // Declared before thread_ so that it is initialized before the thread starts to read it.
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

void makeLargeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four GiB, 4 × 2^30 bytes, keep the copy busy long enough to be cancelled. The cast comes
    // before the shift because the value does not fit a 32-bit int.
    ASSERT_TRUE(file.resize(qint64(4) << 30)); // sparse
}

TEST_F(InjectionTransfers, CancellingPartWayLogsTheCancellationAndLeavesNothing)
{
    makeLargeFile(sourceDir + QStringLiteral("/large.bin"));
    auto model = page(InjectionTarget::local(), QStringLiteral("This Mac"));
    {
        // The model is declared outside this block, so it outlives the watcher, whose destructor
        // joins the thread.
        CancelWhenCopying watcher(destination, [&] { model->cancelTransfer(); });
        model->upload(request(*model, sourceDir + QStringLiteral("/large.bin"), destination));
        waitUntilIdle(*model);
    }
    // A cancelled transfer gets its own sentence and is not reported as failed.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Transfer to This Mac cancelled."),
                                       QStringLiteral("Uploading large.bin to This Mac.")}));
    EXPECT_EQ(contents(destination), QStringList());
}

TEST_F(InjectionTransfers, APageThatGoesCancelsItsTransferWhichStillLogs)
{
    makeLargeFile(sourceDir + QStringLiteral("/large.bin"));
    auto model = page(InjectionTarget::local(), QStringLiteral("This Mac"));
    // The page and its signal go away in the middle of the transfer, so the test waits on the log,
    // which stays.
    QSignalSpy logged(&log, &InjectionActivityLog::changed);
    {
        // The page belongs to the test thread, so its destruction is queued there through the log
        // object. It runs once the wait below handles events.
        CancelWhenCopying watcher(destination, [&] { QMetaObject::invokeMethod(&log, [&] { model.reset(); }); });
        InjectionWorkspaceModel* raw = model.get();
        raw->upload(request(*raw, sourceDir + QStringLiteral("/large.bin"), destination));
        // Two lines are due: the start, and the cancellation written after the page has gone.
        while (log.lines().size() < 2)
            ASSERT_TRUE(logged.wait(20000));
    }
    EXPECT_FALSE(model);
    EXPECT_EQ(messages().first(), QStringLiteral("Transfer to This Mac cancelled."));
    // The cancellation line does not prove that the background work is over, so the test waits for
    // it before looking into the folder.
    cancelAllTasksAndWait();
    EXPECT_EQ(contents(destination), QStringList());
}

TEST_F(InjectionTransfers, TheLogKeepsTheNewest200Lines)
{
    for (int i = 1; i <= 200; ++i)
        log.append(QString::number(i));
    ASSERT_EQ(log.lines().size(), 200);
    // The 201st line pushes out the oldest: "1" is gone, "2" is now last and "201" stands first.
    log.append(QStringLiteral("201"));
    EXPECT_EQ(log.lines().size(), 200);
    EXPECT_EQ(log.lines().first().message, QStringLiteral("201"));
    EXPECT_EQ(log.lines().last().message, QStringLiteral("2"));
    EXPECT_NE(log.lines()[0].id, log.lines()[1].id);
    log.clear();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(InjectionTransfers, ScriptsAreCheckedByTheirExtensionInLowerCase)
{
    auto model = page(InjectionTarget::local(), QStringLiteral("This Mac"));
    EXPECT_EQ(InjectionWorkspaceModel::scriptExtensions(),
              (QStringList{"ps1", "sh", "bash", "zsh", "command", "cmd", "bat"}));
    // The dash stands until both a script and a folder are chosen, which is why it is still there
    // after the first pick.
    EXPECT_EQ(model->scriptPath(), QStringLiteral("—"));
    // The flag tells the two picks apart: false sets the source, true the destination folder. The
    // upper-case .PS1 passes because the extension is lowered before the comparison.
    model->applyChoice(Form::script, false, QStringLiteral("/Users/tech/Deploy.PS1"));
    EXPECT_EQ(model->draft(Form::script).source, QStringLiteral("/Users/tech/Deploy.PS1"));
    EXPECT_EQ(model->scriptPath(), QStringLiteral("—"));
    // A foreign extension, a name without a dot, a hidden file whose whole name is ".sh", and a
    // script extension that is not the last one.
    for (const char* refused : {"/Users/tech/notes.txt", "/Users/tech/ps1", "/Users/tech/.sh", "/Users/tech/run.sh.txt"}) {
        model->applyChoice(Form::script, false, QString::fromUtf8(refused));
        EXPECT_EQ(messages().first(), QStringLiteral("Choose a PowerShell, command, or shell script file.")) << refused;
    }
    // One line for each of the four refusals and none for the accepted pick; the refused paths
    // leave the earlier source in place.
    EXPECT_EQ(log.lines().size(), 4);
    EXPECT_EQ(model->draft(Form::script).source, QStringLiteral("/Users/tech/Deploy.PS1"));
    model->applyChoice(Form::script, false, QStringLiteral("/Users/tech/run.sh"));
    model->applyChoice(Form::script, true, QStringLiteral("/Users/tech/Staging"));
    // The folder and the script's file name are joined: /Users/tech/Staging and run.sh give
    // /Users/tech/Staging/run.sh.
    EXPECT_EQ(model->scriptPath(), QStringLiteral("/Users/tech/Staging/run.sh"));
    // Any file goes in the file form; a cancelled panel changes nothing.
    model->applyChoice(Form::payload, false, QStringLiteral("/Users/tech/notes.txt"));
    model->applyChoice(Form::payload, false, std::nullopt);
    EXPECT_EQ(model->draft(Form::payload).source, QStringLiteral("/Users/tech/notes.txt"));
    EXPECT_EQ(log.lines().size(), 4);
}

TEST_F(InjectionTransfers, AnUploadRequestWaitsForConfirmation)
{
    auto model = page(InjectionTarget::local(), QStringLiteral("This Mac"));
    EXPECT_FALSE(model->canRequest(Form::payload));
    model->applyChoice(Form::payload, false, sourceDir + QStringLiteral("/Tools"));
    model->applyChoice(Form::payload, true, destination);
    ASSERT_TRUE(model->canRequest(Form::payload));
    model->requestUpload(Form::payload);
    EXPECT_TRUE(model->isConfirming());
    // The pending transfer carries the target, label and paths of the request, so what is
    // confirmed is what was asked for.
    EXPECT_EQ(model->pending(), (InjectionTransfer{InjectionTarget::local(), QStringLiteral("This Mac"),
                                                   sourceDir + QStringLiteral("/Tools"), destination, false}));
    EXPECT_TRUE(log.isEmpty()); // nothing is copied before the confirmation
    model->dismissConfirmation();
    EXPECT_FALSE(model->isConfirming());
    EXPECT_FALSE(model->isTransferring());
    // Works without picking again, because dismissing drops the pending transfer and keeps the
    // draft.
    model->requestUpload(Form::payload);
    model->confirm();
    EXPECT_TRUE(model->isTransferring());
    waitUntilIdle(*model);
    EXPECT_EQ(messages().first(), QStringLiteral("Uploaded Tools to This Mac · 3 file(s) · 3 KB."));
    EXPECT_TRUE(model->draft(Form::payload).source); // the picks stay

    auto none = page(std::nullopt);
    none->applyChoice(Form::payload, false, sourceDir + QStringLiteral("/Tools"));
    none->applyChoice(Form::payload, true, destination);
    // Both paths are set, so the missing target alone blocks the request.
    EXPECT_FALSE(none->canRequest(Form::payload));
    // The model checks for itself and ignores the call, so a caller that skips canRequest() still
    // gets no confirmation.
    none->requestUpload(Form::payload);
    EXPECT_FALSE(none->isConfirming());
}

} // namespace
} // namespace ov
