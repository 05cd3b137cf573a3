/*
 * Exercises the HTTPS client over real TLS connections to a fake server on the loopback interface.
 * A test registers a handler for a path, sends a request and then checks the response, the kind of
 * error thrown, or what the server recorded. Each server is local to its test or loop pass, so its
 * request list and connection count start at zero, and a count of zero at the end proves that
 * nothing was contacted. Certificates come from a test authority that the client is told to trust,
 * except where trust itself is under test.
 */
#include "platform/HttpsClient.h"

#include "fakes/FakeHttpsServer.h"
#include "platform/Error.h"
#include "platform/HttpsError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <latch>
#include <thread>

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;
using Kind = HttpsError::Kind;

namespace {

HttpsClient trustingTestCa()
{
    return HttpsClient(HttpsConfiguration{TestPki::shared().caFile()});
}

// The default limits are generous, so tests that aren't about time or size don't run into them.
HttpsRequest get(const QUrl& url, qint64 maxBytes = 2097152, std::chrono::milliseconds idle = 30s,
                 std::chrono::milliseconds total = 60s)
{
    HttpsRequest request;
    request.url = url;
    request.limits = {idle, total, maxBytes};
    return request;
}

// Runs `fn` and returns the kind of the HttpsError it throws, or nullopt when
// it returns normally.
template <class Fn>
std::optional<Kind> failureOf(Fn&& fn)
{
    // Only HttpsError becomes a value. Any other exception, Cancelled included, passes through to
    // the caller, which the cancellation test relies on.
    try {
        fn();
    } catch (const HttpsError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Milliseconds that `fn` took.
template <class Fn>
qint64 millisecondsOf(Fn&& fn)
{
    // A steady clock keeps the measured time free of changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

namespace ov {
// Has to be in the namespace of HttpsError, where GoogleTest finds it by argument-dependent
// lookup; failed comparisons then show a name.
void PrintTo(HttpsError::Kind kind, std::ostream* os)
{
    // Indexed by the enumerator's value, so the order must match that of Kind and a new kind needs
    // an entry here.
    const char* names[] = {"transport", "certificate", "timedOut", "tooLarge"};
    *os << names[int(kind)];
}
} // namespace ov

TEST(HttpsClientTest, BodyCapAppliesToAnnouncedAndStreamedBytes)
{
    enum class Shape { contentLength, chunked, announcedOnly };
    struct Case {
        const char* name;
        Shape shape;
        qint64 size;
        qint64 cap;
        bool sink;
        bool accepted;
        // Last and with a default, so that only the single-chunk row has to give it.
        qsizetype chunk = 4096;
    };
    const qint64 cap = 65536;
    // The cap is inclusive: 65536 bytes pass and 65537 don't. With chunks of 4096 bytes the excess
    // arrives alone after 16 full chunks, while the single-chunk row brings all 65537 bytes in one
    // piece. A cap of zero still accepts an empty body.
    const Case cases[] = {
        {"exact size, Content-Length", Shape::contentLength, cap, cap, false, true},
        {"one more, Content-Length", Shape::contentLength, cap + 1, cap, false, false},
        {"exact size, chunked", Shape::chunked, cap, cap, false, true},
        {"one more, chunked", Shape::chunked, cap + 1, cap, false, false},
        {"one more in a single chunk", Shape::chunked, cap + 1, cap, false, false, cap + 1},
        {"announced one more, no body sent", Shape::announcedOnly, cap + 1, cap, false, false},
        {"cap zero, empty body", Shape::contentLength, 0, 0, false, true},
        {"cap zero, one byte", Shape::chunked, 1, 0, false, false},
        {"exact size into a sink", Shape::chunked, cap, cap, true, true},
        {"one more into a sink", Shape::chunked, cap + 1, cap, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body outlives the server: its threads may still be writing it
        // when the client has already given up.
        const QByteArray body(c.size, 'x');
        FakeHttpsServer server;
        server.on("GET", "/data", [&](const FakeRequest&, FakeReply& reply) {
            switch (c.shape) {
            case Shape::contentLength:
                return reply.send(200, body);
            case Shape::chunked:
                return reply.sendChunked(200, body, c.chunk);
            case Shape::announcedOnly:
                // Without the check on the announced length this would wait for the idle limit.
                return reply.stallAfterHead(200, c.size);
            }
        });
        // The short idle limit makes a missed size check end after 3 seconds as timedOut, which
        // differs from the expected tooLarge.
        HttpsRequest request = get(server.url(QStringLiteral("/data")), c.cap, 3s);
        QByteArray sunk;
        if (c.sink)
            request.bodySink = [&](QByteArrayView bytes) { sunk.append(bytes); };
        HttpsResponse response;
        const auto failure = failureOf([&] { response = trustingTestCa().send(request, {}); });
        if (c.accepted) {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(response.status, 200);
            // The bytes go to one place only: with a sink set, the body of the response stays
            // empty.
            EXPECT_EQ(c.sink ? sunk : response.body, body);
            if (c.sink) {
                EXPECT_TRUE(response.body.isEmpty());
            }
        } else {
            EXPECT_EQ(failure, Kind::tooLarge);
            // Bytes may have reached the sink before the failure, but never more than the cap.
            EXPECT_LE(sunk.size(), c.cap);
        }
    }
}

TEST(HttpsClientTest, RedirectIsTheFinalResponseAndItsTargetIsNeverContacted)
{
    // Has no handlers; it exists to supply a live address for the redirect and to count
    // connections.
    FakeHttpsServer target;
    FakeHttpsServer server;
    server.on("GET", "/old", [&](const FakeRequest&, FakeReply& reply) {
        reply.send(302, "moved", {{"Location", target.url(QStringLiteral("/new")).toEncoded()}});
    });
    const HttpsResponse response = trustingTestCa().send(get(server.url(QStringLiteral("/old"))), {});
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.body, "moved");
    // The target is handed back as received, leaving it to the caller whether to follow it.
    EXPECT_EQ(response.headers.value("location"), target.url(QStringLiteral("/new")).toEncoded());
    EXPECT_EQ(target.connectionCount(), 0);
}

TEST(HttpsClientTest, ResponseHeadersAreFoundWithoutRegardToCaseAndKeepEveryValue)
{
    FakeHttpsServer server;
    server.on("GET", "/auth", [](const FakeRequest&, FakeReply& reply) {
        reply.send(401, {},
                   {{"WWW-Authenticate", "Negotiate"}, {"www-authenticate", "NTLM"}, {"X-Empty", ""},
                    {"Content-Type", "text/plain;  charset=utf-8  "}});
    });
    const HttpsResponse response = trustingTestCa().send(get(server.url(QStringLiteral("/auth"))), {});
    EXPECT_EQ(response.status, 401);
    // Two fields whose names differ only in case count as the same header, and their values keep
    // the order in which they were sent.
    EXPECT_EQ(response.headers.values("WWW-AUTHENTICATE"), (QList<QByteArray>{"Negotiate", "NTLM"}));
    // White space around the value is removed, while the two spaces inside it stay.
    EXPECT_EQ(response.headers.value("content-type"), "text/plain;  charset=utf-8");
    // An empty header and a missing one are different: the first gives an empty value, the second
    // none.
    EXPECT_EQ(response.headers.value("x-empty"), "");
    EXPECT_EQ(response.headers.value("X-Missing"), std::nullopt);
}

TEST(HttpsClientTest, RequestCarriesExactlyTheCallersHeadersAndBody)
{
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray body;
        HttpHeaders headers;
        // No value means that the server must not see the header at all, so a type added by the
        // transport would fail the row.
        std::optional<QByteArray> contentType;
    };
    const Case cases[] = {
        {"plain GET", "GET", {}, {}, std::nullopt},
        {"POST with its type", "POST", "{}", {{"Content-Type", "application/json"}}, "application/json"},
        {"POST without a type gets none", "POST", "abc", {}, std::nullopt},
        {"large POST, no Expect pause", "POST", QByteArray(3 << 20, 'b'), {{"Content-Type", "application/octet-stream"}},
         "application/octet-stream"},
        {"other method with a body", "DELETE", "gone", {{"X-Reason", "test"}}, std::nullopt},
        {"empty value sent as such", "GET", {}, {{"X-Blank", ""}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server;
        // The star accepts any method, so one handler serves every row; the query isn't part of
        // the path it matches.
        server.on("*", "/echo", [](const FakeRequest&, FakeReply& reply) { reply.send(200, "ok"); });
        HttpsRequest request = get(server.url(QStringLiteral("/echo?q=1")));
        request.method = c.method;
        request.body = c.body;
        request.headers = c.headers;
        // Exactly the size of the reply "ok". The cap must not apply to the request, whose body is
        // as large as 3'145'728 bytes in one row.
        request.limits.maxBytes = 2;
        EXPECT_EQ(trustingTestCa().send(request, {}).body, "ok");
        const QList<FakeRequest> received = server.requests();
        ASSERT_EQ(received.size(), 1);
        const FakeRequest& r = received.first();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.path, u"/echo");
        EXPECT_EQ(r.query, "q=1");
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.headers.value("Content-Type"), c.contentType);
        for (const auto& [name, value] : c.headers.fields())
            EXPECT_EQ(r.headers.value(name), value);
        // Headers that an HTTP library might add on its own. Without Transfer-Encoding, a body has
        // to travel with a Content-Length, which is checked next.
        for (const char* absent : {"Cookie", "Authorization", "Expect", "Accept-Encoding", "Transfer-Encoding"})
            EXPECT_FALSE(r.headers.contains(absent)) << absent;
        EXPECT_EQ(r.headers.contains("Content-Length"), !c.body.isEmpty());
    }
}

TEST(HttpsClientTest, HeaderFieldWithALineBreakIsRefusedBeforeAnyTraffic)
{
    FakeHttpsServer server;
    // The three cases are a line break in a value, a line break in a name and a colon in a name.
    // Each could change how the header block is split into fields.
    for (const HttpHeaders& headers : {HttpHeaders{{"Authorization", "Bearer a\r\nX-Injected: 1"}},
                                       HttpHeaders{{"X-Name\nX-Other", "v"}}, HttpHeaders{{"X:Colon", "v"}}}) {
        HttpsRequest request = get(server.url(QStringLiteral("/")));
        request.headers = headers;
        EXPECT_EQ(failureOf([&] { trustingTestCa().send(request, {}); }), Kind::transport);
    }
    // Checked after the loop, so it covers all three requests.
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(HttpsClientTest, ConnectionKeepsNoCookiesAndIsReusedOnlyWhenAskedTo)
{
    FakeHttpsServer server;
    server.on("GET", "/", [](const FakeRequest&, FakeReply& reply) {
        reply.send(200, "x", {{"Set-Cookie", "session=1; Path=/"}});
    });
    const HttpsRequest request = get(server.url(QStringLiteral("/")));

    // The connection object keeps its link open between sends, while the client below opens a new
    // one for each send.
    HttpsConnection connection(HttpsConfiguration{TestPki::shared().caFile()});
    connection.send(request, {});
    connection.send(request, {});
    const HttpsClient client = trustingTestCa();
    client.send(request, {});
    client.send(request, {});

    const QList<FakeRequest> received = server.requests();
    // The sends run one after another, so positions 0 and 1 belong to the connection and 2 and 3
    // to the client. The count must be right before the list is indexed.
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received[0].connection, received[1].connection);
    EXPECT_NE(received[2].connection, received[1].connection);
    EXPECT_NE(received[3].connection, received[2].connection);
    // The first reply already set a cookie, so a stored one would show up in the second request on
    // the same connection.
    for (const FakeRequest& r : received)
        EXPECT_FALSE(r.headers.contains("Cookie"));
}

TEST(HttpsClientTest, OverlongHeaderLineIsAFailedReply)
{
    FakeHttpsServer server;
    server.on("GET", "/long", [](const FakeRequest&, FakeReply& reply) {
        // Written as raw bytes so that a single header line of over 200'000 bytes reaches the
        // client. The header block is otherwise complete, leaving the line's length as the reason
        // for the failure.
        reply.write("HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(200'000, 'a') + "\r\nContent-Length: 0\r\n\r\n");
        reply.closeAfterwards();
    });
    try {
        trustingTestCa().send(get(server.url(QStringLiteral("/long"))), {});
        ADD_FAILURE() << "no failure";
    } catch (const HttpsError& e) {
        EXPECT_EQ(e.kind(), Kind::transport);
        EXPECT_EQ(e.description(), QStringLiteral("The reply has a header line longer than the transport accepts."));
    }
}

TEST(HttpsClientTest, IdleAndTotalLimitsEndTheExchange)
{
    enum class Behaviour { silentBeforeHead, stallAfterHead, dripForever };
    struct Case {
        const char* name;
        Behaviour behaviour;
        std::chrono::milliseconds idle;
        std::chrono::milliseconds total;
        // The limit that must have ended it.
        std::chrono::milliseconds expected;
    };
    // The drip sends something every 50 ms, which keeps restarting the idle limit of 1000 ms, so
    // only the total of 1500 ms can end it. In the other two rows the total is 30 s and the idle
    // limit has to act first.
    const Case cases[] = {
        {"no reply at all", Behaviour::silentBeforeHead, 300ms, 30s, 300ms},
        {"stall after the headers", Behaviour::stallAfterHead, 300ms, 30s, 300ms},
        {"slow drip outlasts the whole-exchange limit", Behaviour::dripForever, 1000ms, 1500ms, 1500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server;
        server.on("GET", "/slow", [&](const FakeRequest&, FakeReply& reply) {
            switch (c.behaviour) {
            case Behaviour::silentBeforeHead:
                return reply.stall();
            case Behaviour::stallAfterHead:
                return reply.stallAfterHead(200);
            case Behaviour::dripForever:
                return reply.drip(200, "x", 50ms);
            }
        });
        std::optional<Kind> failure;
        const qint64 elapsed = millisecondsOf([&] {
            failure = failureOf([&] { trustingTestCa().send(get(server.url(QStringLiteral("/slow")), 1 << 20, c.idle, c.total), {}); });
        });
        EXPECT_EQ(failure, Kind::timedOut);
        // The lower bound shows that the right limit acted: the drip must last 1500 ms, not end at
        // 1000. The upper bound leaves 3 s for slow machines, yet stays far below the 30 s total
        // of the first two rows.
        EXPECT_GE(elapsed, c.expected.count());
        EXPECT_LT(elapsed, c.expected.count() + 3000);
    }
}

TEST(HttpsClientTest, CancellationInMidTransferReturnsPromptly)
{
    FakeHttpsServer server;
    // Opened by the drip's callback, so the stop is requested while the reply is under way and not
    // before the request is sent.
    std::latch streaming(1);
    server.on("GET", "/drip", [&](const FakeRequest&, FakeReply& reply) {
        reply.drip(200, "x", 20ms, [&] { streaming.count_down(); });
    });
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] {
        return failureOf([&] { trustingTestCa().send(get(server.url(QStringLiteral("/drip"))), stop.get_token()); });
    });
    streaming.wait();
    bool cancelled = false;
    // The time runs from the stop request until the sending thread has finished, since get() waits
    // for it and rethrows what it threw.
    const qint64 elapsed = millisecondsOf([&] {
        stop.request_stop();
        try {
            result.get();
        } catch (const Cancelled&) {
            cancelled = true;
        }
    });
    EXPECT_TRUE(cancelled);
    EXPECT_LT(elapsed, 1000);
}

TEST(HttpsClientTest, StopRequestedBeforehandSendsNothing)
{
    FakeHttpsServer server;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(trustingTestCa().send(get(server.url(QStringLiteral("/"))), stop.get_token()), Cancelled);
    // The stop is checked before connecting, so not even a handshake reaches the server.
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(HttpsClientTest, CertificateAndHostNameAreAlwaysChecked)
{
    // A second authority with its own key; the client is never told to trust it.
    const TestPki otherCa;
    struct Case {
        const char* name;
        std::optional<TlsIdentity> identity;
        QString host;
        bool systemTrust;
        std::optional<Kind> failure;
    };
    const QString loopback = QStringLiteral("127.0.0.1");
    // Rows without an identity use the server's default certificate, which is valid for both the
    // address and the name. The other rows change one thing each: the issuer, the names, or the
    // period of validity, given relative to now, so -48h to -24h has already ended.
    const Case cases[] = {
        {"trusted, by address", std::nullopt, loopback, false, std::nullopt},
        {"trusted, by name", std::nullopt, QStringLiteral("localhost"), false, std::nullopt},
        {"issued by an untrusted CA", otherCa.issue({{QStringLiteral("localhost")}, {loopback}}), loopback, false,
         Kind::certificate},
        {"issued for another name", TestPki::shared().issue({{QStringLiteral("other.test")}, {}}), loopback, false,
         Kind::certificate},
        {"expired", TestPki::shared().issue({{QStringLiteral("localhost")}, {loopback}, -48h, -24h}), loopback, false,
         Kind::certificate},
        {"not yet valid", TestPki::shared().issue({{QStringLiteral("localhost")}, {loopback}, 24h, 48h}), loopback,
         false, Kind::certificate},
        {"test CA unknown to the system's trust", std::nullopt, loopback, true, Kind::certificate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server(FakeHttpsServer::Options{c.identity, c.host});
        server.on("GET", "/", [](const FakeRequest&, FakeReply& reply) { reply.send(200, "ok"); });
        const HttpsClient client = c.systemTrust ? HttpsClient() : trustingTestCa();
        EXPECT_EQ(failureOf([&] { client.send(get(server.url(QStringLiteral("/"))), {}); }), c.failure);
        // Requests are counted here instead of connections, because a rejected certificate is seen
        // only after connecting. No request may be sent over such a connection.
        EXPECT_EQ(server.requests().size(), c.failure ? 0 : 1);
    }
}

TEST(HttpsClientTest, OnlyHttpsIsSpokenAndARefusedConnectionIsATransportFailure)
{
    FakeHttpsServer server;
    // Keeps the live server's host and port and changes the scheme alone, so a client that did
    // speak plain HTTP would show up in the connection count.
    QUrl plain = server.url(QStringLiteral("/"));
    plain.setScheme(QStringLiteral("http"));
    EXPECT_EQ(failureOf([&] { trustingTestCa().send(get(plain), {}); }), Kind::transport);
    EXPECT_EQ(server.connectionCount(), 0);

    // A bound socket that does not listen refuses connections.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The address was bound with port 0, so the system chose a free port and it has to be read
    // back before the URL can be built.
    ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QUrl refused(QStringLiteral("https://127.0.0.1:%1/").arg(ntohs(address.sin_port)));
    // The socket stays open during the request, which keeps the port reserved so that no other
    // process can start listening on it.
    EXPECT_EQ(failureOf([&] { trustingTestCa().send(get(refused), {}); }), Kind::transport);
    ::close(socket);
}
