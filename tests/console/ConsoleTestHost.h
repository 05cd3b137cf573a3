#pragma once

// A console model wired to the fake management service, a manual clock and a
// browser that only records what it was asked to open.

#include "console/ConsoleModel.h"
#include "fakes/FakeManagementService.h"
#include "fakes/FakeOperatorSignIn.h"
#include "fakes/RecordingBrowser.h"
#include "support/TestSupport.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace ov::test {

struct ConsoleTestHost {
    ConsoleTestHost()
    {
        ConsoleModel::Environment environment;
        environment.browser = browser;
        environment.clock = &clock;
        environment.endpoint = service.base();
        environment.transport = service.api().transport;
        model = std::make_unique<ConsoleModel>(std::move(environment));
    }
    ~ConsoleTestHost()
    {
        // Workers first, then the server their requests go to.
        model.reset();
    }

    // Starts a sign-in and waits until it polls (after the browser opened).
    void signInUntilWaiting(ConsoleModel::Verify verify = {})
    {
        const qsizetype opened = browser->opened.size();
        model->signIn(std::move(verify));
        pumpUntil([&] { return browser->opened.size() > opened || !model->signingIn(); });
    }
    // Lets one poll interval pass and waits for the poll's outcome.
    void passInterval(std::chrono::seconds interval = std::chrono::seconds(5))
    {
        pumpUntil([&] { return clock.sleepers() >= 1; });
        clock.advance(interval);
    }
    // The whole sign-in, approved at the first poll.
    void completeSignIn(ConsoleModel::Verify verify = {})
    {
        signInUntilWaiting(std::move(verify));
        passInterval();
        pumpUntil([&] { return !model->signingIn(); });
    }
    // The tokens revoked or logged out by what ran before, in order. A second
    // session, signed in and out, marks the end: its logout is started after
    // every earlier revoke, so those have arrived once it has.
    QStringList revokedSoFar()
    {
        static const QString barrier = QStringLiteral("otk_barrier");
        fake.update([](FakeOperatorSignIn::Script& s) {
            s = FakeOperatorSignIn::Script();
            s.token = barrier;
        });
        browser->succeeds = true;
        if (model->account())
            model->signOut();
        completeSignIn();
        model->signOut();
        pumpUntil([&] { return fake.revokedTokens().contains(barrier); });
        QStringList tokens = fake.revokedTokens();
        tokens.removeAll(barrier);
        return tokens;
    }

    ManualClock clock;
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    FakeManagementService service;
    FakeOperatorSignIn fake{service};
    std::unique_ptr<ConsoleModel> model;
};

} // namespace ov::test
