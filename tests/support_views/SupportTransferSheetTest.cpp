#include "support/views/SupportTransferSheet.h"

#include "ViewTestHost.h"
#include "fakes/FakeShareMounts.h"
#include "support/TestSupport.h"
#include "support_views/ScriptedPanels.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace ov {
namespace {

class TransferSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        const QString base = QDir(temp.path()).canonicalPath();
        sourceDir = base + QStringLiteral("/source");
        share = base + QStringLiteral("/share");
        ASSERT_TRUE(QDir().mkpath(sourceDir));
        ASSERT_TRUE(QDir().mkpath(share));
        mounts.root = share;
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            test::writeFile(sourceDir + QStringLiteral("/Tools/") + QLatin1String(name), QByteArray(1000, 'x'));
    }

    std::unique_ptr<SupportTransferSheet> sheet(bool active = true, const QString& host = QStringLiteral("PC01"))
    {
        return std::make_unique<SupportTransferSheet>(host, active, nullptr,
                                                      SupportTransferSheet::Services{&chooser, &opener, &mounts});
    }

    static QPushButton* button(QWidget* sheet, const QString& text)
    {
        for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    static QString label(QWidget* sheet, const char* name)
    {
        auto* l = sheet->findChild<QLabel*>(QString::fromLatin1(name));
        return l && l->isVisibleTo(sheet) ? l->text() : QStringLiteral("<hidden>");
    }

    QStringList shareContents() const
    {
        return QDir(share).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir temp;
    QString sourceDir;
    QString share;
    test::FakeShareMounts mounts;
    test::ScriptedChooser chooser;
    test::RecordingOpener opener;
};

TEST_F(TransferSheet, UploadsAFolderAndShowsTheReceipt)
{
    auto view = sheet();
    view->show();
    EXPECT_EQ(view->width(), SupportTransferSheet::sheetWidth);
    EXPECT_EQ(label(view.get(), "targetLine"), QStringLiteral("Windows target: PC01"));
    EXPECT_EQ(label(view.get(), "sourceLabel"), QStringLiteral("No source selected"));
    EXPECT_EQ(label(view.get(), "destinationLabel"), QStringLiteral("No share folder selected"));
    EXPECT_EQ(label(view.get(), "messageLabel"), QStringLiteral("<hidden>"));
    ASSERT_TRUE(button(view.get(), QStringLiteral("Close")));
    EXPECT_FALSE(button(view.get(), QStringLiteral("Upload"))->isEnabled());
    test::ViewTestHost::settle();
    EXPECT_TRUE(view->grab().save(test::screenshotPath(QStringLiteral("support-transfer-sheet-idle"))));

    chooser.answers = {sourceDir + QStringLiteral("/Tools"), share};
    button(view.get(), QStringLiteral("Choose File or Folder…"))->click();
    button(view.get(), QStringLiteral("Choose Destination…"))->click();
    ASSERT_EQ(chooser.requests.size(), 2);
    EXPECT_TRUE(chooser.requests[0].files && chooser.requests[0].folders);
    EXPECT_TRUE(!chooser.requests[1].files && chooser.requests[1].folders);
    EXPECT_EQ(chooser.requests[1].startFolder, QStringLiteral("/mnt"));
    EXPECT_EQ(label(view.get(), "sourceLabel"), QStringLiteral("Tools"));
    EXPECT_EQ(label(view.get(), "destinationLabel"), share);

    QSignalSpy finished(view.get(), &SupportTransferSheet::uploadFinished);
    button(view.get(), QStringLiteral("Upload"))->click();
    EXPECT_TRUE(view->isUploading());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(view->isUploading());
    EXPECT_EQ(view->message(), QStringLiteral("Uploaded Tools · 3 file(s) · 3 KB"));
    EXPECT_EQ(label(view.get(), "messageLabel"), *view->message());
    EXPECT_EQ(QDir(share + QStringLiteral("/Tools")).entryList(QDir::Files), (QStringList{"a.bin", "b.bin", "c.bin"}));
    test::ViewTestHost::settle();
    EXPECT_TRUE(view->grab().save(test::screenshotPath(QStringLiteral("support-transfer-sheet-done"))));
    WorkspaceTheme::applyScheme(view.get(), WorkspaceTheme::Scheme::dark);
    test::ViewTestHost::settle();
    EXPECT_TRUE(view->grab().save(test::screenshotPath(QStringLiteral("support-transfer-sheet-done-dark"))));
    WorkspaceTheme::applyScheme(view.get(), WorkspaceTheme::Scheme::light);

    // The picks stay: the same upload again finds the item.
    button(view.get(), QStringLiteral("Upload"))->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(view->message(), QStringLiteral("An item with this name already exists in the destination folder."));
}

TEST_F(TransferSheet, ALocalDestinationFailsWithTheMountMessage)
{
    auto view = sheet();
    view->show();
    const QString local = temp.path() + QStringLiteral("/local");
    ASSERT_TRUE(QDir().mkpath(local));
    chooser.answers = {sourceDir + QStringLiteral("/Tools"), local};
    view->chooseSource();
    view->chooseDestination();
    QSignalSpy finished(view.get(), &SupportTransferSheet::uploadFinished);
    view->upload();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(label(view.get(), "messageLabel"), QStringLiteral("Choose a folder on the SMB share mounted from PC01."));
    EXPECT_TRUE(QDir(local).isEmpty());
}

TEST_F(TransferSheet, AnInactiveSessionTakesNoPicksAndNoUpload)
{
    auto view = sheet(false);
    chooser.answers = {sourceDir + QStringLiteral("/Tools"), share};
    view->chooseSource();
    view->chooseDestination();
    EXPECT_FALSE(view->source());
    EXPECT_FALSE(view->destination());
    EXPECT_FALSE(button(view.get(), QStringLiteral("Upload"))->isEnabled());
    // A later false is no change: the sheet stays.
    view->show();
    view->setSessionActive(false);
    EXPECT_TRUE(view->isVisible());
}

TEST_F(TransferSheet, OpensTheShareThroughTheDesktop)
{
    auto view = sheet(true, QStringLiteral("PC01"));
    view->connectToShare();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("smb://PC01"))});
    EXPECT_FALSE(view->message());
    opener.succeeds = false;
    view->connectToShare();
    EXPECT_EQ(view->message(), QStringLiteral("Finder could not open the Windows share."));

    auto rejected = sheet(true, QStringLiteral("pc_01"));
    rejected->connectToShare();
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_FALSE(rejected->message());
}

// While the copy waits at its first mount lookup the sheet shows the upload;
// then it is closed.
class HeldTransfer : public TransferSheet {
protected:
    void SetUp() override
    {
        TransferSheet::SetUp();
        mounts.onLookup = [this](int) {
            std::unique_lock lock(mutex);
            reached = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        };
    }
    void TearDown() override { release(); }

    // A shown sheet whose upload of Tools waits at the first lookup.
    std::unique_ptr<SupportTransferSheet> startHeldUpload()
    {
        auto view = sheet();
        view->show();
        chooser.answers = {sourceDir + QStringLiteral("/Tools"), share};
        view->chooseSource();
        view->chooseDestination();
        view->upload();
        waitUntilHeld();
        return view;
    }

    void waitUntilHeld()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return reached; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
};

TEST_F(HeldTransfer, CancelUploadClosesTheSheetAndLeavesNothing)
{
    auto view = startHeldUpload();
    ASSERT_TRUE(view->isUploading());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("progressRow"))->isVisible());
    for (const char* text : {"Connect to Windows Share…", "Choose File or Folder…", "Choose Destination…"})
        EXPECT_FALSE(button(view.get(), QString::fromUtf8(text))->isEnabled()) << text;
    EXPECT_FALSE(button(view.get(), QStringLiteral("Upload"))->isEnabled());
    test::ViewTestHost::settle();
    EXPECT_TRUE(view->grab().save(test::screenshotPath(QStringLiteral("support-transfer-sheet-uploading"))));

    button(view.get(), QStringLiteral("Cancel Upload"))->click();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->isUploading());
    release();
    cancelAllTasksAndWait();
    test::ViewTestHost::settle();
    EXPECT_FALSE(view->message());
    EXPECT_EQ(shareContents(), QStringList());
}

TEST_F(HeldTransfer, TheSessionEndingClosesTheSheetAndCancelsTheUpload)
{
    auto view = startHeldUpload();
    view->setSessionActive(false);
    EXPECT_FALSE(view->isVisible());
    release();
    cancelAllTasksAndWait();
    EXPECT_EQ(shareContents(), QStringList());
}

} // namespace
} // namespace ov
