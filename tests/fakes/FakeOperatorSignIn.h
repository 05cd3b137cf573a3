#pragma once

// The operator routes of the fake management service: the device-code
// sign-in ("/v1/desktop/start", "/v1/desktop/poll"), "/v1/me", the device
// list and the logout. It checks the console's requests as the service
// would: no bearer token on start and poll, a 43-character challenge, a
// verifier whose SHA-256 is that challenge, the device code it issued, and
// its own token on every operator route.
//
//     FakeManagementService service;
//     FakeOperatorSignIn signIn(service);
//     signIn.update([](FakeOperatorSignIn::Script& s) { s.pendingStatuses = {202, 429}; });
//     ... the console signs in ...
//     EXPECT_EQ(signIn.revokedTokens(), QStringList{});
//
// A test changes one answer by adding the same route again on the service.

#include "fakes/FakeManagementService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace ov::test {

class FakeOperatorSignIn {
public:
    struct Script {
        QString deviceCode = QStringLiteral("dc_7Qm2vX9pLr4tYb8nKe3wZs6uHj1aFg5c");
        QString userCode = QStringLiteral("4F9A0C7E");
        // Empty: the portal's sign-in page for `userCode`.
        QString verificationUrl;
        qint64 expiresIn = 600;
        qint64 interval = 5;
        // The answers to the polls before the approval (202 or 429 each).
        QList<int> pendingStatuses;
        QString token = QStringLiteral("otk_b3JhbmdlLXRva2VuLWZvci10ZXN0cy1vbmx5LTAwMDE");
        // Absent: the reply carries no expiresAt.
        std::optional<QString> expiresAt;
        // Empty: the service's own base address.
        QString endpoint;
        QJsonObject account{{QStringLiteral("displayName"), QStringLiteral("Sam Ruiz")},
                            {QStringLiteral("companyName"), QStringLiteral("Harbour IT")},
                            {QStringLiteral("role"), QStringLiteral("admin")},
                            {QStringLiteral("permissions"), QJsonArray{QStringLiteral("diagnostics"),
                                                                       QStringLiteral("support"),
                                                                       QStringLiteral("manage")}}};
        QJsonArray devices;
        // One route ("/v1/me") that answers `failStatus` with {"error": failMessage}.
        QString failRoute;
        int failStatus = 500;
        QString failMessage = QStringLiteral("Management request failed");
        // One route whose reply waits for releaseHeld(), then fails with 500.
        QString holdRoute;
    };

    explicit FakeOperatorSignIn(FakeManagementService& service);

    void update(const std::function<void(Script&)>& change);
    Script script() const;

    // What the console sent, as the fake saw it.
    int polls() const;
    QStringList revokedTokens() const;
    // A request broke one of the rules above; the text says which.
    QStringList faults() const;
    // A request on `holdRoute` is waiting.
    bool holding() const;
    void releaseHeld();

    static QString portalAddress(const QString& userCode);

private:
    // Shared with the handlers, which may outlive this object until the
    // server has stopped.
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace ov::test
