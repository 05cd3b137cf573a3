#include "service/API.h"

#include "fakes/FakeManagementService.h"
#include "platform/HttpsError.h"
#include "service/Empty.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 cap = 2097152;

struct Padded {
    QString pad;
    static Padded decodeJson(const json::Object& o) { return {o.get<QString>(u"pad")}; }
};

// A JSON object {"pad":"xx..."} of exactly `size` bytes.
QByteArray paddedJson(qint64 size)
{
    const QByteArray frame = R"({"pad":""})";
    return QByteArray(frame).insert(8, QByteArray(size - frame.size(), 'x'));
}

// What a call ended with, for tables of cases.
struct Outcome {
    enum class Kind { success, invalid, http, transport, cancelled, decoding } kind = Kind::success;
    QString description;
    qint64 status = 0;
    HttpsResponse response;
};

template <class Fn>
Outcome outcomeOf(Fn&& fn)
{
    Outcome out;
    try {
        if constexpr (std::is_same_v<decltype(fn()), HttpsResponse>)
            out.response = fn();
        else
            fn();
    } catch (const OVError& e) {
        out.kind = e.kind() == OVError::Kind::invalid ? Outcome::Kind::invalid : Outcome::Kind::http;
        out.description = e.description();
        out.status = e.status();
    } catch (const HttpsError& e) {
        out.kind = Outcome::Kind::transport;
        out.description = e.description();
    } catch (const Cancelled&) {
        out.kind = Outcome::Kind::cancelled;
    } catch (const json::DecodingError& e) {
        out.kind = Outcome::Kind::decoding;
        out.description = e.description();
    }
    return out;
}

const QString tooLarge = QStringLiteral("Management response is too large.");

void PrintTo(Outcome::Kind kind, std::ostream* os)
{
    const char* names[] = {"success", "invalid", "http", "transport", "cancelled", "decoding"};
    *os << names[int(kind)];
}

} // namespace

TEST(APITest, RouteRuleFailsBeforeAnyTraffic)
{
    FakeManagementService service;
    const API api = service.api(QStringLiteral("t"));
    for (const char* path : {"v1/devices", "/v2/devices", "/v1", "", "/V1/devices", " /v1/devices", "/v1/a b",
                             "/v1/devices\n"}) {
        SCOPED_TRACE(path);
        const Outcome out = outcomeOf([&] { return api.request({}, QString::fromUtf8(path)); });
        EXPECT_EQ(out.kind, Outcome::Kind::invalid);
        EXPECT_EQ(out.description, u"Invalid management route.");
    }
    EXPECT_EQ(service.connectionCount(), 0);
}

TEST(APITest, RouteIsAppendedToTheBaseAsText)
{
    FakeManagementService service;
    service.on("GET", "/v1/devices/*/summary", [](const FakeRequest&, FakeReply& reply) { reply.send(200, "{}"); });
    const API api = service.api();
    api.json<Empty>({}, QStringLiteral("/v1/devices/0a1b/summary?full=1"));
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.server().requests().first().target, "/orvane-management/v1/devices/0a1b/summary?full=1");
    EXPECT_EQ(service.requests().first().path, u"/v1/devices/0a1b/summary");
}

TEST(APITest, ReplyCapTable)
{
    enum class Shape { contentLength, chunked, announcedThenStall };
    struct Case {
        const char* name;
        int status;
        Shape shape;
        qint64 size;
        qint64 maxBytes;
        Outcome::Kind kind;
    };
    const Case cases[] = {
        {"exactly the cap, announced", 200, Shape::contentLength, cap, cap, Outcome::Kind::success},
        {"exactly the cap, chunked", 200, Shape::chunked, cap, cap, Outcome::Kind::success},
        {"one more, announced", 200, Shape::contentLength, cap + 1, cap, Outcome::Kind::invalid},
        {"one more, chunked", 200, Shape::chunked, cap + 1, cap, Outcome::Kind::invalid},
        {"announced one more, before any byte", 200, Shape::announcedThenStall, cap + 1, cap, Outcome::Kind::invalid},
        {"error reply over the cap, announced", 500, Shape::contentLength, cap + 1, cap, Outcome::Kind::invalid},
        {"error reply over the cap, chunked", 404, Shape::chunked, cap + 1, cap, Outcome::Kind::invalid},
        {"caller's own smaller cap", 200, Shape::chunked, 1025, 1024, Outcome::Kind::invalid},
        {"caller's own larger cap", 200, Shape::contentLength, cap + 1, cap + 1, Outcome::Kind::success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body outlives the server: its threads may still be writing it
        // when the client has already given up.
        const QByteArray body = paddedJson(c.size);
        FakeManagementService service;
        service.on("GET", "/v1/blob", [&](const FakeRequest&, FakeReply& reply) {
            switch (c.shape) {
            case Shape::contentLength:
                return reply.send(c.status, body);
            case Shape::chunked:
                return reply.sendChunked(c.status, body, 60000);
            case Shape::announcedThenStall:
                return reply.stallAfterHead(c.status, c.size);
            }
        });
        const API api = service.api();
        Padded decoded;
        const Outcome out =
            outcomeOf([&] { decoded = api.json<Padded>({}, QStringLiteral("/v1/blob"), std::nullopt, c.maxBytes); });
        EXPECT_EQ(out.kind, c.kind) << out.description.toStdString();
        if (c.kind == Outcome::Kind::success)
            EXPECT_EQ(decoded.pad.size(), c.size - 10);
        else
            EXPECT_EQ(out.description, tooLarge);
    }
}

TEST(APITest, CapZeroAcceptsOnlyAnEmptyReply)
{
    FakeManagementService service;
    service.on("GET", "/v1/empty", [](const FakeRequest&, FakeReply& reply) { reply.send(204); });
    service.on("GET", "/v1/one", [](const FakeRequest&, FakeReply& reply) { reply.send(200, "1"); });
    const API api = service.api();
    EXPECT_EQ(api.request({}, QStringLiteral("/v1/empty"), std::nullopt, std::nullopt, 0).status, 204);
    EXPECT_EQ(outcomeOf([&] { return api.request({}, QStringLiteral("/v1/one"), std::nullopt, std::nullopt, 0); })
                  .description,
              tooLarge);
}

TEST(APITest, FailedStatusTakesTheServiceErrorText)
{
    const QString letters300(300, u'a');
    // An emoji with a skin-tone modifier is one user-perceived character of
    // four UTF-16 units; it sits across the cut.
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        HttpHeaders headers;
        QString message;
    };
    const auto errorJson = [](const QString& text) {
        return json::write(QJsonObject{{QStringLiteral("error"), text}});
    };
    const Case cases[] = {
        {"short text", 403, errorJson(QStringLiteral("Not allowed.")), {}, QStringLiteral("Not allowed.")},
        {"300 characters cut to 256", 400, errorJson(letters300), {}, QString(256, u'a')},
        {"exactly 256 kept", 400, errorJson(QString(256, u'b')), {}, QString(256, u'b')},
        {"emoji as the 256th character", 400, errorJson(QString(255, u'a') + thumbs + QStringLiteral("tail")), {},
         QString(255, u'a') + thumbs},
        {"emoji just past the cut", 400, errorJson(QString(256, u'a') + family), {}, QString(256, u'a')},
        {"family emoji counts once", 400, errorJson(family + QString(300, u'c')), {}, family + QString(255, u'c')},
        {"HTML body", 502, "<html><body><h1>Bad gateway</h1></body></html>", {{"Content-Type", "text/html"}},
         QStringLiteral("Management request failed")},
        {"numeric error", 500, R"({"error":42})", {}, QStringLiteral("Management request failed")},
        {"null error", 500, R"({"error":null})", {}, QStringLiteral("Management request failed")},
        {"no error member", 500, R"({"message":"x"})", {}, QStringLiteral("Management request failed")},
        {"array", 500, R"(["error"])", {}, QStringLiteral("Management request failed")},
        {"bare string", 500, R"("error")", {}, QStringLiteral("Management request failed")},
        {"empty body", 503, {}, {}, QStringLiteral("Management request failed")},
        {"empty error text", 409, errorJson({}), {}, QString()},
        {"server error", 500, errorJson(QStringLiteral("Database is down.")), {}, QStringLiteral("Database is down.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeManagementService service;
        service.on("*", "/v1/thing", [&](const FakeRequest&, FakeReply& reply) {
            reply.send(c.status, c.body, c.headers);
        });
        const Outcome out = outcomeOf([&] { return service.api().request({}, QStringLiteral("/v1/thing")); });
        EXPECT_EQ(out.kind, Outcome::Kind::http);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.description, c.message + QStringLiteral(" (HTTP %1)").arg(c.status));
    }
}

TEST(APITest, RedirectFailsWithItsStatusAndIsNeverFollowed)
{
    FakeManagementService target;
    FakeManagementService service;
    target.on("GET", "/v1/new", [](const FakeRequest&, FakeReply& reply) { reply.send(200, "{}"); });
    service.on("GET", "/v1/old", [&](const FakeRequest&, FakeReply& reply) {
        reply.send(302, "<html>moved</html>",
                   {{"Location", target.base().toEncoded() + "/v1/new"}, {"Content-Type", "text/html"}});
    });
    const Outcome out = outcomeOf([&] { return service.api().request({}, QStringLiteral("/v1/old")); });
    EXPECT_EQ(out.kind, Outcome::Kind::http);
    EXPECT_EQ(out.status, 302);
    EXPECT_EQ(out.description, u"Management request failed (HTTP 302)");
    EXPECT_EQ(target.connectionCount(), 0);

    // A caller that allows the redirect status receives it as the reply.
    const HttpsResponse allowed = service.api().request({}, QStringLiteral("/v1/old"), std::nullopt, QSet<int>{302});
    EXPECT_EQ(allowed.status, 302);
    EXPECT_EQ(allowed.body, "<html>moved</html>");
    EXPECT_EQ(target.connectionCount(), 0);
}

TEST(APITest, AllowedStatusesReplaceTheDefaultRange)
{
    struct Case {
        int status;
        std::optional<QSet<int>> allowed;
        bool succeeds;
    };
    const QSet<int> set{200, 202, 410};
    const Case cases[] = {
        {410, set, true},   {202, set, true},           {200, set, true},   {201, set, false},
        {404, set, false},  {200, std::nullopt, true},  {299, std::nullopt, true}, {201, std::nullopt, true},
        {300, std::nullopt, false}, {418, std::nullopt, false}, {410, std::nullopt, false},
        {200, QSet<int>{}, false},
    };
    FakeManagementService service;
    int status = 0;
    service.on("GET", "/v1/job", [&](const FakeRequest&, FakeReply& reply) {
        FakeManagementService::sendError(reply, status, QStringLiteral("gone"));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        status = c.status;
        const Outcome out =
            outcomeOf([&] { return service.api().request({}, QStringLiteral("/v1/job"), std::nullopt, c.allowed); });
        if (c.succeeds) {
            EXPECT_EQ(out.kind, Outcome::Kind::success);
            EXPECT_EQ(out.response.status, c.status);
            EXPECT_EQ(out.response.body, R"({"error":"gone"})");
            EXPECT_EQ(out.response.headers.value("content-type"), "application/json");
        } else {
            EXPECT_EQ(out.kind, Outcome::Kind::http);
            EXPECT_EQ(out.description, QStringLiteral("gone (HTTP %1)").arg(c.status));
        }
    }
}

TEST(APITest, RequestHeadersAndBody)
{
    struct Case {
        const char* name;
        std::optional<QString> token;
        std::optional<QJsonObject> body;
        QByteArray method;
        std::optional<QByteArray> authorization;
        std::optional<QByteArray> contentType;
        QByteArray sentBody;
    };
    const Case cases[] = {
        {"no token, GET", std::nullopt, std::nullopt, "GET", std::nullopt, std::nullopt, {}},
        {"empty token still sends the header", QString(), std::nullopt, "GET", "Bearer ", std::nullopt, {}},
        {"token", QStringLiteral("abc.DEF-123"), std::nullopt, "GET", "Bearer abc.DEF-123", std::nullopt, {}},
        {"empty map is a POST of {}", QStringLiteral("t"), QJsonObject(), "POST", "Bearer t", "application/json", "{}"},
        {"body as compact JSON", std::nullopt,
         QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada Lovelace")}, {QStringLiteral("n"), 2}}, "POST",
         std::nullopt, "application/json", R"({"n":2,"name":"Ada Lovelace"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeManagementService service;
        service.on("*", "/v1/echo", [](const FakeRequest&, FakeReply& reply) { reply.send(200, "{}"); });
        service.api(c.token).json<Empty>({}, QStringLiteral("/v1/echo"), c.body);
        const QList<FakeRequest> received = service.requests();
        ASSERT_EQ(received.size(), 1);
        const FakeRequest& r = received.first();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.headers.value("Authorization"), c.authorization);
        EXPECT_EQ(r.headers.values("Authorization").size(), c.authorization ? 1 : 0);
        EXPECT_EQ(r.headers.value("Content-Type"), c.contentType);
        EXPECT_EQ(r.body, c.sentBody);
        for (const char* absent : {"Cookie", "Expect", "Accept-Encoding"})
            EXPECT_FALSE(r.headers.contains(absent)) << absent;
    }
}

TEST(APITest, TokenWithALineBreakIsRefusedBeforeAnyTraffic)
{
    FakeManagementService service;
    const Outcome out = outcomeOf(
        [&] { return service.api(QStringLiteral("t\r\nX-Admin: 1")).request({}, QStringLiteral("/v1/me")); });
    EXPECT_EQ(out.kind, Outcome::Kind::transport);
    EXPECT_EQ(service.connectionCount(), 0);
}

TEST(APITest, DecodingFailuresPassOnUnchanged)
{
    QByteArray body; // outlives the server's threads
    FakeManagementService service;
    service.on("GET", "/v1/record", [&](const FakeRequest&, FakeReply& reply) { reply.send(200, body); });
    const API api = service.api();
    struct Case {
        QByteArray body;
        Outcome::Kind padded;
        Outcome::Kind empty;
    };
    const Case cases[] = {
        {R"({"pad":"x","other":1})", Outcome::Kind::success, Outcome::Kind::success},
        {"{}", Outcome::Kind::decoding, Outcome::Kind::success},
        {"null", Outcome::Kind::decoding, Outcome::Kind::success},
        {R"({"pad":5})", Outcome::Kind::decoding, Outcome::Kind::success},
        {"", Outcome::Kind::decoding, Outcome::Kind::decoding},
        {"<html>", Outcome::Kind::decoding, Outcome::Kind::decoding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        body = c.body;
        EXPECT_EQ(outcomeOf([&] { api.json<Padded>({}, QStringLiteral("/v1/record")); }).kind, c.padded);
        EXPECT_EQ(outcomeOf([&] { api.json<Empty>({}, QStringLiteral("/v1/record")); }).kind, c.empty);
    }
}

// Slow on purpose (about 7 s): the real limits of the transport bound every
// exchange, whatever the request's own. Short limits are tested with the
// HTTPS client itself.
TEST(APITest, RealTimeLimits_StallEndsAfter5sAndDripAfter7s)
{
    const API::Transport real;
    EXPECT_EQ(real.idleTimeout(), 5s);
    EXPECT_EQ(real.totalTimeout(), 7s);
    EXPECT_EQ(API::sharedTransport()->idleTimeout(), 5s);
    EXPECT_EQ(API::sharedTransport()->totalTimeout(), 7s);

    FakeManagementService service;
    service.on("GET", "/v1/stall", [](const FakeRequest&, FakeReply& reply) { reply.stallAfterHead(200); });
    service.on("GET", "/v1/drip", [](const FakeRequest&, FakeReply& reply) { reply.drip(200, " ", 200ms); });
    const API api = service.api();
    const auto timed = [&](const char* path) {
        return std::async(std::launch::async, [&api, path] {
            const auto start = std::chrono::steady_clock::now();
            const Outcome out = outcomeOf([&] { return api.request({}, QString::fromUtf8(path)); });
            return std::pair(out.kind, std::chrono::steady_clock::now() - start);
        });
    };
    auto stall = timed("/v1/stall");
    auto drip = timed("/v1/drip");
    const auto [stallKind, stallTime] = stall.get();
    const auto [dripKind, dripTime] = drip.get();
    EXPECT_EQ(stallKind, Outcome::Kind::transport);
    EXPECT_GE(stallTime, 5s);
    EXPECT_LT(stallTime, 7s);
    EXPECT_EQ(dripKind, Outcome::Kind::transport);
    EXPECT_GE(dripTime, 7s);
    EXPECT_LT(dripTime, 9s);
}

TEST(APITest, CancellationInMidTransferReturnsPromptly)
{
    FakeManagementService service;
    std::latch streaming(1);
    service.on("GET", "/v1/drip", [&](const FakeRequest&, FakeReply& reply) {
        reply.drip(200, " ", 20ms, [&] { streaming.count_down(); });
    });
    std::stop_source stop;
    const API api = service.api(std::nullopt, 30s, 60s);
    auto call = std::async(std::launch::async,
                           [&] { return outcomeOf([&] { return api.request(stop.get_token(), QStringLiteral("/v1/drip")); }); });
    streaming.wait();
    const auto start = std::chrono::steady_clock::now();
    stop.request_stop();
    const Outcome out = call.get();
    EXPECT_EQ(out.kind, Outcome::Kind::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(APITest, UntrustedCertificateFailsAsTheTransportsError)
{
    const TestPki otherCa;
    FakeManagementService service(
        FakeHttpsServer::Options{otherCa.issue({{QStringLiteral("localhost")}, {QStringLiteral("127.0.0.1")}})});
    service.on("GET", "/v1/me", [](const FakeRequest&, FakeReply& reply) { reply.send(200, "{}"); });
    try {
        service.api(QStringLiteral("secret")).json<Empty>({}, QStringLiteral("/v1/me"));
        ADD_FAILURE() << "an untrusted server was accepted";
    } catch (const HttpsError& e) {
        EXPECT_EQ(e.kind(), HttpsError::Kind::certificate);
    }
    EXPECT_TRUE(service.requests().isEmpty());
}
