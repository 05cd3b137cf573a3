/*
 * Checks when a DirectWinRM can be created, how its copies share a connection and when a request
 * under way is cancelled. Each test sets up a TestBundle, because construction looks for the
 * diagnostic program there. The two connection tests then send HTTPS requests to a local fake
 * server and judge the outcome from the connections it recorded or from how the waiting call ends.
 */
#include "TestBundle.h"
#include "WinRMHTTPSTestSupport.h"
#include "collect/windows/DirectWinRM.h"
#include "fakes/FakeWinRMSignIn.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>

namespace ov {
namespace {

using namespace test;

const QString collectorsMissing = QStringLiteral("The bundled Windows diagnostic collectors are missing.");

// Counts the requests that reached the server.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void signal()
    {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    // Returns at once if n requests have already arrived, since it tests the running total. The
    // count never goes back, so the second request of a test is awaited with 2.
    void waitFor(int n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return count >= n; });
    }
};

TEST(DirectWinRMTest, NeedsTheDiagnosticProgramInTheBundle)
{
    const WinRMTarget target(QStringLiteral("pc01"), 5986);
    struct Case {
        const char* name;
        QStringList files;
    };
    // Other programs in the folder do not make up for a missing DirectDiagnostics.ps1, so both
    // cases must end in the same error.
    const Case cases[] = {
        {"no Windows folder", {}},
        {"every program but the diagnostic one",
         {QStringLiteral("DirectRemediation.ps1"), QStringLiteral("DirectScheduledTasks.ps1"),
          QStringLiteral("Core.psm1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestBundle bundle(c.files);
        try {
            DirectWinRM winrm(target, WinRMAuthentication::integrated());
            ADD_FAILURE() << "created";
        } catch (const OVError& error) {
            EXPECT_EQ(error.description(), collectorsMissing);
        }
    }

    const TestBundle bundle({QStringLiteral("DirectDiagnostics.ps1")});
    const DirectWinRM winrm(target, WinRMAuthentication::integrated());
    EXPECT_EQ(winrm.target(), target);
    EXPECT_EQ(winrm.resources(), bundle.path() + QStringLiteral("/Contents/Resources/Windows"));
}

TEST(DirectWinRMTest, CopiesShareAConnectionAndEachInitMakesItsOwn)
{
    const TestBundle bundle({QStringLiteral("DirectDiagnostics.ps1")});
    const NtlmUsers users;
    FakeHttpsServer server;
    FakeWinRMSignIn signIn(server, {.offered = {"Negotiate"}});
    const WinRMTarget target(QStringLiteral("127.0.0.1"), server.port());
    const HttpsRequest request = wsmanPost(target.endpoint());

    const DirectWinRM first(target, alice(), trustingTestCa());
    const DirectWinRM copy = first;
    const DirectWinRM second(target, alice(), trustingTestCa());
    EXPECT_EQ(first.transmit()(request, {}).status, 200);
    EXPECT_EQ(copy.transmit()(request, {}).status, 200);
    EXPECT_EQ(second.transmit()(request, {}).status, 200);

    // The copy's request rides on the signed-in connection of the first; the
    // second value signs in afresh on a connection of its own.
    const QList<FakeRequest> requests = server.requests();
    // The first value signs in over three requests (0 to 2), the copy needs one (3) and the second
    // value takes three more (4 to 6), which makes 7. A shorter list must stop the test here,
    // before the indexing below.
    ASSERT_EQ(requests.size(), 7);
    EXPECT_EQ(requests[3].connection, requests[0].connection);
    EXPECT_FALSE(requests[3].headers.contains("Authorization"));
    EXPECT_NE(requests[4].connection, requests[0].connection);
    EXPECT_EQ(signIn.signedIn().size(), 2);
}

TEST(DirectWinRMTest, OnlyTheLastCopysReleaseCancelsWhatIsOutstanding)
{
    const TestBundle bundle({QStringLiteral("DirectDiagnostics.ps1")});
    FakeHttpsServer server;
    Arrivals arrivals;
    std::atomic<bool> release = false;
    server.on("POST", "/wsman", [&](const FakeRequest&, FakeReply& reply) {
        arrivals.signal();
        // Answers once released by the test, or waits for the hang-up.
        while (!release.load() && reply.pause(std::chrono::milliseconds(20))) {
        }
        if (reply.clientConnected())
            reply.send(200, "<s:Envelope/>");
    });
    const WinRMTarget target(QStringLiteral("127.0.0.1"), server.port());
    const HttpsRequest request = wsmanPost(target.endpoint());

    // A copy still held elsewhere keeps the request running.
    {
        std::optional<DirectWinRM> winrm(std::in_place, target, alice(), trustingTestCa());
        const DirectWinRM held = *winrm;
        auto outstanding = std::async(std::launch::async, [&] { return held.transmit()(request, {}); });
        // The request must have reached the server before the original goes, and the original must
        // go before the release; otherwise the answer could come without the copy having kept
        // anything alive.
        arrivals.waitFor(1);
        winrm.reset();
        release = true;
        EXPECT_EQ(outstanding.get().status, 200);
    }

    // The last copy going ends the request with Cancelled. The call runs on
    // the value's own transmit while the value itself is released.
    release = false;
    std::optional<DirectWinRM> winrm(std::in_place, target, alice(), trustingTestCa());
    // The task gets only a pointer. Capturing a copy of the DirectWinRM would keep the connection
    // alive, and reset() would then cancel nothing.
    const WinRMTransmit* transmit = &winrm->transmit();
    auto outstanding = std::async(std::launch::async, [&] { return (*transmit)(request, {}); });
    // The total is 2 because the first request was counted too. Waiting here also makes sure the
    // call has gone through the pointer before reset() destroys the value behind it.
    arrivals.waitFor(2);
    winrm.reset();
    EXPECT_THROW(outstanding.get(), Cancelled);
}

} // namespace
} // namespace ov
