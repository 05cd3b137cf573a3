/*
 * Runs the remediation page against three kinds of target: This Mac, a Windows PC over WinRM, and
 * a managed device reached through its agent. The page reads its target from a LocalWorkspaceModel
 * and its actions from a bundle, and both are set up before it is built. A test selects an action,
 * previews it, and checks what execution would ask for and which buttons the result allows. Real
 * files are moved in the first test, so it points the home and data folders at a temporary tree.
 */
#include "operations/views/RemediationWorkspace.h"

#include "../operations_model/RemediationTestSupport.h"
#include "ConsoleTestHost.h"
#include "ViewTestHost.h"
#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/WorkspaceCardStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;

// An open panel that answers with the files the test set.
class ScriptedCleanupChooser final : public CleanupFileChooser {
public:
    // Calls done before returning, so a click on the preview button has its answer at once with no
    // panel to wait for. An answer left unset acts as a cancelled panel. The start folder is
    // recorded for the test to check.
    void chooseFiles(QWidget*, const QString& startFolder, std::function<void(std::optional<QList<QUrl>>)> done) override
    {
        folders.append(startFolder);
        done(answer);
    }
    std::optional<QList<QUrl>> answer;
    QStringList folders;
};

class RemediationPage : public testing::Test {
protected:
    // workspace and console are kept by the caller and must live as long as the page; console may
    // be null. An empty bundle path gives a page without a Windows catalog.
    RemediationWorkspace* page(LocalWorkspaceModel* workspace, ConsoleModel* console, const QString& bundle)
    {
        auto* view = new RemediationWorkspace(workspace, console, &trail, nullptr, &chooser, Bundle(bundle));
        view->setMinimumHeight(1150);
        view->setStyle(&cardStyle);
        // A style set on a widget does not reach its children, so each existing child gets it too.
        for (QWidget* child : view->findChildren<QWidget*>())
            child->setStyle(&cardStyle);
        return view;
    }

    WorkspaceCardStyle cardStyle;
    // Fresh for each test, so entry counts start from zero.
    RemediationAuditTrail trail;
    ScriptedCleanupChooser chooser;
};

TEST_F(RemediationPage, ThisMacPreviewsFilesAndMovesThemOnlyOnTheDestructiveButton)
{
    QTemporaryDir home;
    // The environment belongs to the whole process, so the old values are kept to be written back
    // in the last lines.
    const QByteArray savedHome = qgetenv("HOME"), savedData = qgetenv("XDG_DATA_HOME");
    QDir(home.path()).mkpath("Downloads");
    QDir(home.path()).mkpath("data");
    qputenv("HOME", QFile::encodeName(home.path()));
    // The freedesktop home trash lies under XDG_DATA_HOME, which now points into the temporary
    // home.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    const QString downloads = home.filePath("Downloads");
    // The sizes are chosen for the grid: 2,400,000 bytes reads "2.4 MB" and 58,000 reads "58 KB",
    // so units step by 1000. Steps of 1024 would give about 2.3 MB and 57 KB.
    writeFile(downloads + "/Quarterly report (final).pdf", QByteArray(2'400'000, 'x'));
    writeFile(downloads + "/setup-7.2.1.dmg", QByteArray(58'000, 'x'));
    chooser.answer = QList<QUrl>{QUrl::fromLocalFile(downloads + "/Quarterly report (final).pdf"),
                                 QUrl::fromLocalFile(downloads + "/setup-7.2.1.dmg")};
    // One earlier entry makes the audit grid visible from the start and is the base for the counts
    // below.
    trail.add("pc01.example.com", "Flush DNS Cache", "Success", "CORP\\alice", "Cleared 41 entries from the DNS client cache.");

    // Declared before the host, so the model is destroyed after the page that points to it. With
    // no target set, the page opens on the Mac side.
    LocalWorkspaceModel workspace;
    RemediationWorkspace* view = page(&workspace, nullptr, QString());
    ViewTestHost host(view, QSize(1000, 1150));
    ViewTestHost::settle();

    EXPECT_TRUE(view->macSegment()->isChecked());
    EXPECT_TRUE(view->macTable()->isVisibleTo(view));
    EXPECT_FALSE(view->windowsTable()->isVisibleTo(view));
    ASSERT_EQ(view->macTable()->selectedItems().size(), 1);
    EXPECT_EQ(view->macTable()->selectedItems().first()->text(0), "Clean User Downloads");
    EXPECT_EQ(view->previewLabel()->text(), "Select an action and choose Preview Selected.");
    EXPECT_FALSE(view->executeButton()->isEnabled());
    EXPECT_FALSE(view->filesGrid()->isVisibleTo(view));
    // The catalog of an empty bundle is missing; the page says so.
    EXPECT_EQ(view->issueLabel()->text(), "The bundled Windows remediation catalog is missing.");

    // The panel must open in the Downloads folder of the temporary home, which shows that the
    // changed HOME is in use.
    view->previewButton()->click();
    ViewTestHost::settle();
    EXPECT_EQ(chooser.folders, QStringList{downloads});
    EXPECT_EQ(view->previewLabel()->text(), "Move 2 selected file(s) to the Trash.");
    ASSERT_TRUE(view->filesGrid()->isVisibleTo(view));
    EXPECT_EQ(view->filesGrid()->table().rows,
              (QList<QStringList>{{"Quarterly report (final).pdf", "2.4 MB"}, {"setup-7.2.1.dmg", "58 KB"}}));
    EXPECT_TRUE(view->executeButton()->isEnabled());
    EXPECT_TRUE(view->auditGrid()->isVisibleTo(view));
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("remediation-this-mac")));

    // Executing opens a confirmation first; no file moves on this click.
    view->executeButton()->click();
    ViewTestHost::settle();
    QMessageBox* confirmation = view->confirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->text(), "Execute remediation on This Mac?");
    EXPECT_EQ(confirmation->informativeText(),
              "Move 2 selected file(s) to the Trash. You can restore them from there.");
    ASSERT_TRUE(confirmation->defaultButton());
    EXPECT_EQ(confirmation->defaultButton()->text(), "Cancel");
    // Escape and Return lead to the same button, Cancel, so neither key can start the move.
    EXPECT_EQ(confirmation->escapeButton(), confirmation->defaultButton());
    // Return answers Cancel: nothing moves.
    QTest::keyClick(confirmation, Qt::Key_Return);
    ViewTestHost::settle();
    EXPECT_FALSE(view->confirmation());
    EXPECT_TRUE(QFile::exists(downloads + "/setup-7.2.1.dmg"));
    // A declined run leaves no audit entry.
    EXPECT_EQ(trail.entries().size(), 1);

    view->executeButton()->click();
    ViewTestHost::settle();
    ASSERT_TRUE(view->confirmation());
    // The destructive button is looked up by its text, since it is neither the default nor the
    // escape button.
    QAbstractButton* move = nullptr;
    for (QAbstractButton* button : view->confirmation()->buttons())
        if (button->text() == "Move to Trash")
            move = button;
    ASSERT_TRUE(move);
    move->click();
    // The move finishes through the event loop, so events are pumped until the model reports it is
    // no longer working.
    ASSERT_TRUE(pumpUntil([&] { return !view->model().working(); }));
    ViewTestHost::settle();
    // One seeded entry plus one for each of the two moved files makes three. The newest comes
    // first, so the second file of the selection heads the list.
    EXPECT_EQ(trail.entries().size(), 3);
    EXPECT_EQ(trail.entries().first().detail, "Moved setup-7.2.1.dmg to Trash.");
    EXPECT_EQ(view->auditGrid()->table().rows.size(), 3);
    // Column 5 of the grid holds the entry's detail text.
    EXPECT_EQ(view->auditGrid()->table().rows.first().value(5), "Moved setup-7.2.1.dmg to Trash.");
    EXPECT_FALSE(QFile::exists(downloads + "/setup-7.2.1.dmg"));
    // The finished run drops the preview, so the same files cannot be executed again from it.
    EXPECT_FALSE(view->filesGrid()->isVisibleTo(view));

    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", savedData);
    // qgetenv returns a null array for a variable that was not set. Writing that back would leave
    // it set but empty, so it is removed instead.
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
}

TEST_F(RemediationPage, AWindowsTargetPreviewsCatalogActionsOverWinRM)
{
    RemediationPC pc([](const QJsonObject&) { return QStringLiteral("preview-clean-user-temp-standard-user.txt"); });
    LocalWorkspaceModel workspace;
    // Sets the connected state directly instead of probing a PC.
    WorkspaceState& state = WorkspaceModelAccess::state(workspace);
    state.target = ProbeTarget(QStringLiteral("pc01.example.com"));
    state.directWinRM = pc.client();
    RemediationWorkspace* view = page(&workspace, nullptr, pc.bundlePath());
    ViewTestHost host(view, QSize(1000, 1150));
    ViewTestHost::settle();

    EXPECT_TRUE(view->windowsSegment()->isChecked());
    EXPECT_TRUE(view->windowsTable()->isVisibleTo(view));
    // Eight rows, one for each action in the catalog.
    EXPECT_EQ(view->windowsTable()->topLevelItemCount(), 8);
    EXPECT_FALSE(view->agentButton()->isVisibleTo(view));
    // No Windows action is selected yet, so there is nothing to preview.
    EXPECT_FALSE(view->previewButton()->isEnabled());
    EXPECT_EQ(view->findChild<QLabel*>("targetLine")->text(), "Target: pc01.example.com");

    // Rows keep the catalog's order, which puts CleanUserTemp first.
    view->windowsTable()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(view->model().windowsSelection(), "CleanUserTemp");
    ASSERT_TRUE(view->previewButton()->isEnabled());
    view->previewButton()->click();
    // Checked before any events are pumped, so the request is still under way and a second click
    // is ruled out.
    EXPECT_FALSE(view->previewButton()->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !view->model().working(); }));
    ViewTestHost::settle();
    EXPECT_TRUE(view->previewLabel()->text().startsWith("3 temporary files (1.4 MB)"));
    // The preview itself succeeds for a standard user, but the notice replaces the chance to
    // execute.
    EXPECT_EQ(view->noticeLabel()->text(), "Execution requires a Windows administrator account.");
    EXPECT_TRUE(view->noticeLabel()->isVisibleTo(view));
    EXPECT_FALSE(view->executeButton()->isEnabled());
    // The trail starts empty here and the preview adds nothing to it, so the grid stays hidden.
    EXPECT_TRUE(view->auditGrid()->isHidden());
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("remediation-windows")));
}

TEST_F(RemediationPage, AManagedWindowsDeviceWithoutWinRMOffersTheAgentSheet)
{
    WorkspaceBundle bundle;
    // Copies the real catalog into the scratch bundle, so the page offers the real actions there.
    writeFile(bundle.path() + "/Contents/Resources/Windows/RemediationCatalog.json",
              files::readWhole(QStringLiteral(ORVANE_TEST_BUNDLE "/Contents/Resources/Windows/RemediationCatalog.json")));
    ConsoleTestHost console;
    console.completeSignIn();
    LocalWorkspaceModel workspace;
    FleetDevice device = managedDevice(QStringLiteral("win32"));
    device.name = QStringLiteral("FRONTDESK-01");
    device.clientName = QStringLiteral("Harbour Dental");
    // Together with the win32 platform and the signed-in console, this capability makes the device
    // one the agent can serve. managedDevice has to return capabilities filled in, as they are
    // dereferenced here.
    device.capabilities->remediation = 1;
    // A target is set but no WinRM client, which leaves the agent as the way in.
    WorkspaceModelAccess::state(workspace).target = ProbeTarget(QStringLiteral("frontdesk-01.harbour.lan"));
    WorkspaceModelAccess::state(workspace).managedDevice = device;
    RemediationWorkspace* view = page(&workspace, console.model.get(), bundle.path());
    ViewTestHost host(view, QSize(1000, 1150));
    ViewTestHost::settle();

    ASSERT_TRUE(view->agentButton()->isVisibleTo(view));
    EXPECT_FALSE(view->findChild<QLabel*>("connectHint")->isVisibleTo(view));
    view->agentButton()->click();
    ViewTestHost::settle();
    AgentRemediationRequest* sheet = view->agentSheet();
    ASSERT_TRUE(sheet);
    // Of the eight catalog actions, FlushDns and GpUpdate support the agent, so the picker holds
    // two.
    EXPECT_EQ(sheet->actionPicker()->count(), 2);
    EXPECT_EQ(sheet->actionPicker()->currentText(), "Flush DNS Cache");
    // A request needs a reason; typing one enables the button.
    EXPECT_FALSE(sheet->requestButton()->isEnabled());
    sheet->reasonField()->setFocus();
    QTest::keyClicks(sheet->reasonField(), "INC-4471");
    EXPECT_TRUE(sheet->requestButton()->isEnabled());
    // In a dialog Return can press a default button. Here it must neither send the request nor
    // close the sheet.
    QTest::keyClick(sheet->reasonField(), Qt::Key_Return);
    EXPECT_FALSE(sheet->confirmation());
    EXPECT_TRUE(sheet->isVisible());
    WorkspaceTheme::applyScheme(sheet, WorkspaceTheme::Scheme::light);
    sheet->grab().save(screenshotPath(QStringLiteral("remediation-agent-sheet")));

    sheet->requestButton()->click();
    ViewTestHost::settle();
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_EQ(sheet->confirmation()->text(), "Request Flush DNS Cache on FRONTDESK-01?");
    // The default button is the one that declines, so the model stays idle and the sheet remains
    // open.
    sheet->confirmation()->defaultButton()->click();
    ViewTestHost::settle();
    EXPECT_FALSE(sheet->model()->working());
    sheet->closeButton()->click();
    ViewTestHost::settle();
    EXPECT_FALSE(view->model().agentRemediation());
    // The model lets go of the request first; the sheet widget may take further events to
    // disappear, hence the pumping.
    EXPECT_TRUE(pumpUntil([&] { return !view->agentSheet(); }));
}

} // namespace
} // namespace ov
