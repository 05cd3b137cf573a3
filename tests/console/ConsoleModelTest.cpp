#include "ConsoleTestHost.h"

#include "service/OVError.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

namespace {

const QString token = FakeOperatorSignIn::Script().token;

int requestsTo(const FakeManagementService& service, QStringView path)
{
    int count = 0;
    for (const FakeRequest& r : service.requests())
        count += r.path == path;
    return count;
}

// A support window that records what the model asks of it; closing it runs
// its close handler as a real window does.
struct RecordingWindow final : SupportWindow {
    RecordingWindow(std::function<void()> onClose, int* fronts, int* closes)
        : onClose(std::move(onClose)), fronts(fronts), closes(closes)
    {
    }
    void bringToFront() override { ++*fronts; }
    void close() override
    {
        ++*closes;
        onClose();
    }
    std::function<void()> onClose;
    int* fronts;
    int* closes;
};

Identifier deviceID(int n)
{
    return *Identifier::parse(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

} // namespace

TEST(ConsoleModelTest, StartsSignedOut)
{
    ConsoleTestHost host;
    const ConsoleModel& model = *host.model;
    EXPECT_FALSE(model.account());
    EXPECT_TRUE(model.devices().isEmpty());
    EXPECT_FALSE(model.authCode());
    EXPECT_FALSE(model.signingIn());
    EXPECT_FALSE(model.refreshing());
    EXPECT_FALSE(model.error());
    try {
        host.model->connection();
        ADD_FAILURE();
    } catch (const OVError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Sign in with Tessary first."));
    }
    EXPECT_FALSE(model.error());
}

TEST(ConsoleModelTest, TheSignInWindowCountsThroughASleep)
{
    EXPECT_EQ(ConsoleModel::Environment().clock, &Clock::continuous());
}

TEST(ConsoleModelTest, RefreshRefusesWhileRunningOrSignedOut)
{
    ConsoleTestHost host;
    ConsoleModel& model = *host.model;
    bool finished = false;
    model.refresh([&] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(model.refreshing());
    EXPECT_EQ(requestsTo(host.service, u"/v1/devices"), 0);

    host.completeSignIn();
    ASSERT_TRUE(model.account());
    host.fake.update([](FakeOperatorSignIn::Script& s) { s.holdRoute = QStringLiteral("/v1/devices"); });
    model.report(OVError::invalid(QStringLiteral("Earlier failure.")));
    model.refresh();
    EXPECT_TRUE(model.refreshing());
    ASSERT_TRUE(pumpUntil([&] { return host.fake.holding(); }));
    bool second = false;
    model.refresh([&] { second = true; });
    EXPECT_TRUE(second);
    // While it runs, the list and the error stay.
    EXPECT_EQ(model.error(), QStringLiteral("Earlier failure."));
    host.fake.update([](FakeOperatorSignIn::Script& s) { s.holdRoute.clear(); });
    host.fake.releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return !model.refreshing(); }));
    EXPECT_EQ(requestsTo(host.service, u"/v1/devices"), 2); // the sign-in's and this one
    EXPECT_EQ(model.error(), QStringLiteral("Too late. (HTTP 500)"));
}

TEST(ConsoleModelTest, LateRefreshOfAnEndedSessionDoesNothing)
{
    for (const bool fails : {false, true}) {
        ConsoleTestHost host;
        ConsoleModel& model = *host.model;
        host.completeSignIn();
        host.fake.update([&](FakeOperatorSignIn::Script& s) {
            s.devices = QJsonArray{QJsonObject{{"id", deviceID(1).raw()}, {"name", "PC"}, {"platform", "win32"},
                                               {"clientName", "C"}, {"online", true}, {"revoked", false},
                                               {"agentVersion", "1"}}};
            if (fails)
                s.holdRoute = QStringLiteral("/v1/devices");
        });
        bool finished = false;
        model.refresh([&] { finished = true; });
        if (fails) {
            ASSERT_TRUE(pumpUntil([&] { return host.fake.holding(); }));
        }
        // The session ends before the reply (a list, or a failure) is back.
        model.signOut();
        host.fake.releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return finished; }));
        EXPECT_TRUE(model.devices().isEmpty());
        EXPECT_FALSE(model.refreshing());
        EXPECT_FALSE(model.error());
    }
}

TEST(ConsoleModelTest, Unauthorised401SignsOutAndClosesWindows)
{
    ConsoleTestHost host;
    ConsoleModel& model = *host.model;
    host.completeSignIn();
    int fronts = 0, closes = 0;
    for (int n = 1; n <= 3; ++n)
        model.presentSupportWindow(deviceID(n), [&](std::function<void()> onClose) {
            return std::make_unique<RecordingWindow>(std::move(onClose), &fronts, &closes);
        });
    EXPECT_EQ(model.supportWindowCount(), 3);
    host.fake.update([](FakeOperatorSignIn::Script& s) { s.token = QStringLiteral("otk_rotated"); });
    bool finished = false;
    model.refresh([&] { finished = true; });
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    EXPECT_FALSE(model.account());
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(model.supportWindowCount(), 0);
    EXPECT_EQ(model.error(), QStringLiteral("Sign in again. (HTTP 401)"));
    EXPECT_THROW(model.connection(), OVError);
}

TEST(ConsoleModelTest, ReportOtherThan401OnlyShows)
{
    ConsoleTestHost host;
    ConsoleModel& model = *host.model;
    host.completeSignIn();
    model.report(OVError::http(403, QStringLiteral("Forbidden.")));
    EXPECT_EQ(model.error(), QStringLiteral("Forbidden. (HTTP 403)"));
    EXPECT_TRUE(model.account());
    model.report(std::make_exception_ptr(Cancelled()));
    EXPECT_EQ(model.error(), QStringLiteral("Forbidden. (HTTP 403)"));
    model.report(std::make_exception_ptr(OVError::http(401, QStringLiteral("Expired."))));
    EXPECT_FALSE(model.account());
    EXPECT_EQ(model.error(), QStringLiteral("Expired. (HTTP 401)"));
}

TEST(ConsoleModelTest, SignOutTellsTheServiceOnlyWithAToken)
{
    ConsoleTestHost host;
    ConsoleModel& model = *host.model;
    model.report(OVError::invalid(QStringLiteral("Old.")));
    model.signOut();
    EXPECT_FALSE(model.error());

    host.completeSignIn();
    model.report(OVError::invalid(QStringLiteral("Old.")));
    model.signOut();
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.account());
    EXPECT_THROW(model.connection(), OVError);
    // This session's logout, then the one that marks the end.
    EXPECT_EQ(host.revokedSoFar(), QStringList{token});
}

TEST(ConsoleModelTest, OneSupportWindowPerDevice)
{
    ConsoleTestHost host;
    ConsoleModel& model = *host.model;
    int fronts = 0, closes = 0, built = 0;
    RecordingWindow* last = nullptr;
    const auto make = [&](std::function<void()> onClose) {
        ++built;
        auto window = std::make_unique<RecordingWindow>(std::move(onClose), &fronts, &closes);
        last = window.get();
        return window;
    };
    model.presentSupportWindow(deviceID(1), make);
    model.presentSupportWindow(deviceID(1), make);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(fronts, 2);
    EXPECT_EQ(model.supportWindowCount(), 1);

    last->close();
    EXPECT_EQ(model.supportWindowCount(), 0);
    model.presentSupportWindow(deviceID(1), make);
    EXPECT_EQ(built, 2);

    // A handler of a window that is no longer in the table removes nothing.
    std::function<void()> stale;
    model.presentSupportWindow(deviceID(2), [&](std::function<void()> onClose) {
        stale = onClose;
        return std::make_unique<RecordingWindow>(std::move(onClose), &fronts, &closes);
    });
    model.closeSupportWindows();
    EXPECT_EQ(model.supportWindowCount(), 0);
    model.presentSupportWindow(deviceID(2), make);
    stale();
    EXPECT_EQ(model.supportWindowCount(), 1);

    // A handler that outlives the model does nothing.
    host.model.reset();
    stale();
    SUCCEED();
}
