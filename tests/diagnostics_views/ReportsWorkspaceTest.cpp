// The Reports & History page offscreen, on a real snapshot store in a
// temporary data folder: scope and enablement, save and refresh, the history
// sheet, comparing two snapshots, and exporting a report through a scripted
// save panel; screenshots of the page and both sheets.
#include "RecordedReadings.h"
#include "ViewTestHost.h"

#include "desktop/TransferPanels.h"
#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/ReportsWorkspace.h"
#include "diagnostics/views/SnapshotSheets.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "support/HeadlessBrowser.h"
#include "support/TestSupport.h"
#include "workspace/WorkspaceTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ov;
using P = DiagnosticPage;

namespace {

// The two times are exactly one day, 86,400 seconds, apart. Both lie far enough inside 2027 that
// no time zone moves them into another year, which the row text check at the end relies on.
const QDateTime older = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
const QDateTime newer = QDateTime::fromSecsSinceEpoch(1'800'086'400, Qt::UTC);

// A save panel that answers with what the test set, and records each request.
class ScriptedSaver final : public FileSaver {
public:
    // Empty until a test sets it, and an empty answer stands for a cancelled panel.
    std::optional<QString> answer;
    QList<SavePanelRequest> requests;

    // Calls back before it returns, so a test can check the outcome of an export right after the
    // click without waiting. The request is recorded even when the answer is a cancel.
    void save(QWidget*, const SavePanelRequest& request, std::function<void(std::optional<QString>)> done) override
    {
        requests.append(request);
        done(answer);
    }
};

QSet<DiagnosticPage> pages(std::initializer_list<DiagnosticPage> list)
{
    return QSet<DiagnosticPage>(list.begin(), list.end());
}

LocalReading reading(DiagnosticPage page, QList<DiagnosticBlock> blocks, const QDateTime& at = older)
{
    return LocalReading{page, at, std::move(blocks)};
}

// The time is set after construction, so that the order of snapshots in the history depends on the
// test and not on the clock.
LocalSnapshot snapshot(const QString& host, const QDateTime& at, QList<LocalReading> readings)
{
    LocalSnapshot s(std::move(readings), host);
    s.collectedAt = at;
    return s;
}

// Joins a real LocalWorkspaceModel, whose store lies in a temporary folder, with the page under
// test. Runs and save panels end in runs_ and saver_, so no collection starts and no dialog opens.
// Tests reach the model through state() and put snapshots on disk with store(), and refresh()
// makes the page find them.
class ReportsWorkspaceTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept so that TearDownTestSuite can build the same base style again for the suites that
        // follow.
        styleName_ = QApplication::style()->name();
        QApplication::setStyle(new WorkspaceCardStyle(QStyleFactory::create(styleName_)));
        // Texts made with a default QLocale would otherwise vary with the machine running the
        // test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    static void TearDownTestSuite()
    {
        QApplication::setStyle(QStyleFactory::create(styleName_));
        QLocale::setDefault(QLocale::system());
    }

    ReportsWorkspaceTest()
    {
        LocalWorkspaceModel::Environment environment;
        // The factory holds its own copy of the path and opens a new SnapshotStore at each call,
        // so it does not reach back into the fixture.
        environment.snapshotStore = [root = storeRoot_] { return SnapshotStore(root); };
        model_ = std::make_unique<LocalWorkspaceModel>(std::move(environment));
        page_ = new ReportsWorkspace(
            *model_, [this](const QSet<DiagnosticPage>& scope) { runs_.append(scope); }, saver_);
        page_->setMinimumHeight(800);
        host_ = std::make_unique<test::ViewTestHost>(page_, QSize(1000, 860));
    }
    ~ReportsWorkspaceTest() override
    {
        // The page works on the model by reference, so its host goes first, while the model still
        // exists.
        host_.reset();
        // No listing outlives the store folder.
        pumpUntil([this] { return !model_->isRefreshingHistory(); });
    }

    // Opens the model's inner state, so that tests can plant readings or an active page without
    // collecting anything.
    WorkspaceState& state() { return WorkspaceModelAccess::state(*model_); }
    ReportsWorkspace& page() { return *page_; }
    // Writes through a separate SnapshotStore on the same folder. The model has no part in it, so
    // the new snapshot shows up in the table only after a refresh.
    void store(const LocalSnapshot& s) { SnapshotStore(storeRoot_).save(s); }
    // Presses "Refresh History" and waits for the table to fill.
    void refresh()
    {
        QTest::mouseClick(page().refreshButton(), Qt::LeftButton);
        // The listing is still under way when the click returns. Checking this first keeps the
        // wait below from succeeding on a refresh that never began. A failed ASSERT leaves this
        // helper alone, and the calling test goes on.
        ASSERT_TRUE(model_->isRefreshingHistory());
        ASSERT_TRUE(pumpUntil([this] { return !model_->isRefreshingHistory(); }));
        test::ViewTestHost::settle();
    }
    // Clicks rows of the history table as a user would, the first plainly,
    // the rest with Control held.
    void clickRows(std::initializer_list<int> rows)
    {
        // The first click has no modifier and so replaces any earlier selection, which lets a test
        // call this again and again with fresh rows.
        QTableWidget* table = page().historyTable();
        bool first = true;
        for (int row : rows) {
            // visualRect() gives viewport coordinates, hence the click goes to the viewport and
            // not to the table itself.
            const QRect cell = table->visualRect(table->model()->index(row, 1));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              cell.center());
            first = false;
        }
    }
    static bool pumpUntil(const std::function<bool()>& done) { return test::pumpUntil(done); }

    // Static because the suite functions, which have no fixture object, set and read it.
    static inline QString styleName_;
    // The order of the members matters. storeRoot_ is made from dataDir_ and must follow it, and
    // as destruction runs backwards, the model and the host are gone before the saver, the list of
    // runs and the temporary folders they use.
    QTemporaryDir dataDir_;
    QString storeRoot_ = dataDir_.filePath(QStringLiteral("Orvane/Scan History"));
    QTemporaryDir exportDir_;
    ScriptedSaver saver_;
    QList<QSet<DiagnosticPage>> runs_;
    std::unique_ptr<LocalWorkspaceModel> model_;
    // Handed to host_ in the constructor; the fixture itself never deletes it.
    ReportsWorkspace* page_ = nullptr;
    std::unique_ptr<test::ViewTestHost> host_;
};

TEST_F(ReportsWorkspaceTest, PresetsCheckBoxesAndWhatTheyEnable)
{
    // A new page starts with every section in scope, the same as the Full preset.
    EXPECT_EQ(page().scope(), QSet<DiagnosticPage>(P::allCases().begin(), P::allCases().end()));
    for (DiagnosticPage p : P::allCases())
        EXPECT_TRUE(page().scopeBox(p)->isChecked()) << p.rawValue().toStdString();
    // This Mac can be collected; nothing is read yet.
    EXPECT_TRUE(page().runButton()->isEnabled());
    EXPECT_FALSE(page().saveButton()->isEnabled());
    // No history: only the note, none of the snapshot buttons.
    EXPECT_TRUE(page().emptyHistoryLabel()->isVisible());
    EXPECT_EQ(page().emptyHistoryLabel()->text(), QStringLiteral("Saved scans appear here."));
    EXPECT_FALSE(page().historyTable()->isVisible());
    EXPECT_FALSE(page().viewButton()->isVisible());
    EXPECT_FALSE(page().exportButton()->isVisible());

    const struct {
        const char* preset;
        QSet<DiagnosticPage> scope;
    } cases[] = {
        {"Network", pages({P::dashboard, P::network, P::resources})},
        {"Storage", pages({P::dashboard, P::storage})},
        {"Clear", {}},
        {"Full", QSet<DiagnosticPage>(P::allCases().begin(), P::allCases().end())},
    };
    // The order takes the scope through empty and back to full, so the boxes are seen to be
    // cleared and ticked again. Run follows the scope alone here: it is off for Clear and on for
    // the other three.
    for (const auto& c : cases) {
        QTest::mouseClick(page().presetButton(QString::fromLatin1(c.preset)), Qt::LeftButton);
        EXPECT_EQ(page().scope(), c.scope) << c.preset;
        for (DiagnosticPage p : P::allCases())
            EXPECT_EQ(page().scopeBox(p)->isChecked(), c.scope.contains(p)) << c.preset;
        EXPECT_EQ(page().runButton()->isEnabled(), !c.scope.isEmpty()) << c.preset;
    }

    // A reading outside the scope leaves saving off until its page joins.
    state().readings.insert(P::logs, reading(P::logs, {DiagnosticBlock{QStringLiteral("Log")}}));
    // The preset holds dashboard and storage, while the single reading belongs to logs, so there
    // is nothing in scope to save.
    QTest::mouseClick(page().presetButton(QStringLiteral("Storage")), Qt::LeftButton);
    EXPECT_FALSE(page().saveButton()->isEnabled());
    // Adds logs to the preset's two pages, and the planted reading now counts.
    page().scopeBox(P::logs)->click();
    EXPECT_EQ(page().scope(), pages({P::dashboard, P::storage, P::logs}));
    EXPECT_TRUE(page().saveButton()->isEnabled());

    // While a page is collected, neither run nor save.
    state().active = P::storage;
    // The active page was written straight into the state. This public call on the model comes
    // after each such write, before the buttons are looked at again.
    model_->setIssue(std::nullopt);
    EXPECT_FALSE(page().runButton()->isEnabled());
    EXPECT_FALSE(page().saveButton()->isEnabled());
    state().active.reset();
    model_->setIssue(std::nullopt);

    QTest::mouseClick(page().runButton(), Qt::LeftButton);
    // The callback got the current scope, dashboard, storage and logs. A list of exactly one also
    // shows that none of the earlier preset and box clicks started a run.
    EXPECT_EQ(runs_, QList<QSet<DiagnosticPage>>{page().scope()});

    // Page titles show their "&" as written.
    EXPECT_EQ(page().scopeBox(P::identity)->text(), QStringLiteral("Identity && Directory"));
    // Qt takes a single ampersand in a check box text as a shortcut mark, so the visible text
    // doubles it, while the accessible name keeps the plain title.
    EXPECT_EQ(page().scopeBox(P::identity)->accessibleName(), P(P::identity).title(false));
}

TEST_F(ReportsWorkspaceTest, SaveRefreshAndViewASnapshot)
{
    // Two pages are read but the Storage preset covers one of them, so the saved snapshot must
    // have one section, which the Sections column confirms further down.
    state().readings.insert(P::storage, test::macReading(P::storage, older));
    state().readings.insert(P::network, test::macReading(P::network, older));
    QTest::mouseClick(page().presetButton(QStringLiteral("Storage")), Qt::LeftButton);
    QTest::mouseClick(page().saveButton(), Qt::LeftButton);
    // Saving finishes later than the click. The row appears by itself, without a press on "Refresh
    // History".
    ASSERT_TRUE(pumpUntil([this] { return page().historyTable()->rowCount() == 1; }));
    EXPECT_FALSE(model_->issue());
    EXPECT_TRUE(page().historyTable()->isVisible());
    EXPECT_FALSE(page().emptyHistoryLabel()->isVisible());

    // One more in the store, found by "Refresh History"; the newest comes first.
    DiagnosticBlock findings{QStringLiteral("Findings"), {}, std::nullopt, QStringLiteral("Two volumes are nearly full."),
                             DiagnosticTable{{QStringLiteral("Finding")}, {{QStringLiteral("a")}, {QStringLiteral("b")}}}};
    // Dated a day ahead of now so that it sorts above the snapshot just saved at the present time.
    // Its two table rows make the 2 under Findings and its issue text the 1 under Notices.
    store(snapshot(QStringLiteral("pc01.example.com"), QDateTime::currentDateTimeUtc().addDays(1),
                   {reading(P::health, {findings})}));
    refresh();
    ASSERT_EQ(page().historyTable()->rowCount(), 2);
    QStringList headings;
    for (int c = 0; c < page().historyTable()->columnCount(); ++c)
        headings.append(page().historyTable()->horizontalHeaderItem(c)->text());
    EXPECT_EQ(headings, (QStringList{"Collected", "Device", "Sections", "Findings", "Notices"}));
    EXPECT_EQ(page().historyTable()->item(0, 1)->text(), QStringLiteral("pc01.example.com"));
    EXPECT_EQ(page().historyTable()->item(0, 3)->text(), QStringLiteral("2"));
    EXPECT_EQ(page().historyTable()->item(0, 4)->text(), QStringLiteral("1"));
    EXPECT_EQ(page().historyTable()->item(1, 2)->text(), QStringLiteral("1"));
    EXPECT_TRUE(host_->saveScreenshots(QStringLiteral("reports-workspace")));

    // Rows are listed but none is selected yet, so there is nothing to view.
    EXPECT_FALSE(page().viewButton()->isEnabled());
    clickRows({1});
    ASSERT_EQ(page().selected().size(), 1);
    EXPECT_TRUE(page().viewButton()->isEnabled());
    // One row is enough for viewing, while comparing needs two.
    EXPECT_FALSE(page().compareButton()->isEnabled());
    // Viewing ignores the scope.
    QTest::mouseClick(page().presetButton(QStringLiteral("Clear")), Qt::LeftButton);
    EXPECT_TRUE(page().viewButton()->isEnabled());
    // Unlike viewing, an export is limited to the scope, and an empty scope leaves it nothing to
    // write.
    EXPECT_FALSE(page().exportButton()->isEnabled());
    QTest::mouseClick(page().viewButton(), Qt::LeftButton);
    ASSERT_TRUE(page().opened());
    SnapshotHistorySheet* sheet = page().historySheet();
    ASSERT_TRUE(sheet);
    test::ViewTestHost::settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->size(), SnapshotHistorySheet::sheetSize);
    QStringList texts;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Historical Snapshot")));
    // Both sides use the default locale set for the suite, so the subtitle is compared in one
    // format.
    EXPECT_TRUE(texts.contains(SnapshotHistorySheet::subtitle(page().opened().value(), QLocale())));
    EXPECT_TRUE(texts.contains(P(P::storage).title()));
    EXPECT_FALSE(sheet->findChildren<DiagnosticResultGrid*>().isEmpty());
    EXPECT_TRUE(sheet->grab().save(test::screenshotPath(QStringLiteral("reports-history-sheet"))));

    // Escape is the sheet's cancel action: it closes and clears.
    QTest::keyClick(sheet, Qt::Key_Escape);
    test::ViewTestHost::settle();
    EXPECT_FALSE(page().opened());
    // The page forgets the opened snapshot at once, but the sheet itself may go a little later,
    // hence the wait.
    EXPECT_TRUE(pumpUntil([this] { return !page().historySheet(); }));

    // The selection outlives a refresh.
    refresh();
    EXPECT_EQ(page().selected().size(), 1);
}

// Rows run from newest to oldest, so after the refresh row 0 is the third snapshot stored, row 1
// the second and row 2 the first. Only row 2 has 16 GB.
TEST_F(ReportsWorkspaceTest, CompareTwoTakesTheLowerRowAsTheOlder)
{
    const auto device = [](const QString& memory) {
        return reading(P::dashboard, {DiagnosticBlock{QStringLiteral("Device"), {{QStringLiteral("Memory"), memory}}}});
    };
    store(snapshot(QStringLiteral("mac01"), older, {device(QStringLiteral("16 GB"))}));
    store(snapshot(QStringLiteral("mac01"), newer, {device(QStringLiteral("32 GB"))}));
    store(snapshot(QStringLiteral("mac01"), newer.addSecs(60), {device(QStringLiteral("32 GB"))}));
    refresh();
    ASSERT_EQ(page().historyTable()->rowCount(), 3);

    // Three rows are too many for every one of the snapshot buttons: view and export take one,
    // compare takes two.
    clickRows({0, 1, 2});
    EXPECT_EQ(page().selected().size(), 3);
    EXPECT_FALSE(page().viewButton()->isEnabled());
    EXPECT_FALSE(page().compareButton()->isEnabled());
    EXPECT_FALSE(page().exportButton()->isEnabled());

    // The same two rows are clicked in both orders. Before must be 16 GB each time, which shows
    // that the position in the table decides what is older and not the order of the clicks.
    for (const auto& order : {std::pair{1, 2}, std::pair{2, 1}}) {
        clickRows({order.first, order.second});
        ASSERT_TRUE(page().compareButton()->isEnabled());
        QTest::mouseClick(page().compareButton(), Qt::LeftButton);
        ASSERT_TRUE(page().changes());
        ASSERT_EQ(page().changes()->size(), 1);
        const SnapshotChange& change = page().changes()->first();
        EXPECT_EQ(change.before, QStringLiteral("16 GB"));
        EXPECT_EQ(change.after, QStringLiteral("32 GB"));
        SnapshotComparisonSheet* sheet = page().comparisonSheet();
        ASSERT_TRUE(sheet);
        test::ViewTestHost::settle();
        EXPECT_EQ(sheet->size(), SnapshotComparisonSheet::sheetSize);
        ASSERT_TRUE(sheet->list());
        // The heading joins page, block and field, and the entry starts collapsed.
        EXPECT_EQ(sheet->list()->topLevelItem(0)->text(0), QStringLiteral("Dashboard · Device · Memory"));
        EXPECT_FALSE(sheet->list()->topLevelItem(0)->isExpanded());
        sheet->list()->topLevelItem(0)->setExpanded(true);
        test::ViewTestHost::settle();
        QStringList shown;
        for (QLabel* label : sheet->list()->findChildren<QLabel*>())
            shown.append(label->text());
        // With the only entry expanded, the labels in the list are exactly the two captions and
        // their values, older first.
        EXPECT_EQ(shown, (QStringList{"Older", "16 GB", "Newer", "32 GB"}));
        // The second pass shows the same sheet, so one picture is enough.
        if (order.first == 1) {
            EXPECT_TRUE(sheet->grab().save(test::screenshotPath(QStringLiteral("reports-comparison-sheet"))));
        }
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        test::ViewTestHost::settle();
        // Closing the sheet also clears the comparison, so the next pass starts from nothing.
        EXPECT_FALSE(page().changes());
    }

    // Two alike: the sheet opens with its note.
    clickRows({0, 1});
    // Rows 0 and 1 both hold 32 GB and were collected 60 seconds apart, so a difference in time
    // alone is no change.
    QTest::mouseClick(page().compareButton(), Qt::LeftButton);
    ASSERT_TRUE(page().changes());
    // An empty list and no list are different states: the first means a comparison without
    // changes, the second that no comparison is open.
    EXPECT_TRUE(page().changes()->isEmpty());
    SnapshotComparisonSheet* sheet = page().comparisonSheet();
    ASSERT_TRUE(sheet);
    // Without changes the sheet has no tree at all, and list() gives null, so callers check it
    // before use.
    EXPECT_FALSE(sheet->list());
    QStringList texts;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("No changes were found in the selected sections.")));
    test::ViewTestHost::settle();
    EXPECT_TRUE(sheet->grab().save(test::screenshotPath(QStringLiteral("reports-comparison-empty"))));
    sheet->reject();
    EXPECT_FALSE(page().changes());
}

TEST_F(ReportsWorkspaceTest, ExportWritesTheExactReportAtomically)
{
    // Holds storage and network but not logs, which the scopes chosen below depend on.
    const LocalSnapshot saved = snapshot(QStringLiteral("mac01"), older,
                                         {test::macReading(P::storage, older), test::macReading(P::network, older)});
    store(saved);
    refresh();
    clickRows({0});

    // None of the scope's pages in the snapshot: the error, and no panel.
    QTest::mouseClick(page().presetButton(QStringLiteral("Clear")), Qt::LeftButton);
    page().scopeBox(P::logs)->click();
    // With logs alone in scope the button is enabled, since the scope is not empty. That the
    // snapshot lacks the page comes out at the click.
    QTest::mouseClick(page().exportButton(), Qt::LeftButton);
    EXPECT_EQ(page().exportError(), QStringLiteral("This snapshot contains none of the selected sections."));
    EXPECT_TRUE(page().exportErrorLabel()->isVisible());
    EXPECT_EQ(page().exportErrorLabel()->text(), *page().exportError());
    EXPECT_TRUE(saver_.requests.isEmpty());
    // Other actions leave it.
    page().scopeBox(P::storage)->click();
    // Storage is now in scope as well, so an export could succeed, yet the old message stays until
    // the next one is started.
    EXPECT_TRUE(page().exportError());

    // A cancelled panel writes nothing; the next export cleared the message.
    const QString target = exportDir_.filePath(QStringLiteral("Orvane Diagnostic Report.html"));
    QTest::mouseClick(page().exportButton(), Qt::LeftButton);
    // The saver has no answer set yet, so this request counts as cancelled.
    ASSERT_EQ(saver_.requests.size(), 1);
    EXPECT_EQ(saver_.requests[0].suggestedName, QStringLiteral("Orvane Diagnostic Report.html"));
    EXPECT_EQ(saver_.requests[0].extensions, QStringList{QStringLiteral("html")});
    EXPECT_FALSE(page().exportError());
    EXPECT_FALSE(page().exportErrorLabel()->isVisible());
    // Hidden entries are listed too, so a temporary file whose name begins with a dot would be
    // noticed.
    EXPECT_TRUE(QDir(exportDir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // Over an older file: replaced whole, by a new file.
    test::writeFile(target, "old report");
    struct stat before {};
    // Notes the inode of the old file for the comparison after the export.
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
    saver_.answer = target;
    QTest::mouseClick(page().exportButton(), Qt::LeftButton);
    EXPECT_FALSE(page().exportError());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file must equal the report for the scope of logs and storage byte for byte. The network
    // reading in the snapshot is left out because it is not in scope.
    EXPECT_EQ(written.readAll(), saved.report(pages({P::logs, P::storage})).toUtf8());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
    // Writing into the existing file would keep its inode. A different one shows that a new file
    // took over the name, and the listing below shows that nothing else was left beside it.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(QDir(exportDir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(target).fileName()});

    // The exported file renders in a real browser.
    if (!test::HeadlessBrowser::executable().isEmpty()) {
        QTemporaryDir scratch;
        const test::HeadlessBrowser::Result result = test::HeadlessBrowser(scratch.path()).load(target);
        EXPECT_TRUE(result.dom.contains(QStringLiteral("<h1>Orvane Diagnostic Report</h1>"))) << result.dom.toStdString();
        EXPECT_TRUE(result.dom.contains(QStringLiteral("<section><h2>Storage</h2>")));
        EXPECT_FALSE(result.dom.contains(QStringLiteral("<h2>Network</h2>")));
    }

    // A folder that is not there: the write error in orange, nothing written.
    saver_.answer = exportDir_.filePath(QStringLiteral("missing/report.html"));
    QTest::mouseClick(page().exportButton(), Qt::LeftButton);
    ASSERT_TRUE(page().exportError());
    EXPECT_TRUE(page().exportErrorLabel()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(*saver_.answer));
    host_->saveScreenshots(QStringLiteral("reports-export-error"));
}

TEST_F(ReportsWorkspaceTest, FindingsAndNoticesCounts)
{
    const DiagnosticTable rows{{QStringLiteral("Finding")}, {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}}};
    // Has one field and three rows and must count as 3, so a table takes the place of the fields
    // and is not added to them.
    const DiagnosticBlock tabled{QStringLiteral("Findings"), {{QStringLiteral("x"), QStringLiteral("1")}}, std::nullopt,
                                 std::nullopt, rows};
    const DiagnosticBlock fielded{QStringLiteral("Findings"),
                                  {{QStringLiteral("x"), QStringLiteral("1")}, {QStringLiteral("y"), QStringLiteral("2")}}};
    // Differs from the counted title by its first letter alone and gives 0, so the match is exact.
    const DiagnosticBlock otherCase{QStringLiteral("findings"), {{QStringLiteral("x"), QStringLiteral("1")}}};
    DiagnosticBlock notice{QStringLiteral("Disk")};
    // Any block with an issue counts as a notice, whatever its title.
    notice.issue = QStringLiteral("Failed.");
    const struct {
        const char* name;
        QList<LocalReading> readings;
        int findings;
        int notices;
    } cases[] = {
        {"none", {reading(P::storage, {DiagnosticBlock{QStringLiteral("Disk")}})}, 0, 0},
        {"table rows, not fields", {reading(P::health, {tabled})}, 3, 0},
        {"fields without a table", {reading(P::health, {fielded})}, 2, 0},
        {"other letter case", {reading(P::health, {otherCase})}, 0, 0},
        {"over readings", {reading(P::health, {tabled, notice}), reading(P::logs, {fielded, notice})}, 5, 2},
    };
    // The last case adds up over readings: 3 rows and 2 fields make 5 findings, and the issue in
    // each reading makes 2 notices.
    for (const auto& c : cases) {
        const LocalSnapshot s = snapshot(QStringLiteral("mac01"), older, c.readings);
        EXPECT_EQ(ReportsWorkspace::findingsCount(s), c.findings) << c.name;
        EXPECT_EQ(ReportsWorkspace::noticesCount(s), c.notices) << c.name;
    }

    // 1234 findings take the grouping separator; sections and notices do not.
    DiagnosticTable many{{QStringLiteral("Finding")}, {}};
    for (int i = 0; i < 1234; ++i)
        many.rows.append({QString::number(i)});
    QList<LocalReading> readings;
    // Each round adds a reading of the same page with one issue. With the findings reading added
    // after the loop that gives 1235 sections, so readings are counted and not distinct pages, and
    // 1234 notices.
    for (int i = 0; i < 1234; ++i) {
        DiagnosticBlock block{QStringLiteral("B")};
        block.issue = QStringLiteral("Failed.");
        readings.append(reading(P::logs, {block}));
    }
    readings.append(reading(P::health, {DiagnosticBlock{QStringLiteral("Findings"), {}, std::nullopt, std::nullopt, many}}));
    // The locale is passed in, so the expected separator does not rest on the default locale.
    const QStringList texts = ReportsWorkspace::rowTexts(snapshot(QStringLiteral("mac01"), older, readings),
                                                         QLocale(QLocale::English, QLocale::UnitedStates));
    // Skips the first column, as the shown time depends on the time zone of the machine.
    EXPECT_EQ(texts.mid(1), (QStringList{"mac01", "1235", "1,234", "1234"}));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("2027"))) << texts[0].toStdString();
    // Two colons mean that the time is shown with hours, minutes and seconds.
    EXPECT_EQ(texts[0].count(u':'), 2) << texts[0].toStdString();
}

} // namespace
