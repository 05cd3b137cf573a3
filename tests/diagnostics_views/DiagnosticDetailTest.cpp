// The page detail view offscreen: every kind of target, pending, collecting,
// failed and filtered pages, the dashboard, and screenshots of each
// arrangement in both schemes.
#include "RecordedReadings.h"
#include "ViewTestHost.h"

#include "diagnostics/views/AdaptiveGridLayout.h"
#include "diagnostics/views/DashboardOverview.h"
#include "diagnostics/views/DiagnosticCard.h"
#include "diagnostics/views/DiagnosticDetail.h"
#include "diagnostics/views/DiagnosticResultGrid.h"
#include "diagnostics/views/DiagnosticTiles.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "support/TestSupport.h"
#include "workspace/WorkspaceTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;
using P = DiagnosticPage;
using K = DiagnosticPreview;

namespace {

// Drives DiagnosticDetail and the widgets it is made of, then reads back labels, cards, tiles and
// recorded callbacks. A typical test fills the model's state, calls show() to build the view in a
// host window, changes the state again and calls publish() so that the view refreshes. The clock
// starts at this instant, and most readings carry the same time, so they have age zero until a
// test advances the clock. The first three tests check the grid layout, card and tiles on their
// own, without the fixture.
const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Searches the whole widget tree, including hidden children. A card that is waiting for deferred
// deletion but still has its parent would be listed too, so the tests rely on old cards leaving
// the tree at once.
QStringList cardTitles(QWidget* root)
{
    QStringList out;
    for (DiagnosticCard* card : root->findChildren<DiagnosticCard*>())
        out.append(card->title());
    return out;
}

QList<DiagnosticTiles*> tileGroups(QWidget* root)
{
    return root->findChildren<DiagnosticTiles*>();
}

// Each test gets a new model, clock and set of recorders. Only the application style is shared by
// the suite.
class DiagnosticDetailTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The name is saved first because setStyle() deletes the style that was active.
        // TearDownTestSuite() can therefore only create a new style of that name, not put the old
        // object back.
        styleName_ = QApplication::style()->name();
        QApplication::setStyle(new WorkspaceCardStyle(QStyleFactory::create(styleName_)));
    }
    static void TearDownTestSuite() { QApplication::setStyle(QStyleFactory::create(styleName_)); }

    // Writing through this reference notifies nobody. A view that is already open sees the change
    // after publish(); a view built later reads it in its constructor.
    WorkspaceState& state() { return WorkspaceModelAccess::state(model); }
    void publish() { emit model.changed(); }

    // A page of the current target in a window of the console's default size.
    DiagnosticDetail* show(P page, K layout, std::optional<QList<P>> profile = std::nullopt)
    {
        // The former host goes before the new view is built, so treat a view pointer from an
        // earlier show() as dead after the next call.
        host.reset();
        // The callbacks only record what was asked for. Nothing is collected, and a test that
        // wants a scan in progress sets the active page itself.
        auto* view = new DiagnosticDetail(
            page, model, layout, u"pc-0417.corp.example"_s, ScanOptions{}, profile,
            [this](const QSet<P>& pages) { runs.append(pages); }, [this](P p) { opened.append(p); },
            [this] { ++managedOpened; }, clock);
        host = std::make_unique<test::ViewTestHost>(view, QSize(1000, 780));
        return view;
    }

    // The whole page, not only what the window shows, in both schemes.
    void screenshot(DiagnosticDetail* view, const QString& name)
    {
        for (auto [scheme, suffix] : {std::pair{WorkspaceTheme::Scheme::light, u"-light"_s},
                                      std::pair{WorkspaceTheme::Scheme::dark, u"-dark"_s}}) {
            host->setScheme(scheme);
            QWidget* content = view->widget();
            // Uses the height the layout needs at this width. Without height for width Qt returns
            // -1, and the size hint is used instead.
            content->resize(view->viewport()->width(), content->heightForWidth(view->viewport()->width()) > 0
                                                            ? content->heightForWidth(view->viewport()->width())
                                                            : content->sizeHint().height());
            // The layout has to settle before the pixmap takes its size and the content is drawn.
            test::ViewTestHost::settle();
            QPixmap pixmap(content->size());
            // A new pixmap has undefined content, and DrawChildren alone leaves out the window
            // background, so the page colour is painted first.
            pixmap.fill(WorkspaceTheme::page().resolve(scheme));
            content->render(&pixmap, {}, {}, QWidget::DrawChildren);
            EXPECT_TRUE(pixmap.save(test::screenshotPath(name + suffix)));
        }
        // A test that continues after its screenshot finds the light scheme again.
        host->setScheme(WorkspaceTheme::Scheme::light);
    }

    // Static because SetUpTestSuite() runs before there is a fixture object, and
    // TearDownTestSuite() after the last one is gone.
    static inline QString styleName_;
    ManualClock clock{start};
    LocalWorkspaceModel model;
    // Declared after the clock and the model, so it is destroyed before them. The view inside
    // keeps using both.
    std::unique_ptr<test::ViewTestHost> host;
    // One entry for each run request, holding its full set of pages, so a test can check both how
    // often and for what a button asked.
    QList<QSet<P>> runs;
    QList<P> opened;
    int managedOpened = 0;
};

} // namespace

TEST(AdaptiveGridLayoutTest, ColumnsFromTheWidth)
{
    struct Case {
        int width, minimum, spacing, columns;
    };
    // The spacing counts between columns only. Two columns of 310 need 310 + 9 + 310 = 629, so 628
    // still gives one. Five of 184 need 920 + 36 = 956, so 955 gives four. A width of zero and a
    // minimum of zero both give one column.
    const Case cases[] = {
        {0, 310, 9, 1},     {309, 310, 9, 1}, {628, 310, 9, 1}, {629, 310, 9, 2},
        {1000, 310, 9, 3},  {956, 184, 9, 5}, {955, 184, 9, 4}, {100, 0, 9, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdaptiveGridLayout::columns(c.width, c.minimum, c.spacing), c.columns) << c.width;

    QWidget host;
    auto* grid = new AdaptiveGridLayout(310, 9, &host);
    // Without margins the full 700 pixels go to the columns, which the sums below assume.
    grid->setContentsMargins(0, 0, 0, 0);
    QList<QWidget*> items;
    for (int i = 0; i < 3; ++i) {
        items.append(new QLabel(u"item"_s, &host));
        grid->addWidget(items.last());
    }
    host.resize(700, grid->heightForWidth(700));
    host.show();
    test::ViewTestHost::settle();
    EXPECT_EQ(grid->columnCount(), 2);
    // Three columns would need 948 pixels, so there are two, and the 691 left after the spacing
    // give 345 each in whole pixels.
    EXPECT_EQ(items[0]->geometry().width(), (700 - 9) / 2);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 before the spacing. The
    // first item ends at 344 and the second starts at 354.
    EXPECT_EQ(items[1]->geometry().left(), items[0]->geometry().right() + 1 + 9);
    EXPECT_GT(items[2]->geometry().top(), items[0]->geometry().bottom());
}

TEST(DiagnosticCardTest, PartsOfABlock)
{
    // Fields have no grid of their own; they become rows of a Property and Value table. The tags
    // in the value must arrive unchanged, as text.
    DiagnosticCard fieldsOnly({u"This Mac"_s, {{u"Computer"_s, u"<b>Mac</b>"_s}}, {}, {}, {}}, u"No entries returned."_s,
                              false);
    ASSERT_TRUE(fieldsOnly.grid());
    EXPECT_EQ(fieldsOnly.grid()->table(),
              (DiagnosticTable{{u"Property"_s, u"Value"_s}, {{u"Computer"_s, u"<b>Mac</b>"_s}}}));
    EXPECT_FALSE(fieldsOnly.emptyLabel());

    // A block with no content at all gets a fixed label and ignores the message passed in.
    DiagnosticCard empty({u"Nothing"_s, {}, {}, {}, {}}, u"x"_s, false);
    ASSERT_TRUE(empty.emptyLabel());
    EXPECT_EQ(empty.emptyLabel()->text(), u"No entries found."_s);
    EXPECT_FALSE(empty.grid());

    // A table with columns but no rows still gets its grid, and here the passed message is used.
    // The issue stands beside the grid and does not replace it.
    DiagnosticCard noRows({u"Rows"_s, {}, {}, u"sysctl failed"_s, DiagnosticTable{{u"A"_s}, {}}}, u"Pending scan"_s, true);
    ASSERT_TRUE(noRows.grid() && noRows.issueLabel());
    EXPECT_EQ(noRows.grid()->emptyMessage(), u"Pending scan"_s);
    EXPECT_TRUE(noRows.grid()->previewOnly());
    EXPECT_EQ(noRows.issueLabel()->text(), u"sysctl failed"_s);
    EXPECT_EQ(noRows.issueLabel()->textFormat(), Qt::PlainText);

    DiagnosticCard oneLine({u"D"_s, {}, u"a single line"_s, {}, {}}, u"x"_s, false);
    // Forty lines reach the height limit and scroll from there, while a single line gets the lower
    // limit.
    DiagnosticCard lines({u"D"_s, {}, QStringList(40, u"line"_s).join(u'\n'), {}, {}}, u"x"_s, false);
    ASSERT_TRUE(oneLine.detailArea() && lines.detailArea());
    EXPECT_LE(oneLine.detailArea()->maximumHeight(), DiagnosticCard::singleLineDetailHeight);
    EXPECT_EQ(lines.detailArea()->maximumHeight(), DiagnosticCard::detailHeight);
    EXPECT_EQ(lines.detailLabel()->textFormat(), Qt::PlainText);
}

TEST(DiagnosticTilesTest, DashDetailKeepsItsLine)
{
    DiagnosticTiles tiles(u"Quick"_s, {{u"A"_s, u"1"_s, u"—"_s}, {u"B"_s, u"2"_s, u"of 3"_s}}, false);
    // A dash means no detail and is shown as blank text, but the label keeps the same minimum
    // height as its neighbour's, so tiles in a row stay aligned.
    EXPECT_EQ(tiles.detailOf(0)->text(), QString());
    EXPECT_EQ(tiles.detailOf(1)->text(), u"of 3"_s);
    EXPECT_EQ(tiles.detailOf(0)->minimumHeight(), tiles.detailOf(1)->minimumHeight());
    EXPECT_GT(tiles.detailOf(0)->minimumHeight(), 0);
    EXPECT_EQ(tiles.grid()->minimumColumnWidth(), DiagnosticTiles::minimumColumn);
    // The last argument lets long values wrap, which selects a different minimum column width.
    DiagnosticTiles wide(u"Wide"_s, {{u"A"_s, u"/a/very/long/path"_s, {}}}, true);
    EXPECT_EQ(wide.grid()->minimumColumnWidth(), DiagnosticTiles::wrappingMinimumColumn);
    EXPECT_EQ(wide.valueOf(0)->textFormat(), Qt::PlainText);
}

// Runs once for each layout, since the title, the action text and the placeholder blocks depend on
// it.
TEST_F(DiagnosticDetailTest, PendingPageOfEachKindOfTarget)
{
    for (K layout : K::allCases()) {
        SCOPED_TRACE(int(layout.value()));
        DiagnosticDetail* view = show(P::identity, layout);
        EXPECT_TRUE(view->pending());
        EXPECT_EQ(view->statusLabel()->text(), u"Pending scan"_s);
        EXPECT_EQ(view->titleLabel()->text(), layout == K::windows ? u"Identity / AD"_s : u"Identity & Directory"_s);
        EXPECT_EQ(view->actionButton()->text(), P(P::identity).action(layout == K::windows));
        EXPECT_TRUE(view->filterField()->isHidden());
        EXPECT_TRUE(view->actionButton()->isEnabled()); // This Mac can always be collected
        EXPECT_FALSE(view->progressLine());
        // The layout supplies the blocks for a page without a reading, and the view must show
        // exactly these.
        const QList<DiagnosticBlock> placeholders = layout.blocks(P::identity, ScanOptions{});
        EXPECT_EQ(view->shownBlocks(), placeholders);
        QStringList expected;
        for (const DiagnosticBlock& b : placeholders)
            expected.append(b.title);
        QStringList shown = cardTitles(view);
        // Both lists are sorted because an arrangement may place cards in another order than the
        // blocks. This test is about which cards exist.
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        for (DiagnosticResultGrid* grid : view->findChildren<DiagnosticResultGrid*>()) {
            EXPECT_TRUE(grid->previewOnly());
            EXPECT_EQ(grid->emptyMessage(), u"Pending scan"_s);
        }
    }
}

TEST_F(DiagnosticDetailTest, PendingStorageAndNetworkShowPendingTiles)
{
    for (P page : {P::storage, P::network}) {
        DiagnosticDetail* view = show(page, K::localMac);
        const QList<DiagnosticTiles*> groups = tileGroups(view);
        // Stops here on a wrong count, because the loop below indexes the first group.
        ASSERT_EQ(groups.size(), 1);
        for (int i = 0; i < groups[0]->tiles().size(); ++i)
            EXPECT_EQ(groups[0]->valueOf(i)->text(), u"Pending scan"_s);
        // The block behind the storage tiles must not appear a second time as a card.
        EXPECT_FALSE(cardTitles(view).contains(u"Quick Storage Readouts"_s));
    }
}

TEST_F(DiagnosticDetailTest, CollectingAPageWithoutAReading)
{
    DiagnosticDetail* view = show(P::network, K::localMac);
    // The active page is what marks a scan as running. With no reading yet, the view has only the
    // progress line to show for it.
    state().active = P::network;
    publish();
    EXPECT_EQ(view->statusLabel()->text(), u"Scanning"_s);
    EXPECT_FALSE(view->actionButton()->isEnabled());
    ASSERT_TRUE(view->progressLine());
    EXPECT_TRUE(view->progressLine()->findChild<QLabel*>()->text() == u"Collecting Network…"_s);

    // The reading arrives while the page is still active. The status stays Scanning until the
    // active page is cleared, although the results are already visible.
    state().readings.insert(P::network, test::macReading(P::network, start));
    publish();
    EXPECT_FALSE(view->progressLine()); // the old results stay, no progress line
    EXPECT_EQ(view->statusLabel()->text(), u"Scanning"_s);
    state().active.reset();
    publish();
    EXPECT_EQ(view->statusLabel()->text(), u"Current"_s);
    EXPECT_TRUE(view->actionButton()->isEnabled());
    // The reading was taken at the start time, so it is now 901 seconds old. The publish() after
    // it makes the view work out the age again.
    clock.advance(std::chrono::seconds(901));
    publish();
    EXPECT_EQ(view->statusLabel()->text(), u"Stale"_s);
}

TEST_F(DiagnosticDetailTest, FailureLineAboveTheResults)
{
    state().readings.insert(P::certificates, test::macReading(P::certificates, start));
    DiagnosticDetail* view = show(P::certificates, K::localMac);
    // The label exists from the start and its container is what gets hidden. isHidden() tests that
    // explicit state and does not depend on whether the window is on screen.
    EXPECT_TRUE(view->failureLabel()->parentWidget()->isHidden());
    const QStringList before = cardTitles(view);
    // The message contains markup to prove that it is shown literally.
    state().failures.insert(P::certificates, u"The <i>launchctl</i> tool timed out."_s);
    publish();
    EXPECT_EQ(view->statusLabel()->text(), u"Scan failed"_s);
    EXPECT_FALSE(view->failureLabel()->parentWidget()->isHidden());
    EXPECT_EQ(view->failureLabel()->text(), u"The <i>launchctl</i> tool timed out."_s);
    EXPECT_EQ(view->failureLabel()->textFormat(), Qt::PlainText);
    // A failed scan changes the status and adds its line, but the results of the earlier reading
    // stay.
    EXPECT_EQ(cardTitles(view), before);
    screenshot(view, u"page-failed"_s);
}

TEST_F(DiagnosticDetailTest, FilterNarrowsTheCardsAndHidesTheNetworkTiles)
{
    state().readings.insert(P::network, test::macReading(P::network, start));
    DiagnosticDetail* view = show(P::network, K::localMac);
    ASSERT_FALSE(view->filterField()->isHidden());
    EXPECT_EQ(view->filterField()->placeholderText(), u"Filter results"_s);
    EXPECT_EQ(tileGroups(view).size(), 1);
    EXPECT_EQ(cardTitles(view).size(), 6);

    QTest::keyClicks(view->filterField(), u"  "_s);
    EXPECT_EQ(tileGroups(view).size(), 1); // blanks are no filter
    EXPECT_EQ(cardTitles(view).size(), 6);

    // Without clearing, the two blanks would stay in front of the typed text and search() would
    // not be exactly rout.
    view->filterField()->clear();
    QTest::keyClicks(view->filterField(), u"rout"_s);
    EXPECT_EQ(view->search(), u"rout"_s);
    // Network tiles summarise the whole page, so they disappear as soon as a real filter is set.
    EXPECT_TRUE(tileGroups(view).isEmpty());
    EXPECT_TRUE(cardTitles(view).contains(u"Routes"_s));
    EXPECT_FALSE(cardTitles(view).contains(u"System Proxy Configuration"_s));
    EXPECT_FALSE(view->noMatchLabel());

    // Typing continues in the same field, so the filter is now routzzz.
    QTest::keyClicks(view->filterField(), u"zzz"_s);
    EXPECT_TRUE(cardTitles(view).isEmpty());
    ASSERT_TRUE(view->noMatchLabel());
    EXPECT_EQ(view->noMatchLabel()->text(), u"No results match the filter."_s);

    // A new reading of the same page keeps the filter; a new target clears it.
    state().readings.insert(P::network, test::macReading(P::network, start.addSecs(5)));
    publish();
    EXPECT_EQ(view->search(), u"routzzz"_s);
    // A changed revision stands for a new target even though the readings stay as they are, so all
    // six cards return once the filter is cleared.
    state().targetRevision = QUuid::createUuid();
    publish();
    EXPECT_EQ(view->search(), QString());
    EXPECT_EQ(view->filterField()->text(), QString());
    EXPECT_EQ(cardTitles(view).size(), 6);
}

TEST_F(DiagnosticDetailTest, PageThatCannotBeCollected)
{
    state().target = test::remoteTarget();
    DiagnosticDetail* view = show(P::logs, K::windows);
    EXPECT_FALSE(view->actionButton()->isEnabled());
    // The subtitle gives the model's reason in place of the usual text.
    EXPECT_EQ(view->subtitleLabel()->text(), model.collectionRequirement());
    // A disabled button ignores the click, so no run may be recorded.
    QTest::mouseClick(view->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(runs.isEmpty());

    // Replaces the first view, which must not be used from here on. The dashboard keeps its own
    // subtitle and offers the managed devices button as the way forward.
    DiagnosticDetail* dashboard = show(P::dashboard, K::windows);
    EXPECT_EQ(dashboard->subtitleLabel()->text(), u"Diagnostic overview"_s);
    EXPECT_FALSE(dashboard->actionButton()->isEnabled());
    ASSERT_FALSE(dashboard->managedButton()->isHidden());
    EXPECT_EQ(dashboard->managedButton()->text(), u"Managed Devices"_s);
    QTest::mouseClick(dashboard->managedButton(), Qt::LeftButton);
    EXPECT_EQ(managedOpened, 1);
}

TEST_F(DiagnosticDetailTest, RunButtonsPassTheirPages)
{
    DiagnosticDetail* view = show(P::software, K::localMac);
    QTest::mouseClick(view->actionButton(), Qt::LeftButton);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0], QSet<P>{P::software});

    // The dashboard asks for all twelve pages in one request: the eleven listed in its overview
    // and itself.
    DiagnosticDetail* dashboard = show(P::dashboard, K::localMac);
    EXPECT_EQ(dashboard->actionButton()->text(), u"Run All Diagnostics"_s);
    EXPECT_TRUE(dashboard->managedButton()->isHidden()); // collectable, no managed device
    // The dashboard has no filter field at all, while a pending page has one that is hidden.
    EXPECT_FALSE(dashboard->filterField());
    QTest::mouseClick(dashboard->actionButton(), Qt::LeftButton);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].size(), 12);

    state().managedDevice = test::managedDevice(u"darwin"_s);
    publish();
    EXPECT_FALSE(dashboard->managedButton()->isHidden());
    EXPECT_EQ(dashboard->managedButton()->text(), u"Open Managed Device"_s);
    // A scan of one page also blocks the dashboard's button, because its run would include that
    // page.
    state().active = P::storage;
    publish();
    EXPECT_FALSE(dashboard->actionButton()->isEnabled());
}

TEST_F(DiagnosticDetailTest, DashboardOverviewAndItsTiles)
{
    // The mix is deliberate: three pages with readings, one that failed and the rest pending, so
    // the screenshot shows the different states together.
    state().readings.insert(P::dashboard, test::macReading(P::dashboard, start));
    state().readings.insert(P::storage, test::macReading(P::storage, start));
    state().readings.insert(P::network, test::macReading(P::network, start));
    state().failures.insert(P::logs, u"The log tool timed out."_s);
    state().detections.insert(DetectionMethod::management, DetectionResult(DetectionState::pass, u"Signed in, 1 device"_s));
    DiagnosticDetail* view = show(P::dashboard, K::localMac);
    DashboardOverview* overview = view->overview();
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->overviewBox()->title(), u"Device Health Overview"_s);
    EXPECT_EQ(overview->overviewGrid()->table().rows.size(), 11);
    ASSERT_EQ(overview->tileButtons().size(), 19);
    // Tile buttons show their titles in capitals, while the summary keeps them in normal case.
    EXPECT_EQ(overview->tileButtons()[0]->titleLabel()->text(), u"DEVICE"_s);
    EXPECT_EQ(overview->tileButtons()[3]->valueLabel()->text(), u"Signed in, 1 device"_s);
    // The dashboard's own blocks follow the overview.
    EXPECT_TRUE(cardTitles(view).contains(u"This Mac"_s));

    // A click reports the page the tile belongs to, not the tile itself.
    QTest::mouseClick(overview->tileButtons()[5], Qt::LeftButton); // System drive
    EXPECT_EQ(opened, QList<P>{P::storage});

    // A reading without blocks has nothing to count, so the tile points to the scan results. The
    // overview pointer from before publish() is used again below, so a refresh must update the
    // overview and its buttons and not replace the overview.
    state().readings.insert(P::logs, LocalReading{P::logs, start, {}});
    publish();
    EXPECT_EQ(overview->tiles()[14].value, u"See scan results"_s);
    EXPECT_EQ(overview->tileButtons()[14]->valueLabel()->text(), u"See scan results"_s);
    screenshot(view, u"dashboard"_s);
}

TEST_F(DiagnosticDetailTest, DashboardProfileNarrowsTheOverview)
{
    DiagnosticDetail* view = show(P::dashboard, K::windows, QList<P>{P::storage, P::network});
    EXPECT_EQ(view->overview()->tileButtons().size(), 5);
    EXPECT_EQ(view->overview()->overviewGrid()->table().rows.size(), 2);
    // Index 1 is Connectivity here. It is pending and not Untested, because the dashboard has no
    // reading.
    EXPECT_EQ(view->overview()->tileButtons()[1]->valueLabel()->text(), u"Pending scan"_s);
    screenshot(view, u"dashboard-pending-profile"_s);
}

TEST_F(DiagnosticDetailTest, WindowsUserPageGroupsServicesAndPairs)
{
    state().target = test::remoteTarget();
    state().readings.insert(P::certificates,
                            test::windowsReading(P::certificates, test::windowsMembers(P::certificates, 8), start));
    DiagnosticDetail* view = show(P::certificates, K::windows);
    ASSERT_TRUE(view->servicePicker());
    EXPECT_EQ(view->serviceState(), u"Running"_s);
    // The service group is found through the picker's parent, since its grid is not one of the
    // diagnostic cards.
    auto* services = view->servicePicker()->parentWidget();
    // Captures services by reference, so that the assignment further down redirects it to the
    // group shown then.
    auto rowsShown = [&] { return services->findChild<DiagnosticResultGrid*>()->table().rows.size(); };
    EXPECT_EQ(rowsShown(), 4);
    view->servicePicker()->setCurrentText(u"Stopped"_s);
    EXPECT_EQ(view->serviceState(), u"Stopped"_s);
    // Looked up again because a new selection may rebuild the group, which would leave the old
    // pointer dangling.
    services = view->servicePicker()->parentWidget();
    EXPECT_EQ(rowsShown(), 2);
    EXPECT_FALSE(cardTitles(view).contains(u"Current Services"_s));
    // The order counts here: each pair must be adjacent, machine before user, for the positions
    // below to make sense.
    EXPECT_EQ(cardTitles(view), (QStringList{u"Machine Certificates"_s, u"Logged-on User Certificates"_s,
                                             u"Machine / PC Environment"_s, u"Logged-on User Environment"_s}));
    // Paired cards sit side by side in a page this wide.
    test::ViewTestHost::settle();
    const QList<DiagnosticCard*> cards = view->findChildren<DiagnosticCard*>();
    // mapTo() puts both cards in the view's coordinates, so the comparison holds even if they have
    // different parents. Equal y and growing x mean one row, left to right.
    EXPECT_EQ(cards[0]->mapTo(view, QPoint()).y(), cards[1]->mapTo(view, QPoint()).y());
    EXPECT_LT(cards[0]->mapTo(view, QPoint()).x(), cards[1]->mapTo(view, QPoint()).x());
    screenshot(view, u"arrangement-user-certificate-pairs"_s);

    // A new target puts the picker back to Running, both in the view's own state and in the combo
    // box.
    state().targetRevision = QUuid::createUuid();
    publish();
    EXPECT_EQ(view->serviceState(), u"Running"_s);
    EXPECT_EQ(view->servicePicker()->currentText(), u"Running"_s);
}

// Each case names a page, a layout and the number of tile groups expected. Counting the groups and
// cards catches a wrong arrangement without comparing images.
TEST_F(DiagnosticDetailTest, ScreenshotsOfEachArrangement)
{
    struct Case {
        P page;
        K layout;
        const char* name;
        int tileGroups;
    };
    const Case cases[] = {
        {P::network, K::localMac, "arrangement-network", 1},
        {P::storage, K::localMac, "arrangement-storage", 1},
        {P::identity, K::windows, "arrangement-identity-pairs", 0},
        {P::performance, K::windows, "arrangement-performance-pairs", 0},
        {P::software, K::windows, "arrangement-software-inventory", 1},
        {P::logs, K::windows, "arrangement-default", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the reading of the previous case, so each page is shown with its own reading
        // only.
        state().readings.clear();
        // The recording has to come from the same platform as the layout, because block titles
        // differ between the two.
        if (c.layout == K::windows)
            state().readings.insert(c.page, test::windowsReading(c.page, test::windowsMembers(c.page), start));
        else
            state().readings.insert(c.page, test::macReading(c.page, start));
        DiagnosticDetail* view = show(c.page, c.layout);
        EXPECT_EQ(tileGroups(view).size(), c.tileGroups);
        EXPECT_FALSE(cardTitles(view).isEmpty());
        screenshot(view, QString::fromUtf8(c.name));
    }
    // With no readings left, the last picture shows a pending page.
    state().readings.clear();
    screenshot(show(P::profiles, K::windows), u"arrangement-pending-profiles"_s);
}

TEST_F(DiagnosticDetailTest, AnotherPageStartsAnew)
{
    // Both pages have readings, so what changes on the switch comes from the page and not from
    // missing results.
    state().target = test::remoteTarget();
    state().readings.insert(P::certificates,
                            test::windowsReading(P::certificates, test::windowsMembers(P::certificates), start));
    state().readings.insert(P::logs, test::windowsReading(P::logs, test::windowsMembers(P::logs), start));
    DiagnosticDetail* view = show(P::certificates, K::windows);
    view->servicePicker()->setCurrentText(u"All"_s);
    QTest::keyClicks(view->filterField(), u"svc"_s);
    // Typing a filter must not reset the chosen service state. Both are now away from their
    // defaults, which makes the checks after the switch meaningful.
    EXPECT_EQ(view->serviceState(), u"All"_s);
    // Switches the page inside the same view, unlike show(), which builds a new one. The filter
    // and the service state must not carry over.
    view->setPage(P::logs);
    EXPECT_EQ(view->search(), QString());
    EXPECT_EQ(view->serviceState(), u"Running"_s);
    EXPECT_EQ(view->titleLabel()->text(), u"Event Logs"_s);
    EXPECT_EQ(view->filterField()->text(), QString());
    EXPECT_EQ(cardTitles(view), QStringList{u"Event Log Summary"_s});
    // The dashboard has a different structure, so the overview has to be created in a view that
    // started on an ordinary page.
    view->setPage(P::dashboard);
    ASSERT_TRUE(view->overview());
    EXPECT_EQ(view->actionButton()->text(), u"Run All Diagnostics"_s);
}
