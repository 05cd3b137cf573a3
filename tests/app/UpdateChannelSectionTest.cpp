/*
 * Checks the update channel section's rows, button states and layout, and then its wiring to
 * stored settings. The fixture builds the model on fake installer tools, a folder kept in memory
 * and a panel that waits for the test's answer, which lets a test hold the section in its busy
 * state. Answering the panel starts the verification, and settle() waits for it before the widgets
 * are checked. The wiring test uses makeUpdateChannel instead, with a settings file and a chooser
 * that answers at once.
 */
#include "app/UpdateChannelSection.h"

#include "FakeInstallerTools.h"
#include "ViewTestHost.h"
#include "console/UserSettings.h"
#include "service/ModuleValues.h"
#include "desktop/TransferPanels.h"
#include "fleet/model/UpdateChannel.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ov;

namespace {

class UpdateChannelSectionTest : public ::testing::Test {
protected:
    UpdateChannelSectionTest()
    {
        UpdateInstaller::Environment installer = tools.environment(temporary.path());
        // Reports success without launching anything, so a test can click the install button.
        installer.openInstaller = [](const QString&) { return true; };
        OnlineUpdates::Environment environment;
        environment.installer = installer;
        // The first pair of callbacks reads 0 and discards writes; the second keeps the folder in
        // the fixture's own string.
        UpdateChannelSettings settings{[] { return qint64(0); }, [](qint64) {}, [this] { return folder; },
                                       [this](const QString& value) { folder = value; }};
        // The panel stays open until the test answers it.
        auto panel = [this](const QString&, std::function<void(std::optional<QString>)> answer) {
            pendingPanel = std::move(answer);
        };
        model = std::make_unique<UpdateChannel>(u"2.0.0"_qs, settings, panel, environment);
        section = new UpdateChannelSection(model.get());
        host = std::make_unique<test::ViewTestHost>(section, QSize(860, 360));
    }

    // Runs the event loop until the verification ends or 60 seconds have passed. On a timeout it
    // returns normally, so the test fails on its next check instead of hanging. The last call lets
    // the view catch up.
    void settle()
    {
        QElapsedTimer timer;
        timer.start();
        while (model->verifyingUpdate() && timer.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        test::ViewTestHost::settle();
    }

    // The order matters: the title list and the column test both compare the buttons in this
    // sequence.
    QList<QPushButton*> buttons() const
    {
        return {section->checkButton(), section->folderCheckButton(), section->installButton(),
                section->chooseFolderButton(), section->openInstallerButton()};
    }

    QTemporaryDir temporary;
    QTemporaryDir packages;
    test::FakeInstallerTools tools;
    QString folder;
    // Declared before the model, like the folder, because the model's callbacks write to both and
    // must not outlive them.
    std::function<void(std::optional<QString>)> pendingPanel;
    std::unique_ptr<UpdateChannel> model;
    UpdateChannelSection* section = nullptr;
    std::unique_ptr<test::ViewTestHost> host;
};

} // namespace

TEST_F(UpdateChannelSectionTest, RowsAndButtonsWhenIdle)
{
    EXPECT_EQ(section->title(), u"Update Channel");
    EXPECT_EQ(section->versionLabel()->text(), u"2.0.0");
    EXPECT_EQ(section->feedLabel()->text(), u"https://manage.quenby.dev/products/software/downloads/stable-macos.json");
    EXPECT_EQ(section->folderLabel()->text(), u"Choose a folder with macOS installers");
    // Plain text keeps characters such as "<" from being read as markup.
    EXPECT_EQ(section->feedLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(section->feedLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QStringList titles;
    for (QPushButton* button : buttons())
        titles << button->text();
    EXPECT_EQ(titles, (QStringList{u"Check for Updates"_qs, u"Check Private Folder…"_qs, u"Install Latest Update"_qs,
                                   u"Choose Update Folder…"_qs, u"Open Signed Installer…"_qs}));
    // With no verified update yet, the install button must be disabled and the other four enabled;
    // one comparison covers both.
    for (QPushButton* button : buttons())
        EXPECT_EQ(button->isEnabled(), button != section->installButton()) << button->text().toStdString();
    EXPECT_TRUE(section->busyIndicator()->isHidden());
    EXPECT_TRUE(section->statusLabel()->isHidden());
    EXPECT_TRUE(section->updateActions()->isRow());
    const int y = section->checkButton()->geometry().center().y();
    for (QPushButton* button : buttons())
        EXPECT_EQ(button->geometry().center().y(), y);
}

TEST_F(UpdateChannelSectionTest, BusyDisablesEveryButtonAndShowsTheIndicator)
{
    // The fixture keeps the panel's answer callback and does not call it, so the model stays busy
    // while the disabled buttons are checked.
    QTest::mouseClick(section->folderCheckButton(), Qt::LeftButton);
    test::ViewTestHost::settle();
    // Stops the test if no panel was opened; calling the empty function later would throw.
    ASSERT_TRUE(pendingPanel);
    for (QPushButton* button : buttons())
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(section->busyIndicator()->isVisible());
    EXPECT_TRUE(section->statusLabel()->isHidden());
    EXPECT_TRUE(host->saveScreenshots(u"update-channel-busy"_qs));

    // A folder with a newer verified installer: the status line and the install button.
    {
        // The package is in place before the panel is answered, because the answer is what starts
        // the check. Version 2.1.0 counts as an update over the installed 2.0.0.
        test::FakePackage package;
        package.version = u"2.1.0"_qs;
        test::writeFile(packages.filePath(u"OrvaneConsole-2.1.0.pkg"_qs), package.bytes());
    }
    pendingPanel(packages.path());
    settle();
    EXPECT_EQ(section->folderLabel()->text(), packages.path());
    EXPECT_TRUE(section->busyIndicator()->isHidden());
    ASSERT_TRUE(section->statusLabel()->isVisible());
    EXPECT_EQ(section->statusLabel()->text(), u"Version 2.1.0 is ready to install.");
    EXPECT_TRUE(section->statusLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    for (QPushButton* button : buttons())
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(host->saveScreenshots(u"update-channel-idle"_qs));

    QTest::mouseClick(section->installButton(), Qt::LeftButton);
    settle();
    // Opening the installer clears the status line but keeps the button enabled, so the same
    // update can be opened again.
    EXPECT_TRUE(section->statusLabel()->isHidden());
    EXPECT_TRUE(section->installButton()->isEnabled());
}

TEST_F(UpdateChannelSectionTest, ButtonsFormAColumnWhenNarrow)
{
    // Less than half the fixture's width of 860, which makes the actions switch from a row to a
    // column.
    host->window()->resize(420, 520);
    test::ViewTestHost::settle();
    EXPECT_FALSE(section->updateActions()->isRow());
    // Starts at -1 so that a first button at the very top passes. Each later top must lie below
    // the previous bottom: a button at 0 with height 30 ends at 29, so the next may start at 30.
    int y = -1;
    for (QPushButton* button : buttons()) {
        EXPECT_EQ(button->geometry().left(), 0) << button->text().toStdString();
        EXPECT_GT(button->geometry().top(), y);
        y = button->geometry().bottom();
    }
    // Nothing is cut: the whole column lies inside the section.
    EXPECT_LE(section->updateActions()->mapTo(section, section->openInstallerButton()->geometry().bottomLeft()).y(),
              section->height());
    EXPECT_TRUE(host->saveScreenshots(u"update-channel-narrow"_qs));
}

namespace {

// Answers every panel with the next scripted path and records the requests.
class ScriptedChooser final : public FileChooser {
public:
    // Answers before returning, so the model has its result by the time the click ends, unlike the
    // fixture's waiting panel.
    void choose(QWidget*, const OpenPanelRequest& request, std::function<void(std::optional<QString>)> done) override
    {
        requests.append(request);
        done(answer);
    }
    // Used for each request until the test changes it; while unset, the caller gets no path.
    std::optional<QString> answer;
    QList<OpenPanelRequest> requests;
};

} // namespace

TEST(UpdateChannelWiringTest, StoredSettingsAndPanels)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_qs);
    UserSettings settings(file);
    // A second settings object on the same file plays the part of another window.
    UserSettings otherWindow(file);
    QWidget parent;
    ScriptedChooser chooser;
    // Declared after the settings, parent and chooser it is built from and before the section that
    // shows it, so destruction runs in the safe reverse order.
    const auto model = makeUpdateChannel(settings, &parent, chooser);
    UpdateChannelSection section(model.get());
    EXPECT_EQ(model->installedVersion(), appVersion());
    EXPECT_EQ(model->feedText(), OnlineUpdates::feed().toString());

    chooser.answer = dir.path();
    QTest::mouseClick(section.chooseFolderButton(), Qt::LeftButton);
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests[0].message, u"Choose the folder where you keep private Orvane installers.");
    EXPECT_FALSE(chooser.requests[0].files);
    EXPECT_TRUE(chooser.requests[0].folders);
    EXPECT_EQ(settings.updateFolderPath(), dir.path());
    EXPECT_EQ(section.folderLabel()->text(), dir.path());

    // Another window's change shows here too.
    otherWindow.setUpdateFolderPath(u"/srv/installers"_qs);
    // The change made through the other object arrives by way of the event loop; nothing here
    // refreshes the section by hand.
    QApplication::processEvents();
    EXPECT_EQ(section.folderLabel()->text(), u"/srv/installers");

    // This console has no signature: the package panel never opens.
    QTest::mouseClick(section.openInstallerButton(), Qt::LeftButton);
    QApplication::processEvents();
    // The count is still 1 from the folder request above, so the refusal came before any panel was
    // requested.
    EXPECT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(section.statusLabel()->text(), u"Updates require a Developer ID–signed app.");
}
