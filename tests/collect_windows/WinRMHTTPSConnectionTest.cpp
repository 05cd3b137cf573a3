/*
 * Drives WinRMHTTPSConnection against local fake HTTPS servers to pin down how it signs in, what
 * it refuses and how it reports failure. Most tests start a server, script its answers or attach a
 * fake sign-in, send one SOAP post, and then compare both the reply and the requests the server
 * recorded. The recorded Authorization schemes matter as much as the status, because they show
 * which credentials left the client. A rejected account comes back as a reply with status 401,
 * while a cancelled challenge, a bad certificate or an oversized reply is thrown as an error.
 */
#include "WinRMHTTPSTestSupport.h"
#include "collect/windows/WinRMHTTPSConnection.h"
#include "fakes/FakeWinRMSignIn.h"
#include "platform/Error.h"
#include "platform/HttpsError.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace ov {
namespace {

using namespace test;

// The port is the one the running server got; the host can be replaced where the name itself
// matters, as for Kerberos or a deliberate mismatch.
WinRMTarget targetOf(const FakeHttpsServer& server, const QString& host = QStringLiteral("127.0.0.1"))
{
    return WinRMTarget(host, server.port());
}

// The Authorization schemes of the requests the server received, "-" for none.
QStringList schemesSeen(const FakeHttpsServer& server)
{
    QStringList schemes;
    for (const FakeRequest& request : server.requests()) {
        const QByteArray value = request.headers.value("Authorization").value_or("-");
        schemes << QString::fromUtf8(value.split(' ').first());
    }
    return schemes;
}

// Gives the description of a thrown Error, or an empty string when fn returns normally, so a case
// with an empty expected failure means success. Exceptions of other types are not caught here.
QString failureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

TEST(WinRMHTTPSConnectionTest, WindowsAccountSignsInWithNtlmOnOneConnection)
{
    // Kept for the whole test, as the NTLM sign-in of alice depends on it.
    const NtlmUsers users;
    for (const char* scheme : {"Negotiate", "NTLM"}) {
        SCOPED_TRACE(scheme);
        // A new server and connection per scheme, so the request count and connection number start
        // afresh.
        FakeHttpsServer server;
        FakeWinRMSignIn signIn(server, {.offered = {scheme}});
        const WinRMHTTPSConnection connection(targetOf(server), alice(), trustingTestCa());

        const WinRMHTTPSReply reply = connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {});
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "<s:Envelope/>");
        EXPECT_EQ(signIn.signedIn(), QStringList{QStringLiteral("CORP\\alice")});

        // Unauthenticated, then the NTLM negotiate and authenticate messages
        // under the scheme the PC offered, every leg on the first connection.
        const QList<FakeRequest> requests = server.requests();
        // Fatal, because requests[1] is read below.
        ASSERT_EQ(requests.size(), 3);
        EXPECT_EQ(schemesSeen(server), (QStringList{"-", scheme, scheme}));
        for (const FakeRequest& request : requests) {
            EXPECT_EQ(request.connection, 1);
            EXPECT_EQ(request.body, "<s:Envelope>request</s:Envelope>");
        }
        // Skips the scheme and the space after it: 10 characters for "Negotiate", 5 for "NTLM".
        // The same token start is expected under both names, so a Negotiate offer is answered with
        // a plain NTLM message.
        EXPECT_TRUE(requests[1].headers.value("Authorization")->sliced(qstrlen(scheme) + 1).startsWith("TlRMTVNTUA"));

        // The connection stays signed in for the next request.
        EXPECT_EQ(connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {}).status, 200);
        // Three requests for the first send plus one for the second. A repeated sign-in would have
        // added more.
        EXPECT_EQ(server.requests().size(), 4);
        EXPECT_EQ(server.requests().last().connection, 1);
    }
}

TEST(WinRMHTTPSConnectionTest, AnAccountIsOfferedOnceAndThePCs401ComesBack)
{
    const NtlmUsers users;
    // The schemes list is the full exchange expected for a wrong password, including the first
    // request without an account.
    struct Case {
        const char* name;
        QList<QByteArray> offered;
        QStringList schemes;
    };
    // The lengths follow from the scheme: NTLM takes two messages after the bare request, so three
    // requests in all, while Basic needs one, so two. Any longer list would mean the wrong
    // password was sent again, which could count towards an account lockout.
    const Case cases[] = {
        {"Negotiate", {"Negotiate"}, {"-", "Negotiate", "Negotiate"}},
        {"NTLM", {"NTLM"}, {"-", "NTLM", "NTLM"}},
        {"Basic", {"Basic realm=\"WSMAN\""}, {"-", "Basic"}},
        // The strongest offer is tried, and after its failure no other.
        {"Basic and Negotiate", {"Basic realm=\"WSMAN\"", "Negotiate"}, {"-", "Negotiate", "Negotiate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server;
        FakeWinRMSignIn signIn(server, {.offered = c.offered, .basicAccount = "CORP\\alice:Winter-2024"});
        // Only the password is wrong, so the refusal comes from the server and not from an offer
        // the client cannot answer.
        const WinRMHTTPSConnection connection(targetOf(server), alice("wrong"), trustingTestCa());
        const WinRMHTTPSReply reply = connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {});
        // The refusal is an ordinary reply, not an exception, so the caller can read the PC's own
        // status.
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(schemesSeen(server), c.schemes);
        EXPECT_TRUE(signIn.signedIn().isEmpty());
    }
}

TEST(WinRMHTTPSConnectionTest, BasicOnlyWhenNothingStrongerIsOffered)
{
    FakeHttpsServer server;
    FakeWinRMSignIn signIn(server, {.offered = {"Basic realm=\"WSMAN\""}, .basicAccount = "CORP\\alice:Winter-2024"});
    const WinRMHTTPSConnection connection(targetOf(server), alice(), trustingTestCa());
    EXPECT_EQ(connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {}).status, 200);
    // Fatal, because the second request is indexed next.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].headers.value("Authorization"),
              "Basic " + QByteArray("CORP\\alice:Winter-2024").toBase64());
    EXPECT_EQ(signIn.signedIn(), QStringList{QStringLiteral("CORP\\alice")});

    // Once taken, the account goes with the next request at once.
    EXPECT_EQ(connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {}).status, 200);
    // Two sends made three requests: the first was challenged and repeated, the second carried the
    // account from the start. Basic must go with every request, unlike NTLM, which here signs in
    // the connection.
    EXPECT_EQ(schemesSeen(server), (QStringList{"-", "Basic", "Basic"}));
}

TEST(WinRMHTTPSConnectionTest, IntegratedAnswersOnlyNegotiateAndNeverWithNtlm)
{
    // NTLM would succeed for alice here; the integrated account must not use it.
    const NtlmUsers users;
    KerberosRealm realm;
    // An empty error text means the realm was set up; without it the cases below would prove
    // nothing about tickets.
    ASSERT_EQ(realm.error(), QString());
    // KRB5_CONFIG and KRB5CCNAME direct the Kerberos library to this realm and to a cache without
    // tickets, so a ticket of the user running the tests cannot affect the result.
    const ScopedEnvironment config("KRB5_CONFIG", realm.configFile().toUtf8());
    const ScopedEnvironment cache("KRB5CCNAME", realm.emptyCredentialCache().toUtf8());
    struct Case {
        const char* name;
        QList<QByteArray> offered;
    };
    // The last case offers all three schemes together: with no ticket for Negotiate, a fallback to
    // NTLM or Basic would show up as a second request.
    const Case cases[] = {
        {"NTLM", {"NTLM"}},
        {"Basic", {"Basic realm=\"WSMAN\""}},
        {"Negotiate without a Kerberos ticket", {"Negotiate", "NTLM", "Basic realm=\"WSMAN\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is addressed as localhost because Kerberos service tickets are issued for a
        // host name; the connection's target below uses the same name.
        FakeHttpsServer server(FakeHttpsServer::Options{std::nullopt, QStringLiteral("localhost")});
        FakeWinRMSignIn signIn(server, {.offered = c.offered, .basicAccount = "alice:x"});
        const WinRMHTTPSConnection connection(targetOf(server, QStringLiteral("localhost")),
                                              WinRMAuthentication::integrated(), trustingTestCa());
        EXPECT_EQ(connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {}).status, 401);
        // A single request without Authorization: the 401 is returned with no attempt to answer
        // it.
        EXPECT_EQ(schemesSeen(server), QStringList{"-"});
    }
}

TEST(WinRMHTTPSConnectionTest, IntegratedSignsInWithTheUsersKerberosTicket)
{
    KerberosRealm realm;
    ASSERT_EQ(realm.error(), QString());
    // Obtains the ticket that the previous test lacks, and must succeed before the credential
    // cache is used.
    ASSERT_TRUE(realm.signIn()) << realm.error().toStdString();
    const ScopedEnvironment config("KRB5_CONFIG", realm.configFile().toUtf8());
    const ScopedEnvironment cache("KRB5CCNAME", realm.credentialCache().toUtf8());
    // The fake server runs in this process and accepts the ticket, so the service's keytab is set
    // here beside the client's cache.
    const ScopedEnvironment keytab("KRB5_KTNAME", ("FILE:" + realm.serviceKeytab()).toUtf8());

    FakeHttpsServer server(FakeHttpsServer::Options{std::nullopt, QStringLiteral("localhost")});
    FakeWinRMSignIn signIn(server, {.offered = {"Negotiate", "Basic realm=\"WSMAN\""}});
    const WinRMHTTPSConnection connection(targetOf(server, QStringLiteral("localhost")),
                                          WinRMAuthentication::integrated(), trustingTestCa());
    const WinRMHTTPSReply reply = connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(signIn.signedIn(), QStringList{QStringLiteral("alice@ORVANE.TEST")});
    // Kerberos needs one token, so two requests are enough where NTLM takes three. Basic was
    // offered as well and is not used.
    EXPECT_EQ(schemesSeen(server), (QStringList{"-", "Negotiate"}));
}

TEST(WinRMHTTPSConnectionTest, ChallengesFromAnythingButTheEndpointAreCancelled)
{
    const NtlmUsers users;
    // Describes a target and a challenge that do not belong together, or a challenge that comes
    // from a proxy.
    struct Case {
        const char* name;
        // Host and port of the target, against the server actually asked.
        QString host;
        // Added to the server's port to form the target only; the request still goes to the real
        // port. With a server on 50000 and an offset of 1, the connection is made for 50001 but
        // asked to post to 50000.
        int portOffset;
        int status;
        QList<QByteArray> offered;
        const char* challengeField;
    };
    // The first two cases differ from the asked address in one part only, host or port, so each
    // comparison is tested alone. The third matches in both, and is refused for being a 407.
    const Case cases[] = {
        {"another host", QStringLiteral("localhost"), 0, 401, {"Negotiate", "Basic realm=\"x\""}, "WWW-Authenticate"},
        {"another port", QStringLiteral("127.0.0.1"), 1, 401, {"Negotiate", "Basic realm=\"x\""}, "WWW-Authenticate"},
        {"a proxy", QStringLiteral("127.0.0.1"), 0, 407, {"Basic realm=\"proxy\"", "NTLM"}, "Proxy-Authenticate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server;
        server.on("POST", "/wsman", [&c](const FakeRequest&, FakeReply& reply) {
            HttpHeaders headers;
            for (const QByteArray& value : c.offered)
                headers.append(c.challengeField, value);
            reply.send(c.status, {}, headers);
        });
        const WinRMHTTPSConnection connection(WinRMTarget(c.host, quint16(server.port() + c.portOffset)), alice(),
                                              trustingTestCa());
        // Here send throws instead of returning the 401 or 407, unlike the case of a wrong
        // password from the right endpoint.
        EXPECT_EQ(failureOf([&] { connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {}); }),
                  authenticationFailed);
        // One request without an account: the credentials were withheld, not sent and then
        // rejected.
        EXPECT_EQ(schemesSeen(server), QStringList{"-"});
        EXPECT_FALSE(server.requests().first().headers.contains("Proxy-Authorization"));
    }
}

TEST(WinRMHTTPSConnectionTest, ARedirectIsReturnedAndNeverFollowed)
{
    // A real second server, so a followed redirect would be seen as a connection to it.
    FakeHttpsServer elsewhere;
    FakeHttpsServer server;
    server.on("POST", "/wsman", [&](const FakeRequest&, FakeReply& reply) {
        reply.send(302, "moved", {{"Location", elsewhere.url(QStringLiteral("/wsman")).toEncoded()}});
    });
    const WinRMHTTPSConnection connection(targetOf(server), alice(), trustingTestCa());
    const WinRMHTTPSReply reply = connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {});
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.body, "moved");
    // Counts connections and not requests, so even a handshake without a post would fail the test.
    EXPECT_EQ(elsewhere.connectionCount(), 0);
}

TEST(WinRMHTTPSConnectionTest, ReplyCapIsOneMebibyte)
{
    // Each size is sent both ways because a reply with a length announces its size in advance,
    // while a chunked one does not, so there the limit has to be applied to the bytes as they
    // arrive.
    struct Case {
        qsizetype size;
        bool chunked;
        QString failure;
    };
    const QString overCap = QStringLiteral("WinRM exceeded its SOAP envelope limit.");
    // The limit is inclusive: 1024 * 1024 = 1048576 bytes still pass, and one byte more fails.
    const Case cases[] = {
        {1048576, false, {}},
        {1048576, true, {}},
        {1048577, false, overCap},
        {1048577, true, overCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.chunked ? " chunked" : " with length"));
        FakeHttpsServer server;
        const QByteArray body(c.size, 'x');
        server.on("POST", "/wsman", [&](const FakeRequest&, FakeReply& reply) {
            c.chunked ? reply.sendChunked(200, body) : reply.send(200, body);
        });
        const WinRMHTTPSConnection connection(targetOf(server), alice(), trustingTestCa());
        WinRMHTTPSReply reply;
        // The reply is assigned through the reference, so its body can be compared afterwards when
        // nothing was thrown.
        EXPECT_EQ(failureOf([&] { reply = connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {}); }),
                  c.failure);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(reply.body, body);
        }
    }
}

TEST(WinRMHTTPSConnectionTest, CertificatesThatDoNotVerifyGiveTheCertificateMessage)
{
    // An authority separate from the shared one that issues the other certificates, so its
    // signature leads to a root the client does not know.
    const TestPki unknownRoot;
    const QString loopback = QStringLiteral("127.0.0.1");
    const QStringList names{QStringLiteral("localhost")};
    struct Case {
        const char* name;
        TlsIdentity identity;
    };
    // Each certificate has a single defect. The first two are valid for the address but lie
    // outside their dates: one ended 24 hours ago, the other starts in 24 hours. The third has the
    // right names and a foreign root, and the last has the right root but neither the name nor the
    // address being asked.
    const Case cases[] = {
        {"expired", TestPki::shared().issue({names, {loopback}, -48h, -24h})},
        {"not yet valid", TestPki::shared().issue({names, {loopback}, 24h, 48h})},
        {"unknown root", unknownRoot.issue({names, {loopback}})},
        {"wrong host name", TestPki::shared().issue({{QStringLiteral("pc02.corp.test")}, {}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server(FakeHttpsServer::Options{c.identity, loopback});
        // The account would be accepted here, so only the certificate can stop the request.
        FakeWinRMSignIn signIn(server, {.offered = {"Basic realm=\"x\""}, .basicAccount = "CORP\\alice:Winter-2024"});
        const WinRMHTTPSConnection connection(targetOf(server), alice(), trustingTestCa());
        EXPECT_EQ(failureOf([&] { connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), {}); }),
                  certificateFailed);
        // The handshake fails before any HTTP is sent, so neither the request body nor an account
        // reaches the server.
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

TEST(WinRMHTTPSConnectionTest, ARefusedConnectionGivesTheSystemsText)
{
    // A bound socket that does not listen refuses connections.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and bind lets the system choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Reads back the port that bind picked. The socket stays open until after the attempt, which
    // keeps another program from taking the port and listening on it.
    ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);

    const WinRMHTTPSConnection connection(WinRMTarget(QStringLiteral("127.0.0.1"), port), alice(), trustingTestCa());
    // Caught here and not through failureOf, because the kind of the error is checked as well as
    // its text.
    try {
        connection.send(wsmanPost(WinRMTarget(QStringLiteral("127.0.0.1"), port).endpoint()), {});
        // Reached only if send returns, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const HttpsError& error) {
        EXPECT_EQ(error.kind(), HttpsError::Kind::transport);
        EXPECT_TRUE(error.description().contains(QStringLiteral("Couldn't connect"))) << error.description().toStdString();
    }
    ::close(socket);
}

TEST(WinRMHTTPSConnectionTest, StoppingTheCallerEndsTheRequest)
{
    FakeHttpsServer server;
    std::stop_source stop;
    // The stop is requested from inside the handler, so the request has certainly reached the
    // server by then. The reply then stalls, which leaves the stop token as the way for send to
    // end.
    server.on("POST", "/wsman", [&](const FakeRequest&, FakeReply& reply) {
        stop.request_stop();
        reply.stall();
    });
    const WinRMHTTPSConnection connection(targetOf(server), alice(), trustingTestCa());
    // A stop is reported by its own exception type, so callers can tell it from a failed request.
    EXPECT_THROW(connection.send(wsmanPost(server.url(QStringLiteral("/wsman"))), stop.get_token()), Cancelled);
}

} // namespace
} // namespace ov
