#include "app/WorkspaceSettings.h"

#include "ViewTestHost.h"
#include "app/UpdateChannelSection.h"
#include "app/WindowsProfileEditor.h"
#include "console/UserSettings.h"
#include "diagnostics/views/AdaptiveGridLayout.h"
#include "diagnostics/views/WorkspaceButtonRow.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "diagnostics/views/WorkspaceSegmentedControl.h"
#include "support/TestSupport.h"
#include "desktop/TransferPanels.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using Kind = settingsProfiles::Kind;

namespace {

// Answers each folder panel at once with the next scripted choice.
class ScriptedFolders final : public FileChooser {
public:
    void choose(QWidget*, const OpenPanelRequest& request, std::function<void(std::optional<QString>)> done) override
    {
        requests.append(request);
        done(std::nullopt);
    }
    void chooseMany(QWidget*, const OpenPanelRequest& request, std::function<void(QStringList)> done) override
    {
        requests.append(request);
        done(answers.isEmpty() ? QStringList() : answers.takeFirst());
    }
    QList<QStringList> answers;
    QList<OpenPanelRequest> requests;
};

QStringList names(const QByteArray& bytes)
{
    QStringList out;
    for (const QJsonValue& value : QJsonDocument::fromJson(bytes).array())
        out.append(value.toString());
    return out;
}

QStringList folders(int count, int from = 0)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out.append(u"/Users/tech/Folder %1"_qs.arg(i));
    return out;
}

class WorkspaceSettingsTest : public ::testing::Test {
protected:
    WorkspaceSettingsTest() : settings(dir.filePath(u"settings.json"_qs)) {}

    // A fresh page over the stored settings, as the window creates it.
    WorkspaceSettings* page(AboutValues about = {u"3.1.0"_qs, std::nullopt, u"Debian GNU/Linux 12 (bookworm)"_qs})
    {
        host.reset();
        view = new WorkspaceSettings(settings, [this] { ++deploymentShown; }, chooser, about);
        view->setStyle(&cardStyle);
        for (QWidget* child : view->findChildren<QWidget*>())
            child->setStyle(&cardStyle);
        host = std::make_unique<test::ViewTestHost>(view, QSize(1180, 1500));
        // The page fills the window, as in the main window.
        static_cast<QBoxLayout*>(host->window()->layout())->setStretch(0, 1);
        static_cast<QBoxLayout*>(host->window()->layout())->setStretch(1, 0);
        test::ViewTestHost::settle();
        return view;
    }

    QTemporaryDir dir;
    UserSettings settings;
    ScriptedFolders chooser;
    WorkspaceCardStyle cardStyle;
    std::unique_ptr<test::ViewTestHost> host;
    WorkspaceSettings* view = nullptr;
    int deploymentShown = 0;
};

} // namespace

TEST_F(WorkspaceSettingsTest, FrameSectionsAndScreenshots)
{
    page();
    EXPECT_EQ(view->sectionPicker()->items(), (QStringList{u"Settings"_qs, u"Update"_qs, u"Email Delivery"_qs, u"About"_qs}));
    EXPECT_EQ(view->sectionPicker()->accessibleName(), u"Settings section");
    EXPECT_EQ(view->tab(), u"Settings");
    QStringList titles;
    for (QGroupBox* box : view->generalBoxes())
        titles.append(box->title());
    EXPECT_EQ(titles, (QStringList{u"General"_qs, u"Dashboard Profiles"_qs, u"Storage Profiles"_qs,
                                   u"Service Monitor Profiles"_qs, u"Windows Storage Profiles"_qs,
                                   u"Windows Service Monitor Profiles"_qs, u"Diagnostics"_qs,
                                   u"macOS / SSH Configuration"_qs}));
    EXPECT_TRUE(view->general()->isVisible());
    EXPECT_LE(view->general()->width(), 1100);
    EXPECT_EQ(view->generalGrid()->columnCount(), 3);
    // Cards of one row start at one height; nothing overlaps.
    const auto boxes = view->generalBoxes();
    EXPECT_EQ(boxes[0]->y(), boxes[2]->y());
    EXPECT_GE(boxes[3]->y(), boxes[0]->geometry().bottom());
    EXPECT_GE(boxes[1]->x(), boxes[0]->geometry().right());
    // The buttons of every profile box stand in one row with no room left under them.
    for (Kind kind : {Kind::dashboard, Kind::storage, Kind::services, Kind::windowsStorage, Kind::windowsServices}) {
        WorkspaceButtonRow* row = view->profileBox(kind)->actions();
        EXPECT_TRUE(row->isRow());
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    }
    EXPECT_TRUE(host->saveScreenshots(u"settings-general"_qs));

    const struct {
        const char16_t* tab;
        QWidget* shown;
        const char16_t* screenshot;
    } sections[] = {
        {u"Update", view->updates(), u"settings-update"},
        {u"Email Delivery", view->email(), u"settings-email"},
        {u"About", view->about(), u"settings-about"},
        {u"Settings", view->general(), u"settings-general-again"},
    };
    for (const auto& section : sections) {
        QTest::mouseClick(view->sectionPicker()->segment(QString::fromUtf16(section.tab)), Qt::LeftButton);
        test::ViewTestHost::settle();
        EXPECT_EQ(view->tab(), QStringView(section.tab));
        for (QWidget* widget : {view->general(), static_cast<QWidget*>(view->updates()),
                                static_cast<QWidget*>(view->email()), view->about()}) {
            EXPECT_EQ(widget->isVisible(), widget == section.shown) << QString::fromUtf16(section.tab).toStdString();
        }
        if (section.shown != view->general()) {
            EXPECT_TRUE(host->saveScreenshots(QString::fromUtf16(section.screenshot)));
        }
    }
    EXPECT_EQ(view->updates()->title(), u"Update Channel");
    EXPECT_EQ(view->email()->title(), u"Remote Support Invitation Delivery");

    // Narrow: one column, the page scrolls.
    host->window()->resize(560, 800);
    test::ViewTestHost::settle();
    EXPECT_EQ(view->generalGrid()->columnCount(), 1);
    EXPECT_GT(view->general()->height(), view->scrollArea()->viewport()->height());
    EXPECT_TRUE(host->saveScreenshots(u"settings-general-narrow"_qs));

    // A new page opens on "Settings" again.
    QTest::mouseClick(view->sectionPicker()->segment(u"About"_qs), Qt::LeftButton);
    page();
    EXPECT_EQ(view->tab(), u"Settings");
    EXPECT_TRUE(view->general()->isVisible());
}

TEST_F(WorkspaceSettingsTest, DashboardTogglesWriteTheDeclaredOrder)
{
    const struct {
        QByteArray stored;
        QList<std::pair<DiagnosticPage, bool>> clicks;
        QStringList result;
    } cases[] = {
        {QByteArray(),
         {{DiagnosticPage::storage, false}},
         {u"network"_qs, u"identity"_qs, u"certificates"_qs, u"logs"_qs, u"hardware"_qs, u"software"_qs,
          u"resources"_qs, u"profiles"_qs, u"performance"_qs, u"health"_qs}},
        {QByteArray("not json"), {{DiagnosticPage::health, false}}, {u"storage"_qs, u"network"_qs, u"identity"_qs,
          u"certificates"_qs, u"logs"_qs, u"hardware"_qs, u"software"_qs, u"resources"_qs, u"profiles"_qs,
          u"performance"_qs}},
        {QByteArray("[]"), {{DiagnosticPage::performance, true}}, {u"performance"_qs}},
        {QByteArray("[]"), {{DiagnosticPage::health, true}, {DiagnosticPage::storage, true}}, {u"storage"_qs, u"health"_qs}},
        {QByteArray(R"(["network","dashboard"])"), {{DiagnosticPage::storage, true}, {DiagnosticPage::network, false}},
         {u"dashboard"_qs, u"storage"_qs}},
    };
    for (const auto& c : cases) {
        settings.setDashboardScope(c.stored);
        page();
        const bool allOn = c.stored.isEmpty() || c.stored == "not json";
        for (DiagnosticPage p : DiagnosticPage::allCases()) {
            if (p == DiagnosticPage::dashboard) {
                EXPECT_FALSE(view->dashboardToggle(p));
                continue;
            }
            ASSERT_TRUE(view->dashboardToggle(p));
            if (allOn || c.stored == "[]") {
                EXPECT_EQ(view->dashboardToggle(p)->isChecked(), allOn);
            }
        }
        EXPECT_EQ(settings.dashboardScope(), c.stored);
        for (const auto& [p, on] : c.clicks) {
            ASSERT_NE(view->dashboardToggle(p)->isChecked(), on);
            view->dashboardToggle(p)->click();
        }
        EXPECT_EQ(names(settings.dashboardScope()), c.result) << c.stored.constData();
        for (DiagnosticPage p : DiagnosticPage::allCases()) {
            if (p != DiagnosticPage::dashboard) {
                EXPECT_EQ(view->dashboardToggle(p)->isChecked(), c.result.contains(p.rawValue()));
            }
        }
    }
    EXPECT_EQ(view->dashboardToggle(DiagnosticPage::identity)->accessibleName(), u"Identity & Directory");
    EXPECT_EQ(view->dashboardToggle(DiagnosticPage::identity)->text(), u"Identity && Directory");
}

TEST_F(WorkspaceSettingsTest, FolderMergesKeepTheFirstEight)
{
    settings.setSavedFolders(UserSettings::encodeStorageFolders(folders(7)));
    page();
    EXPECT_TRUE(view->addFolderButton()->isEnabled());
    chooser.answers = {folders(3, 7)};
    QTest::mouseClick(view->addFolderButton(), Qt::LeftButton);
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_FALSE(chooser.requests[0].files);
    EXPECT_TRUE(chooser.requests[0].folders);
    EXPECT_EQ(chooser.requests[0].message, u"Choose folders to measure during storage scans.");
    EXPECT_EQ(view->storageFolders(), folders(8));
    EXPECT_FALSE(view->addFolderButton()->isEnabled());
    EXPECT_EQ(view->folderRemoveButtons().size(), 8);

    // Removing one enables the button; every equal entry goes.
    settings.setSavedFolders(UserSettings::encodeStorageFolders(folders(2) + folders(1) + folders(6, 2)));
    EXPECT_FALSE(view->addFolderButton()->isEnabled());
    QTest::mouseClick(view->folderRemoveButtons().first(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(view->storageFolders(), folders(1, 1) + folders(6, 2));
    EXPECT_TRUE(view->addFolderButton()->isEnabled());

    // Duplicates, already listed or chosen twice, come in once; paths are standardised.
    chooser.answers = {{u"/Users/tech/Folder 3"_qs, u"/srv/data/"_qs, u"/srv/./data"_qs}};
    QTest::mouseClick(view->addFolderButton(), Qt::LeftButton);
    EXPECT_EQ(view->storageFolders(), folders(1, 1) + folders(6, 2) + QStringList{u"/srv/data"_qs});

    // Cancelling changes nothing.
    const QByteArray before = settings.savedFolders();
    settings.setSavedFolders(UserSettings::encodeStorageFolders(folders(3)));
    const QByteArray three = settings.savedFolders();
    QTest::mouseClick(view->addFolderButton(), Qt::LeftButton);
    EXPECT_EQ(settings.savedFolders(), three);
    EXPECT_NE(before, three);

    // Unreadable bytes show no folders; the next add overwrites them.
    settings.setSavedFolders("{");
    EXPECT_TRUE(view->folderRemoveButtons().isEmpty());
    chooser.answers = {{u"/srv"_qs}};
    QTest::mouseClick(view->addFolderButton(), Qt::LeftButton);
    EXPECT_EQ(view->storageFolders(), QStringList{u"/srv"_qs});
}

TEST_F(WorkspaceSettingsTest, PickersWriteTheNumbersAndTheTexts)
{
    page();
    QStringList hours;
    for (int i = 0; i < view->windowsLogPicker()->count(); ++i)
        hours.append(view->windowsLogPicker()->itemText(i));
    EXPECT_EQ(hours, (QStringList{u"1 hours"_qs, u"6 hours"_qs, u"12 hours"_qs, u"24 hours"_qs, u"48 hours"_qs,
                                  u"72 hours"_qs, u"168 hours"_qs}));
    QStringList minutes;
    for (int i = 0; i < view->unifiedLogPicker()->count(); ++i)
        minutes.append(view->unifiedLogPicker()->itemText(i));
    EXPECT_EQ(minutes, (QStringList{u"5 minutes"_qs, u"15 minutes"_qs, u"30 minutes"_qs, u"60 minutes"_qs,
                                    u"120 minutes"_qs}));
    EXPECT_EQ(view->windowsLogPicker()->currentText(), u"24 hours");
    EXPECT_EQ(view->unifiedLogPicker()->currentText(), u"15 minutes");

    view->windowsLogPicker()->activated(6);
    view->unifiedLogPicker()->activated(0);
    view->appearancePicker()->activated(2);
    EXPECT_EQ(settings.windowsLogHours(), 168);
    EXPECT_EQ(settings.logMinutes(), 5);
    EXPECT_EQ(settings.appearance(), u"Dark");
    view->rememberTargetToggle()->click();
    EXPECT_TRUE(settings.rememberTarget());
    QTest::keyClicks(view->sshUserField(), u"admin"_qs);
    EXPECT_EQ(settings.sshUser(), u"admin");

    // Another window's writes show at once.
    UserSettings other(settings.filePath());
    other.setSshUser(u"tech"_qs);
    other.setAppearance(u"Light"_qs);
    QApplication::processEvents();
    EXPECT_EQ(view->sshUserField()->text(), u"tech");
    EXPECT_EQ(view->appearancePicker()->currentText(), u"Light");
}

TEST_F(WorkspaceSettingsTest, ServiceLabelsAndTheirProfilesAsBytes)
{
    page();
    QTest::keyClicks(view->serviceLabelsEditor(), u"com.example.agent"_qs);
    EXPECT_EQ(settings.serviceLabels(), u"com.example.agent");
    EXPECT_EQ(view->serviceProfileValue().read(), QByteArray("com.example.agent"));
    view->serviceProfileValue().write(QByteArray("a\xff" "b"));
    EXPECT_EQ(settings.serviceLabels(), u"a\uFFFDb");
    EXPECT_EQ(view->serviceLabelsEditor()->toPlainText(), u"a\uFFFDb");

    // A services profile that holds invalid UTF-8 applies as replacement characters.
    settingsProfiles::Profile profile{QUuid::createUuid(), Kind::services, u"Broken"_qs, QByteArray("x\xc3")};
    settings.setProfileData(settingsProfiles::encode({profile}, {}));
    SettingsProfiles* box = view->profileBox(Kind::services);
    box->picker()->setCurrentIndex(1);
    QTest::mouseClick(box->applyButton(), Qt::LeftButton);
    EXPECT_EQ(settings.serviceLabels(), u"x\uFFFD");
    QTest::mouseClick(box->resetButton(), Qt::LeftButton);
    EXPECT_EQ(settings.serviceLabels(), QString());
    EXPECT_FALSE(box->resetButton()->isEnabled());
}

TEST_F(WorkspaceSettingsTest, EmailAndAboutForEachBuildMode)
{
    const struct {
        std::optional<QString> mode;
        const char16_t* distribution;
    } cases[] = {
        {std::nullopt, u"Developer ID installer"},
        {u"preview"_qs, u"Local preview"},
        {u"Preview"_qs, u"Developer ID installer"},
        {u"release"_qs, u"Developer ID installer"},
        {QString(), u"Developer ID installer"},
    };
    for (const auto& c : cases) {
        page({u"0.0.0"_qs, c.mode, u"Debian GNU/Linux 12 (bookworm)"_qs});
        view->setTab(u"About"_qs);
        QStringList shown;
        for (QLabel* label : view->about()->findChildren<QLabel*>())
            shown.append(label->text());
        EXPECT_EQ(shown, (QStringList{u"Version"_qs, u"0.0.0"_qs, u"Runtime"_qs, u"Debian GNU/Linux 12 (bookworm)"_qs,
                                      u"Distribution"_qs, QString::fromUtf16(c.distribution)}));
        EXPECT_EQ(view->about()->findChild<QGroupBox*>()->title(), u"Orvane");
    }
    EXPECT_FALSE(AboutValues::running().runtime.isEmpty());

    view->setTab(u"Email Delivery"_qs);
    QStringList shown;
    for (QLabel* label : view->email()->findChildren<QLabel*>())
        shown.append(label->text());
    EXPECT_EQ(shown, (QStringList{u"Delivery"_qs, u"Default mail app"_qs,
                                  u"Email Remote Support Agent prepares an invitation in your mail app for review and sending."_qs}));
    EXPECT_EQ(view->openDeploymentButton()->text(), u"Open Deployment & Clients");
    QTest::mouseClick(view->openDeploymentButton(), Qt::LeftButton);
    EXPECT_EQ(deploymentShown, 1);
}
