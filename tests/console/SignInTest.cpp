/*
 * Drives the console's browser sign-in against a fake service, a fake browser and a hand-moved
 * clock. A sign-in requests a code, opens the browser, polls until approval, reads the operator,
 * runs an optional check and then loads the devices. Each test scripts the fake first, starts the
 * sign-in, and advances the clock to let a poll go out. Replies arrive through the event loop, so
 * tests pump it until a condition holds before they look at the model. Many of them finish by
 * comparing the revoked tokens with the one the script issued.
 */
#include "ConsoleTestHost.h"

#include "console/OperatorSignIn.h"
#include "service/OVError.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// The token of an unmodified script, compared later with what the model holds and what was
// revoked.
const QString token = FakeOperatorSignIn::Script().token;

// Only the id and name vary, so a test on the device order depends on nothing else.
QJsonObject device(const QString& id, const QString& name)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("platform"), QStringLiteral("win32")},
                       {QStringLiteral("clientName"), QStringLiteral("Harbour Dental")},
                       {QStringLiteral("online"), true},
                       {QStringLiteral("revoked"), false},
                       {QStringLiteral("agentVersion"), QStringLiteral("2.14.0")}};
}

// Leaves the error out on purpose: a failed sign-in ends with a text, a cancelled one without, and
// callers check that themselves.
void expectSignedOut(const ConsoleModel& model)
{
    EXPECT_FALSE(model.account());
    EXPECT_FALSE(model.signingIn());
    EXPECT_FALSE(model.authCode());
    EXPECT_TRUE(model.devices().isEmpty());
}

} // namespace

TEST(SignInTest, ProofKeyAndTiming)
{
    const auto key = OperatorSignIn::ProofKey::generate();
    ASSERT_TRUE(key);
    // 32 bytes in unpadded Base64url take 43 characters (256 bits at 6 per character, rounded up).
    // That is the length of a SHA-256 challenge and also the shortest verifier RFC 7636 allows.
    EXPECT_EQ(key->verifier.size(), 43);
    EXPECT_EQ(key->challenge.size(), 43);
    EXPECT_NE(OperatorSignIn::ProofKey::generate()->verifier, key->verifier);
    // RFC 7636, appendix B.
    EXPECT_EQ(OperatorSignIn::ProofKey::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

    // The service's value is clamped to 1 to 300 seconds, so zero or a negative number still
    // leaves a window and 600 is cut to 300.
    const std::pair<qint64, qint64> windows[] = {{-5, 1}, {0, 1}, {1, 1}, {120, 120}, {300, 300}, {600, 300}};
    for (const auto& [given, used] : windows)
        EXPECT_EQ(OperatorSignIn::waitWindow(given), std::chrono::seconds(used)) << given;
    // Polling is held between 3 and 30 seconds, which keeps a small or negative value from turning
    // into a tight loop.
    const std::pair<qint64, qint64> intervals[] = {{-1, 3}, {1, 3}, {3, 3}, {7, 7}, {30, 30}, {120, 30}};
    for (const auto& [given, used] : intervals)
        EXPECT_EQ(OperatorSignIn::pollInterval(given), std::chrono::seconds(used)) << given;
}

TEST(SignInTest, ExpiryTexts)
{
    const QDateTime utc(QDate(2024, 6, 1), QTime(17, 30), QTimeZone::utc());
    // Offsets are converted, so 15:00 at -02:30 is 17:30 UTC. A text without an offset is refused
    // rather than read as local time, and so are a space in place of the T, a trailing line feed
    // and a day that does not exist.
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2024-06-01T17:30:00Z", utc},
        {"2024-06-01T17:30:00.123Z", utc.addMSecs(123)},
        {"2024-06-01T18:30:00+0100", utc},
        {"2024-06-01T18:30:00+01:00", utc},
        {"2024-06-01T15:00:00-02:30", utc},
        {"2024-06-01T17:30:00", std::nullopt},
        {"2024-06-01 17:30:00Z", std::nullopt},
        {"2024-06-01T17:30:00Z\n", std::nullopt},
        {"2024-02-30T17:30:00Z", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OperatorSignIn::parseExpiry(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(SignInTest, SignsInThroughTheBrowserAndLoadsTheDevices)
{
    ConsoleTestHost host;
    host.fake.update([](FakeOperatorSignIn::Script& s) {
        // Two waiting replies come first, so approval arrives with the third poll.
        s.pendingStatuses = {202, 429};
        // Sent out of order to show the sorting: numbers compare by value and case is ignored,
        // giving 1, 2, 10. The two equal names are then ordered by id.
        s.devices = QJsonArray{device(QStringLiteral("00000000-0000-4000-8000-00000000000a"), QStringLiteral("Node 10")),
                               device(QStringLiteral("00000000-0000-4000-8000-00000000000b"), QStringLiteral("node 2")),
                               device(QStringLiteral("00000000-0000-4000-8000-00000000000c"), QStringLiteral("Twin")),
                               device(QStringLiteral("00000000-0000-4000-8000-00000000000d"), QStringLiteral("Node 1")),
                               device(QStringLiteral("00000000-0000-4000-8000-00000000000e"), QStringLiteral("Twin"))};
    });
    ConsoleModel& model = *host.model;
    bool signingInAtCommit = false;
    qsizetype devicesAtCommit = -1;
    // Records the model's state at the moment the account appears. The checks below expect the
    // sign-in to be still marked as running and the device list to be still empty, so listeners
    // must not count on devices at this signal.
    QObject::connect(&model, &ConsoleModel::accountChanged, [&] {
        signingInAtCommit = model.signingIn();
        devicesAtCommit = model.devices().size();
    });

    host.signInUntilWaiting();
    EXPECT_TRUE(model.signingIn());
    EXPECT_EQ(model.authCode(), QStringLiteral("4F9A0C7E"));
    ASSERT_EQ(host.browser->opened.size(), 1);
    EXPECT_EQ(host.browser->opened.first().toString(),
              QStringLiteral("https://manage.quenby.dev/portal/?orvane=4F9A0C7E"));

    // The first poll goes out one interval after the browser opened; 202 and
    // 429 both mean "wait".
    ASSERT_TRUE(pumpUntil([&] { return host.clock.sleepers() >= 1; }));
    // Four seconds must not be enough and the fifth must be, which pins the interval at 5 seconds.
    host.clock.advance(4s);
    EXPECT_EQ(host.fake.polls(), 0);
    host.clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return host.fake.polls() == 1; }));
    // Each further poll needs its own full interval. Waiting for the count inside the loop keeps
    // two advances from merging into one poll.
    for (int poll = 2; poll <= 3; ++poll) {
        host.passInterval(5s);
        ASSERT_TRUE(pumpUntil([&] { return host.fake.polls() == poll; }));
    }
    ASSERT_TRUE(pumpUntil([&] { return !model.signingIn(); }));

    EXPECT_TRUE(signingInAtCommit);
    EXPECT_EQ(devicesAtCommit, 0);
    ASSERT_TRUE(model.account());
    EXPECT_EQ(model.account()->displayName, QStringLiteral("Sam Ruiz"));
    EXPECT_FALSE(model.authCode());
    EXPECT_FALSE(model.error());
    QStringList names;
    for (const FleetDevice& d : model.devices())
        names.append(d.name + u'/' + d.id.raw().right(1));
    // The suffix is the last digit of the id, which tells the two devices with the same name
    // apart.
    EXPECT_EQ(names, (QStringList{"Node 1/d", "node 2/b", "Node 10/a", "Twin/c", "Twin/e"}));

    const API api = model.connection();
    EXPECT_EQ(api.base, host.service.base());
    EXPECT_EQ(api.token, token);
    EXPECT_TRUE(host.fake.faults().isEmpty()) << host.fake.faults().join(u'\n').toStdString();
    const QList<FakeRequest> requests = host.service.requests();
    QStringList paths;
    for (const FakeRequest& r : requests)
        paths.append(r.path);
    // The full order of requests: one start, three polls, then the operator and last the devices.
    EXPECT_EQ(paths, (QStringList{"/v1/desktop/start", "/v1/desktop/poll", "/v1/desktop/poll", "/v1/desktop/poll",
                                  "/v1/me", "/v1/devices"}));
    // The paths above were copied before this call and contain no revocation. The issued token
    // must be reported here exactly once.
    EXPECT_EQ(host.revokedSoFar(), QStringList{token});
}

TEST(SignInTest, EachFailureHasItsText)
{
    using Script = FakeOperatorSignIn::Script;
    // The address that belongs to the default code. Cases that alter the address or the code start
    // from it.
    const QString portal = FakeOperatorSignIn::portalAddress(QStringLiteral("4F9A0C7E"));
    // The defaults describe a failure after the browser opened but before the token was put to
    // use. Cases that end earlier or later override them.
    struct Case {
        const char* name;
        std::function<void(Script&)> script;
        QString error;
        bool browserOpens = true;
        bool revoked = false;
        bool browserFails = false;
        bool verifyFails = false;
    };
    const QString address = QStringLiteral("Unexpected Tessary sign-in address.");
    const QString endpoint = QStringLiteral("Unexpected Tessary management endpoint.");
    const std::vector<Case> cases = {
        {"code of seven", [](Script& s) { s.userCode = "4F9A0C7"; }, address, false},
        {"lower-case code", [](Script& s) { s.userCode = "4f9a0c7e"; }, address, false},
        {"code and a line feed",
         [&](Script& s) {
             // The address is pinned to the one for the clean code, so the line feed in the code
             // is the only thing wrong.
             s.userCode = "4F9A0C7E\n";
             s.verificationUrl = portal;
         },
         address, false},
        {"another portal", [&](Script& s) { s.verificationUrl = portal + "&next=x"; }, address, false},
        {"browser fails", [](Script&) {}, "Could not open Tessary in your browser.", true, false, true},
        {"code expires first",
         [](Script& s) {
             // A lifetime of 0 is raised to a window of 1 second, which is shorter than the
             // 5-second interval, so the sign-in runs out before it is approved.
             s.expiresIn = 0;
             s.interval = 5;
         },
         "Sign-in expired. Start a new request."},
        {"endpoint with another path", [&](Script& s) { s.endpoint = "https://manage.quenby.dev/other"; }, endpoint},
        {"empty token", [](Script& s) { s.token = ""; }, endpoint},
        {"session already over", [](Script& s) { s.expiresAt = "2020-01-01T00:00:00Z"; },
         "Tessary sign-in expired. Start a new request.", true, true},
        {"verify refuses", [](Script&) {}, "Not for this console.", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleTestHost host;
        host.fake.update(c.script);
        // The service's own base is known only once the host exists, so the placeholder is swapped
        // here for that base with another path. The path is then the sole mismatch.
        host.fake.update([&](Script& s) {
            if (s.endpoint == "https://manage.quenby.dev/other")
                s.endpoint = host.service.base().toString() + "/other";
        });
        host.browser->succeeds = !c.browserFails;
        ConsoleModel::Verify verify;
        if (c.verifyFails)
            verify = [](const API&) { throw OVError::invalid(QStringLiteral("Not for this console.")); };
        host.signInUntilWaiting(verify);
        // Cases with a bad code, a bad address or a failing browser have already ended here. The
        // others need one interval to reach the reply that fails them.
        if (host.model->signingIn()) {
            host.passInterval();
            ASSERT_TRUE(pumpUntil([&] { return !host.model->signingIn(); }));
        }
        EXPECT_EQ(host.model->error(), c.error);
        EXPECT_EQ(host.browser->opened.size(), c.browserOpens ? 1 : 0);
        expectSignedOut(*host.model);
        bool askedForOperator = false;
        for (const FakeRequest& r : host.service.requests())
            askedForOperator |= r.path == u"/v1/me";
        // The operator is requested in exactly the cases that must revoke the token. With a wrong
        // endpoint or an empty token the model stops before using it, and nothing is revoked.
        EXPECT_EQ(askedForOperator, c.revoked);
        EXPECT_EQ(host.revokedSoFar(), c.revoked ? QStringList{token} : QStringList{});
    }
}

// The service's message is shown with the HTTP status added. Only the failure at the operator
// request leaves a token to revoke, because the earlier two happen before one is issued.
TEST(SignInTest, ServiceFailuresShowTheirDescription)
{
    const struct {
        const char* route;
        int status;
        const char* message;
        QString error;
        bool revoked;
    } cases[] = {
        {"/v1/desktop/start", 503, "Service paused.", "Service paused. (HTTP 503)", false},
        {"/v1/desktop/poll", 400, "Code denied.", "Code denied. (HTTP 400)", false},
        {"/v1/me", 500, "Operator unavailable.", "Operator unavailable. (HTTP 500)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        ConsoleTestHost host;
        host.fake.update([&](FakeOperatorSignIn::Script& s) {
            s.failRoute = QString::fromLatin1(c.route);
            s.failStatus = c.status;
            s.failMessage = QString::fromLatin1(c.message);
        });
        host.signInUntilWaiting();
        if (host.model->signingIn()) {
            host.passInterval();
            ASSERT_TRUE(pumpUntil([&] { return !host.model->signingIn(); }));
        }
        EXPECT_EQ(host.model->error(), c.error);
        expectSignedOut(*host.model);
        EXPECT_EQ(host.revokedSoFar(), c.revoked ? QStringList{token} : QStringList{});
    }
}

TEST(SignInTest, AnUndecodableApprovalShowsTheDecoder)
{
    ConsoleTestHost host;
    // Answers the poll with success but without the token field, so the failure comes from
    // decoding and not from the status.
    host.service.on("POST", QStringLiteral("/v1/desktop/poll"), [](const FakeRequest&, FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("https://x.example/")}});
    });
    host.completeSignIn();
    ASSERT_TRUE(host.model->error());
    // The error has to name the missing field; the rest of the wording is left open.
    EXPECT_TRUE(host.model->error()->contains(QStringLiteral("operatorToken"))) << host.model->error()->toStdString();
    expectSignedOut(*host.model);
}

TEST(SignInTest, CancellingAtEachStep)
{
    enum Step { requestingCode, waiting, readingOperator, verifying, loadingDevices };
    for (Step step : {requestingCode, waiting, readingOperator, verifying, loadingDevices}) {
        SCOPED_TRACE(step);
        ConsoleTestHost host;
        // Holding a route's reply freezes the sign-in at that step. Waiting needs no hold because
        // the clock stands still, and verifying is interrupted from inside its own callback.
        const char* held = step == requestingCode  ? "/v1/desktop/start"
                           : step == readingOperator ? "/v1/me"
                           : step == loadingDevices  ? "/v1/devices"
                                                     : "";
        host.fake.update([&](FakeOperatorSignIn::Script& s) { s.holdRoute = QString::fromLatin1(held); });
        ConsoleModel& model = *host.model;
        ConsoleModel::Verify verify;
        // Signs out while the model is still inside the check, so signIn's flow has to notice the
        // cancellation once the callback returns.
        if (step == verifying)
            verify = [&](const API&) { model.signOut(); };

        model.signIn(verify);
        if (step == requestingCode) {
            ASSERT_TRUE(pumpUntil([&] { return host.fake.holding(); }));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return !host.browser->opened.isEmpty(); }));
            if (step != waiting) {
                host.passInterval();
                // With verifying, the sign-out has already happened inside the callback, so the
                // end of the sign-in is the sign to wait for. The other steps wait for a held
                // request.
                const bool reached = step == verifying ? pumpUntil([&] { return !model.signingIn(); })
                                                       : pumpUntil([&] { return host.fake.holding(); });
                ASSERT_TRUE(reached);
            }
        }
        // The account is in place before the devices arrive, so cancelling here ends a real
        // session and not just an attempt.
        if (step == loadingDevices) {
            EXPECT_TRUE(model.account());
        }
        // In the verifying step this is the second sign-out, which must change nothing and must
        // not revoke the token twice.
        model.signOut();
        // The held reply is released only after the sign-out, and it must not bring back the
        // account or the devices.
        host.fake.releaseHeld();
        expectSignedOut(model);
        EXPECT_FALSE(model.error());
        // The token comes with the approved poll, so only the steps after it have something to
        // revoke.
        const bool tokenIssued = step == readingOperator || step == verifying || step == loadingDevices;
        EXPECT_EQ(host.revokedSoFar(), tokenIssued ? QStringList{token} : QStringList{});
    }
}

TEST(SignInTest, RefusedWhileRunningOrSignedIn)
{
    ConsoleTestHost host;
    ConsoleModel& model = *host.model;
    host.signInUntilWaiting();
    // The reported text acts as a marker. A sign-in that really starts clears the error, so a text
    // that survives shows the call was refused.
    model.report(OVError::invalid(QStringLiteral("Shown.")));
    model.signIn();
    EXPECT_EQ(model.error(), QStringLiteral("Shown."));
    host.passInterval();
    ASSERT_TRUE(pumpUntil([&] { return !model.signingIn(); }));
    ASSERT_TRUE(model.account());
    model.report(OVError::invalid(QStringLiteral("Still shown.")));
    model.signIn();
    EXPECT_FALSE(model.signingIn());
    EXPECT_EQ(model.error(), QStringLiteral("Still shown."));
    int starts = 0;
    for (const FakeRequest& r : host.service.requests())
        starts += r.path == u"/v1/desktop/start";
    // Two refused calls must not have reached the service, which leaves the start request of the
    // first sign-in.
    EXPECT_EQ(starts, 1);
}

TEST(SignInTest, SessionEndsAtItsExpiryWhateverTheOffsetForm)
{
    for (const char* form : {"yyyy-MM-ddTHH:mm:ssZ", "yyyy-MM-ddTHH:mm:ss.zzzZ", "yyyy-MM-ddTHH:mm:ss+01:00",
                             "yyyy-MM-ddTHH:mm:ss+0100"}) {
        SCOPED_TRACE(form);
        ConsoleTestHost host;
        const bool offset = QByteArray(form).contains('+');
        // The sign-in itself takes one poll interval.
        QDateTime end = host.clock.currentDateTime().addSecs(5 + 60);
        if (offset)
            end = end.addSecs(3600);
        // The Z is quoted so that it is written as a literal letter.
        QString text = end.toUTC().toString(QString::fromLatin1(form).replace(u'Z', QStringLiteral("'Z'")));
        host.fake.update([&](FakeOperatorSignIn::Script& s) { s.expiresAt = text; });
        host.completeSignIn();
        ConsoleModel& model = *host.model;
        ASSERT_TRUE(model.account());

        host.clock.advance(59s);
        model.expireOperatorSession();
        EXPECT_TRUE(model.account());
        EXPECT_NO_THROW(model.connection());

        host.clock.advance(1s); // exactly the expiry counts as over
        // Nothing has called expireOperatorSession() since the clock moved, so connection() must
        // notice the expiry itself, sign out, set the message and throw.
        try {
            model.connection();
            ADD_FAILURE() << "connection after the expiry";
        } catch (const OVError& e) {
            EXPECT_EQ(e.description(), QStringLiteral("Sign in with Tessary first."));
        }
        EXPECT_FALSE(model.account());
        EXPECT_EQ(model.error(), ConsoleModel::sessionExpiredMessage());

        // The next sign-in starts clean.
        host.fake.update([&](FakeOperatorSignIn::Script& s) { s.expiresAt.reset(); });
        host.completeSignIn();
        EXPECT_TRUE(model.account());
        EXPECT_FALSE(model.error());
        host.clock.advance(std::chrono::hours(24 * 365));
        model.expireOperatorSession();
        EXPECT_TRUE(model.account()) << "without an expiry the session never ends locally";
    }
}

TEST(SignInTest, ExpiredSessionIsSignedOutBeforeANewSignIn)
{
    ConsoleTestHost host;
    host.fake.update([&](FakeOperatorSignIn::Script& s) {
        // The sign-in takes one interval of these 10 seconds, and the 10 added later then pass the
        // end for certain.
        s.expiresAt = host.clock.currentDateTime().addSecs(10).toString(Qt::ISODate);
    });
    host.completeSignIn();
    ASSERT_TRUE(host.model->account());
    host.clock.advance(10s);
    // No expiry check runs before this call. The old account would otherwise cause a refusal, so
    // signIn() has to end the expired session first, and it starts without leaving the expiry
    // message behind.
    host.model->signIn();
    EXPECT_FALSE(host.model->account());
    EXPECT_TRUE(host.model->signingIn());
    EXPECT_FALSE(host.model->error());
}
