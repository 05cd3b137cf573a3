#include "operations/views/InjectionWorkspace.h"

#include "ViewTestHost.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "fakes/FakeShareMounts.h"
#include "support/TestSupport.h"
#include "support_views/ScriptedPanels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace ov {
namespace {

using Form = InjectionWorkspace::Form;

// Holds what the page points to. The host that owns the page is a local of the test body, so the
// page is destroyed before these members are.
class InjectionPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
        // folder.
        ASSERT_TRUE(temp.isValid());
        // canonicalPath resolves symbolic links in the temporary path, giving one spelling for the
        // string comparisons with paths the page shows or stores.
        const QString base = QDir(temp.path()).canonicalPath();
        sourceDir = base + QStringLiteral("/source");
        destination = base + QStringLiteral("/Temp");
        ASSERT_TRUE(QDir().mkpath(sourceDir));
        ASSERT_TRUE(QDir().mkpath(destination));
        // The fake treats the destination folder as the root of the mount.
        mounts.root = destination;
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            test::writeFile(sourceDir + QStringLiteral("/Tools/") + QLatin1String(name), QByteArray(1000, 'x'));
        // The text is 12 bytes with its line break, the number the upload message reports later.
        test::writeFile(sourceDir + QStringLiteral("/run.sh"), "echo staged\n");
    }

    // The page, owned by the host window it is shown in.
    InjectionWorkspace* page(std::optional<InjectionTarget> target, const QString& label)
    {
        // The page receives addresses of fixture members and callbacks that count into the
        // fixture, so it must not outlive it.
        auto* view = new InjectionWorkspace(
            std::move(target), label, &log, [this] { ++remediationOpened; }, [this] { ++tasksOpened; }, nullptr,
            TransferServices{&chooser, &opener, &mounts});
        view->setMinimumHeight(1000); // the host stretches nothing; a page fills its window
        view->setStyle(&cardStyle);
        // QWidget::setStyle does not reach child widgets and takes no ownership, so the style is
        // set on each existing child and kept in the fixture. Dialogs opened later are not
        // covered.
        for (QWidget* child : view->findChildren<QWidget*>())
            child->setStyle(&cardStyle);
        return view;
    }

    // Finds a button by its exact text; index counts matches from zero. It drops only on a text
    // match: with index 1 the first match fails and lowers it to 0, and the second is returned.
    // Null means there is no such button.
    static QPushButton* button(QWidget* root, const QString& text, int index = 0)
    {
        for (QPushButton* b : root->findChildren<QPushButton*>()) {
            if (b->text() == text && index-- == 0)
                return b;
        }
        return nullptr;
    }

    // isVisibleTo leaves out labels hidden inside the page, so a text in this list is one the user
    // would see once the page is shown.
    static QStringList texts(QWidget* root)
    {
        QStringList out;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisibleTo(root))
                out.append(label->text());
        }
        return out;
    }

    // The changed signal can mean other things than the end, so the state is checked again after
    // each one. The event loop runs inside wait, for up to 20 seconds a round. A failed assertion
    // leaves this helper but not the calling test.
    static void waitUntilIdle(InjectionWorkspace& view)
    {
        QSignalSpy changed(&view.model(), &InjectionWorkspaceModel::changed);
        while (view.model().isTransferring())
            ASSERT_TRUE(changed.wait(20000));
    }

    QTemporaryDir temp;
    QString sourceDir;
    QString destination;
    test::FakeShareMounts mounts;
    test::ScriptedChooser chooser;
    test::RecordingOpener opener;
    // Must stay above log, which is initialized with it: members are built in the order they are
    // declared.
    ManualClock clock;
    InjectionActivityLog log{clock};
    WorkspaceCardStyle cardStyle;
    int remediationOpened = 0;
    int tasksOpened = 0;
};

TEST_F(InjectionPage, ThisMacHasNoConnectionRowAndStagesAScript)
{
    // Describes the destination as a local disk instead of a network share.
    mounts.type = QStringLiteral("ext4");
    mounts.source = QStringLiteral("/dev/vda");
    auto view = page(InjectionTarget::local(), QStringLiteral("This Mac"));
    test::ViewTestHost host(view, QSize(900, 1040));
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains(QStringLiteral("Injection")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Target · This Mac")));
    // A null result means the button was not created for this target, which is more than being
    // hidden.
    EXPECT_FALSE(button(view, QStringLiteral("Connect to SMB Share…")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Enter a valid target hostname or select This Mac.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("No transfer activity.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("—")));
    QStringList cards;
    for (QGroupBox* box : view->findChildren<QGroupBox*>())
        cards.append(box->title());
    EXPECT_EQ(cards, (QStringList{"Script Staging", "File / Folder Transfer", "Approved Actions", "Output / Activity"}));
    // The script form has one browse button, the file form two.
    EXPECT_TRUE(button(view, QStringLiteral("Browse File…"), 1));
    EXPECT_EQ(view->findChildren<QPushButton*>().count(QPointer<QPushButton>(button(view, QStringLiteral("Browse Folder…")))), 1);
    EXPECT_FALSE(button(view, QStringLiteral("Browse Folder…"), 1));
    EXPECT_FALSE(button(view, QStringLiteral("Upload Script…"))->isEnabled());
    EXPECT_FALSE(button(view, QStringLiteral("Clear"))->isEnabled());
    ASSERT_TRUE(host.saveScreenshots(QStringLiteral("injection-page-idle")));

    // The two answers serve the two clicks below in order, script first and then folder.
    chooser.answers = {sourceDir + QStringLiteral("/run.sh"), destination};
    button(view, QStringLiteral("Browse File…"), 0)->click();
    button(view, QStringLiteral("Choose Folder…"), 0)->click();
    ASSERT_EQ(chooser.requests.size(), 2);
    EXPECT_EQ(chooser.requests[0].extensions, InjectionWorkspaceModel::scriptExtensions());
    EXPECT_TRUE(chooser.requests[0].files && !chooser.requests[0].folders);
    EXPECT_TRUE(chooser.requests[1].startFolder.isEmpty()); // the panel's own default for This Mac
    // The page shows the final path, the chosen folder joined with the script's name.
    EXPECT_TRUE(texts(view).contains(destination + QStringLiteral("/run.sh")));

    // The click only asks. The transfer starts with the dialog's own button, whose text lacks the
    // ellipsis and so differs from this one for the exact match.
    button(view, QStringLiteral("Upload Script…"))->click();
    ASSERT_TRUE(view->model().isConfirming());
    auto* dialog = view->findChild<QMessageBox*>(QStringLiteral("confirmTransfer"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirm Transfer"));
    EXPECT_EQ(dialog->informativeText(), QStringLiteral("run.sh → This Mac\n") + destination);
    button(dialog, QStringLiteral("Upload Script"))->click();
    waitUntilIdle(*view);
    // The newest log line comes first.
    EXPECT_EQ(log.lines().first().message, QStringLiteral("Uploaded run.sh to This Mac · 1 file(s) · 12 bytes."));
    EXPECT_TRUE(QFile::exists(destination + QStringLiteral("/run.sh")));
    EXPECT_TRUE(button(view, QStringLiteral("Clear"))->isEnabled());
    button(view, QStringLiteral("Clear"))->click();
    EXPECT_TRUE(log.isEmpty());
    // The log is empty at once, but the labels are read after pending events have been handled.
    test::ViewTestHost::settle();
    EXPECT_TRUE(texts(view).contains(QStringLiteral("No transfer activity.")));
}

TEST_F(InjectionPage, WithoutATargetOnlyTheSourcePickersWork)
{
    auto view = page(std::nullopt, QStringLiteral("Target device"));
    test::ViewTestHost host(view, QSize(900, 1040));
    EXPECT_TRUE(texts(view).contains(QStringLiteral("Enter a valid target hostname or select This Mac.")));
    EXPECT_TRUE(texts(view).contains(QStringLiteral("Target · Target device")));
    EXPECT_FALSE(button(view, QStringLiteral("Choose Folder…"), 0)->isEnabled());
    EXPECT_FALSE(button(view, QStringLiteral("Choose Folder…"), 1)->isEnabled());
    EXPECT_TRUE(button(view, QStringLiteral("Browse File…"), 1)->isEnabled());
    chooser.answers = {sourceDir + QStringLiteral("/run.sh")};
    // Index 1 is the second "Browse File…" button, which belongs to the file form; its choice
    // lands in the payload draft.
    button(view, QStringLiteral("Browse File…"), 1)->click();
    EXPECT_EQ(view->model().draft(Form::payload).source, sourceDir + QStringLiteral("/run.sh"));
    // A source alone is not enough for an upload.
    EXPECT_FALSE(button(view, QStringLiteral("Upload Selected…"))->isEnabled());
}

TEST_F(InjectionPage, ARemoteHostOffersItsShareAndTheLinks)
{
    auto view = page(InjectionTarget::share(QStringLiteral("PC01")), QStringLiteral("PC01"));
    test::ViewTestHost host(view, QSize(900, 1040));
    EXPECT_TRUE(texts(view).contains(QStringLiteral("Choose a destination on an SMB share from this target.")));
    button(view, QStringLiteral("Connect to SMB Share…"))->click();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("smb://PC01"))});
    // A share that opens leaves no line in the log; the failure below does.
    EXPECT_TRUE(log.isEmpty());
    opener.succeeds = false;
    view->connectToShare();
    EXPECT_EQ(log.lines().first().message, QStringLiteral("Finder could not open the SMB share for PC01."));

    // An empty answer stands for a cancelled panel, which must leave the destination unset.
    chooser.answers = {std::nullopt};
    button(view, QStringLiteral("Choose Folder…"), 1)->click();
    // A remote target starts the panel in the mount folder, while This Mac passes an empty start
    // folder.
    EXPECT_EQ(chooser.requests.last().startFolder, QStringLiteral("/mnt"));
    EXPECT_FALSE(view->model().draft(Form::payload).destination);

    button(view, QStringLiteral("Open Remediation"))->click();
    button(view, QStringLiteral("Scheduled Tasks"))->click();
    EXPECT_EQ(remediationOpened, 1);
    EXPECT_EQ(tasksOpened, 1);
}

// The copy waits at its first mount lookup while the page shows the transfer.
TEST_F(InjectionPage, TransferringDisablesTheFormsAndLeavingCancels)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
    // Holds the copy at its first lookup until release is called. The lookup has to run on another
    // thread, since the test's own thread blocks below until reached is set. released stays true,
    // so later lookups pass straight through.
    mounts.onLookup = [&](int) {
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    // The flag is set under the mutex, so the waiting thread cannot miss the change between its
    // check and its sleep.
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };

    auto view = page(InjectionTarget::share(QStringLiteral("PC01")), QStringLiteral("PC01"));
    // Kept in a pointer so that the window, and the page with it, can be destroyed in the middle
    // of the test.
    auto host = std::make_unique<test::ViewTestHost>(view, QSize(900, 1040));
    chooser.answers = {sourceDir + QStringLiteral("/Tools"), destination};
    button(view, QStringLiteral("Browse Folder…"))->click();
    button(view, QStringLiteral("Choose Folder…"), 1)->click();
    button(view, QStringLiteral("Upload Selected…"))->click();
    auto* dialog = view->findChild<QMessageBox*>(QStringLiteral("confirmTransfer"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->informativeText(), QStringLiteral("Tools → PC01\n") + destination);
    button(dialog, QStringLiteral("Upload Selected"))->click();
    {
        // Waits without running the event loop; the settle call afterwards lets the page catch up
        // with the transfer's state.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return reached; });
    }
    test::ViewTestHost::settle();
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("progressRow"))->isVisible());
    // isEnabledTo(nullptr) takes the parents into account, so a button in a disabled form counts
    // as disabled too.
    for (const char* text : {"Connect to SMB Share…", "Open Remediation", "Scheduled Tasks", "Browse Folder…", "Clear"})
        EXPECT_FALSE(button(view, QString::fromUtf8(text))->isEnabledTo(nullptr)) << text;
    EXPECT_TRUE(button(view, QStringLiteral("Cancel Transfer"))->isEnabled());
    ASSERT_TRUE(host->saveScreenshots(QStringLiteral("injection-page-transferring")));

    // The main window drops the page for another one.
    host.reset();
    release();
    QSignalSpy logged(&log, &InjectionActivityLog::changed);
    // Two lines are expected, the start and then the cancellation, and the second arrives after
    // the page has gone.
    while (log.lines().size() < 2)
        ASSERT_TRUE(logged.wait(20000));
    EXPECT_EQ(log.lines().first().message, QStringLiteral("Transfer to PC01 cancelled."));
    EXPECT_EQ(log.lines()[1].message, QStringLiteral("Uploading Tools to PC01."));
    // Background work must end before the folder is inspected and before the mutex and flags,
    // which the lookup hook holds by reference, go out of scope.
    cancelAllTasksAndWait();
    EXPECT_TRUE(QDir(destination).isEmpty());
}

} // namespace
} // namespace ov
