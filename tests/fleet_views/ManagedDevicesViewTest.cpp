/*
 * Drives the managed devices page inside a real window, against a scripted sign-in fake and a
 * console model, and checks what an operator would see. A test may first change the fake's script,
 * then open() builds and shows the page, and signing in fills the model that the page reflects.
 * Between an action and its checks the event loop is run, with settle() for pending work or
 * pumpUntil() for a condition that background work brings about. Names handed over by the page
 * collect in a list, which tells a user's selection from one made by the page itself.
 */
#include "fleet/views/ManagedDevicesView.h"

#include "ViewTestHost.h"
#include "console/ConsoleTestHost.h"
#include "fleet_model/FleetTestDevices.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "fleet/views/AgentDeployment.h"
#include "fleet/views/DevicePanelView.h"
#include "service/OVError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include "platform/Task.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::ConsoleTestHost;
using test::FakeOperatorSignIn;
using test::pumpUntil;


// The search covers all descendants, not just direct children, and gives null when no widget has
// both this type and this object name.
template <class T>
T* child(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// Needs the exact caption, including the "…" character where there is one. Hidden buttons are
// found too, so finding one says nothing about visibility; no match gives null.
QPushButton* button(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Null counts as not shown, so a negative check passes both for a hidden widget and for one the
// page has not created. isVisible() also needs visible ancestors, which is why open() shows the
// window before anything is checked.
bool shown(QWidget* widget)
{
    return widget && widget->isVisible();
}

class ManagedDevicesPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QApplication takes ownership of the style and deletes the one it replaces, so a new
        // object per test does not pile up.
        QApplication::setStyle(new WorkspaceCardStyle);
        host.fake.update([](FakeOperatorSignIn::Script& s) { s.devices = test::fleetFixtureDevices(); });
    }
    void TearDown() override
    {
        // The window goes first, while the model and clock handed to the page still exist; gtest
        // destroys the fixture's members after TearDown.
        window.reset();
        // No worker may outlive the clock and the fake it uses.
        cancelAllTasksAndWait();
    }
    // Without an argument no device is preferred. The callback writes to the fixture's list, so a
    // test can count hand-overs as well as read their names.
    ManagedDevicesView* open(std::optional<Identifier> preferred = std::nullopt)
    {
        view = new ManagedDevicesView(*host.model, preferred, false,
                                      [this](const FleetDevice& d) { chosen.append(d.name); }, nullptr, host.clock);
        // A page fills the window's page area; the host gives views their natural height.
        view->setMinimumHeight(688);
        window = std::make_unique<test::ViewTestHost>(view, QSize(1180, 720));
        window->window()->show();
        test::ViewTestHost::settle();
        return view;
    }
    // For tests that keep the five-device fixture. Waiting for the end of the refresh as well as
    // the count keeps later checks from running in the middle of an update.
    void signIn()
    {
        host.completeSignIn();
        ASSERT_TRUE(pumpUntil([&] { return host.model->devices().size() == 5 && !host.model->refreshing(); }));
        test::ViewTestHost::settle();
    }

    ConsoleTestHost host;
    QStringList chosen;
    ManagedDevicesView* view = nullptr;
    std::unique_ptr<test::ViewTestHost> window;
};

TEST_F(ManagedDevicesPage, SignedOutShowsThePromptAndTheCodeWhileSigningIn)
{
    open();
    EXPECT_TRUE(shown(button(view, "Sign In with Tessary")));
    EXPECT_FALSE(shown(button(view, "Cancel Sign-In")));
    EXPECT_FALSE(shown(child<QLabel>(view, "authCode")));
    EXPECT_FALSE(shown(child<QWidget>(view, "errorBar")));
    EXPECT_TRUE(window->saveScreenshots("managed-devices-signed-out"));

    // Stops halfway through the sign-in, while the code is on display; completeSignIn() would go
    // past this state.
    host.signInUntilWaiting();
    test::ViewTestHost::settle();
    ASSERT_TRUE(host.model->authCode());
    EXPECT_TRUE(shown(child<QLabel>(view, "authCode")));
    // A default-constructed script supplies the expected code, which works because this test
    // leaves the fake's script code unchanged.
    EXPECT_EQ(child<QLabel>(view, "authCode")->text(), FakeOperatorSignIn::Script().userCode);
    EXPECT_TRUE(shown(button(view, "Cancel Sign-In")));
    EXPECT_FALSE(shown(button(view, "Sign In with Tessary")));
    EXPECT_TRUE(window->saveScreenshots("managed-devices-signing-in"));
    button(view, "Cancel Sign-In")->click();
    test::ViewTestHost::settle();
    EXPECT_FALSE(host.model->signingIn());
    EXPECT_TRUE(shown(button(view, "Sign In with Tessary")));
}

TEST_F(ManagedDevicesPage, SignedInListsFiltersAndSelects)
{
    open();
    signIn();
    EXPECT_EQ(child<QLabel>(view, "headline")->text(), "5 devices · 3 online · 2 need attention");
    auto* table = view->findChild<QTableView*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model()->rowCount(), 5);
    EXPECT_EQ(table->model()->columnCount(), 12);
    // Model indexes start at zero: 9 is the tenth heading, and 11 below is the last of the 12
    // columns.
    EXPECT_EQ(table->model()->headerData(9, Qt::Horizontal).toString(), "Pending Action");
    EXPECT_EQ(table->model()->index(2, 11).data().toString(), "—");
    EXPECT_FALSE(shown(child<QLabel>(view, "tableOverlay")));
    EXPECT_TRUE(shown(child<QWidget>(view, "emptyDetail")));
    auto* batch = button(view, "Batch Agent Update…");
    ASSERT_TRUE(shown(batch));
    EXPECT_TRUE(batch->isEnabled());

    // The client picker: all clients, then the names in code-point order.
    auto* client = view->findChildren<QComboBox*>().at(2);
    QStringList clients;
    for (int i = 0; i < client->count(); ++i)
        clients.append(client->itemText(i));
    // Code-point order puts capitals before small letters, so "harbour dental" comes after "Zeta
    // Logistics". The two spellings of that name stay separate entries, and "Unassigned" is sorted
    // in among the names instead of being pinned to an end.
    EXPECT_EQ(clients, QStringList({"All clients", "Harbour Dental", "Northwind Freight", "Unassigned",
                                    "Zeta Logistics", "harbour dental"}));

    // Selecting a row hands the device over once and shows its panel.
    table->selectRow(0);
    test::ViewTestHost::settle();
    EXPECT_EQ(chosen, QStringList{"ACCOUNTS-02"});
    auto* panel = view->findChild<DevicePanelView*>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(child<QLabel>(panel, "deviceTitle")->text(), "ACCOUNTS-02");
    EXPECT_TRUE(button(panel, "Request Agent Update…")->isEnabled());
    EXPECT_TRUE(window->saveScreenshots("managed-devices-signed-in"));

    // The panel's button opens the update sheet; closing it clears the item.
    button(panel, "Request Agent Update…")->click();
    // The target is set by the time click() returns, but the sheet may need the event loop to
    // appear, hence an immediate check here and a wait on the next line.
    ASSERT_TRUE(view->state().updateTarget());
    ASSERT_TRUE(pumpUntil([&] { return view->openSheet() && view->openSheet()->isVisible(); }));
    view->openSheet()->reject();
    ASSERT_TRUE(pumpUntil([&] { return !view->state().updateTarget(); }));

    // A search that matches nothing: the overlay, the empty pane, the selection kept.
    QTest::keyClicks(view->findChild<QLineEdit*>(), "zzz");
    test::ViewTestHost::settle();
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_TRUE(shown(child<QLabel>(view, "tableOverlay")));
    EXPECT_EQ(child<QLabel>(view, "tableOverlay")->text(), "No devices match the filters");
    EXPECT_TRUE(shown(child<QWidget>(view, "emptyDetail")));
    EXPECT_FALSE(batch->isEnabled());
    EXPECT_TRUE(view->state().selection());
    view->findChild<QLineEdit*>()->clear();
    // QLineEdit::clear() emits textChanged but not textEdited, so the state is also emptied
    // directly and the result does not depend on which signal the page follows.
    view->state().setSearch(QString());
    test::ViewTestHost::settle();
    // The row is selected again when the filter lets it back in, yet the hand-over count stays at
    // 1: restoring a selection must not look like a new choice.
    EXPECT_TRUE(table->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(chosen.size(), 1);

    // The error bar shows the console's error; Sign Out resets the page.
    host.model->report(OVError::invalid(QStringLiteral("The device list could not be read.")));
    test::ViewTestHost::settle();
    EXPECT_TRUE(shown(child<QWidget>(view, "errorBar")));
    EXPECT_TRUE(window->saveScreenshots("managed-devices-error"));
    button(view, "Sign Out")->click();
    test::ViewTestHost::settle();
    EXPECT_TRUE(shown(button(view, "Sign In with Tessary")));
    EXPECT_FALSE(view->state().selection());
}

TEST_F(ManagedDevicesPage, EmptyListAndAnOperatorWithoutManage)
{
    host.fake.update([](FakeOperatorSignIn::Script& s) {
        s.devices = {};
        s.account[QStringLiteral("permissions")] = QJsonArray{QStringLiteral("support")};
    });
    open();
    host.completeSignIn();
    // signIn() would wait here for five devices that do not come, so the wait is for the account
    // instead.
    ASSERT_TRUE(pumpUntil([&] { return host.model->account() && !host.model->refreshing(); }));
    test::ViewTestHost::settle();
    EXPECT_EQ(child<QLabel>(view, "headline")->text(), "0 devices · 0 online · 0 need attention");
    EXPECT_EQ(child<QLabel>(view, "tableOverlay")->text(), "No managed devices");
    EXPECT_TRUE(shown(child<QLabel>(view, "tableOverlay")));
    // Without the manage permission the button is hidden, whereas a filter that matches nothing
    // leaves it in place but disabled.
    EXPECT_FALSE(shown(button(view, "Batch Agent Update…")));
    EXPECT_TRUE(window->saveScreenshots("managed-devices-empty"));

    // The deployment tab is told the operator may not manage.
    EXPECT_FALSE(view->findChild<AgentDeployment*>());
    // The deployment view is built on the first visit to its tab: the lookup above finds none, the
    // one below does.
    view->state().setTab(FleetTab::deployment);
    test::ViewTestHost::settle();
    auto* deployment = view->findChild<AgentDeployment*>();
    ASSERT_TRUE(deployment);
    EXPECT_TRUE(deployment->isVisible());
    EXPECT_FALSE(deployment->deployment().canManage());
    // A sign-out drops it and shows the devices tab again.
    host.model->signOut();
    test::ViewTestHost::settle();
    // The lookup ignores visibility, so a null result means the view has left the page and is not
    // just hidden.
    EXPECT_FALSE(view->findChild<AgentDeployment*>());
    EXPECT_EQ(view->state().tab(), FleetTab::devices);
}

TEST_F(ManagedDevicesPage, PreferredDeviceIsSelectedWithoutAHandOver)
{
    // The preferred id is given before the device list has loaded, so the page has to keep it
    // until signIn() brings the matching device.
    open(*Identifier::parse(QStringLiteral("44444444-4444-4444-8444-444444444444")));
    signIn();
    auto* panel = view->findChild<DevicePanelView*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(child<QLabel>(panel, "deviceTitle")->text(), "Reception-Mac");
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(window->saveScreenshots("managed-devices-pending-update"));
}

} // namespace
} // namespace ov
