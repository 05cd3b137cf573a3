#pragma once

// The sign-in of a WinRM endpoint, on a FakeHttpsServer route. Requests
// without an accepted Authorization get 401 with the offered challenges, as a
// Windows PC does. Negotiate and NTLM are answered by a real GSS-API acceptor
// (gss_accept_sec_context): NTLM through gss-ntlmssp, which reads its users
// from the file named by NTLM_USER_FILE ("DOMAIN:user:password" lines);
// Kerberos from the keytab named by KRB5_KTNAME. Basic compares with one
// fixed account. As with a PC, a connection stays signed in once a
// handshake on it has completed.
//
//     FakeHttpsServer server;
//     FakeWinRMSignIn signIn(server, {.offered = {"Negotiate", "Basic realm=\"WSMAN\""}});
//     ... requests to server.url("/wsman") ...
//     EXPECT_EQ(signIn.signedIn(), QStringList{"CORP\\alice"});

#include "fakes/FakeHttpsServer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace ov::test {

class FakeWinRMSignIn {
public:
    struct Options {
        QString path = QStringLiteral("/wsman");
        // The WWW-Authenticate values of each 401, one field per value.
        QList<QByteArray> offered = {"Negotiate"};
        // "user:password" accepted under Basic; empty: none.
        QByteArray basicAccount;
        // Answers a request once it is signed in; default: 200 with a small envelope.
        FakeHttpsServer::Handler signedInHandler;
    };

    FakeWinRMSignIn(FakeHttpsServer& server, Options options);
    ~FakeWinRMSignIn();
    FakeWinRMSignIn(const FakeWinRMSignIn&) = delete;
    FakeWinRMSignIn& operator=(const FakeWinRMSignIn&) = delete;

    // The names signed in so far, one per completed sign-in, in order
    // ("CORP\alice" for NTLM, "alice@REALM" for Kerberos, the user for Basic).
    QStringList signedIn() const;

private:
    struct Acceptor;
    void handle(const FakeRequest& request, FakeReply& reply);
    void challenge(FakeReply& reply, const QByteArray& continuation = {});

    Options options_;
    mutable std::mutex mutex_;
    std::map<int, std::unique_ptr<Acceptor>> handshakes_;
    std::map<int, bool> signedInConnections_;
    QStringList signedIn_;
};

} // namespace ov::test
