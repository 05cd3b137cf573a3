#pragma once

// A real HTTPS/1.1 server on 127.0.0.1, in the test process, for the peers we
// fake (the management service, a WinRM endpoint, download hosts). It serves
// with a certificate of the test CA (TestPki), so clients keep every TLS check
// on. It records every request it receives and answers through handlers the
// test registers per route; a handler may also misbehave on purpose (stall,
// drip, wrong lengths, drop the connection).
//
// Adding a route:
//
//     FakeHttpsServer server;
//     server.on("GET", "/v1/devices/*/summary", [](const FakeRequest& request, FakeReply& reply) {
//         if (request.headers.value("Authorization") != "Bearer t")
//             return reply.sendJson(401, QJsonObject{{"error", "Sign in again."}});
//         reply.sendJson(200, QJsonObject{{"ok", true}});
//     });
//
// A pattern is a path whose "*" segments match any one segment. The method
// "*" matches any method. A route added later wins over an earlier one that
// matches too, so a test can override the defaults of a fake built on this
// server. A request that no route matches gets 404 with a JSON "error".
//
// Handlers run on the connection's own thread; one connection is served at a
// time per thread, and several connections run at once. Whatever a handler
// captures by reference must be declared before the server, so that it lives
// until the server's destructor has joined those threads. A connection stays
// open for the next request after a reply sent with send(), sendJson(),
// sendChunked() or endChunks(); after anything else it is closed.

#include "fakes/TestPki.h"
#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ov::test {

struct FakeRequest {
    QByteArray method;
    // The request target as sent: path and query.
    QByteArray target;
    // The path of the target without its query, not percent-decoded.
    QString path;
    QByteArray query;
    HttpHeaders headers;
    QByteArray body;
    // 1 for the first TLS connection the server accepted, 2 for the next...
    int connection = 0;
};

// The reply side of one request, given to its handler.
class FakeReply {
public:
    // A whole reply with Content-Length (unless `headers` already has one).
    void send(int status, const QByteArray& body = {}, HttpHeaders headers = {});
    // A whole reply of JSON text, Content-Type application/json.
    void sendJson(int status, const QJsonValue& value, HttpHeaders headers = {});
    // A whole reply in chunks of `chunkSize` bytes, without Content-Length.
    void sendChunked(int status, const QByteArray& body, qsizetype chunkSize = 16384, HttpHeaders headers = {});

    // Pieces, for replies that misbehave. sendHead writes the status line and
    // exactly the given headers.
    bool sendHead(int status, const HttpHeaders& headers);
    bool write(QByteArrayView bytes);
    bool writeChunk(QByteArrayView bytes);
    bool endChunks();

    // A head announcing Content-Length `announcedLength` (chunked when absent),
    // then nothing more until the client hangs up.
    void stallAfterHead(int status, std::optional<qint64> announcedLength = std::nullopt);
    // A chunked head, then `piece` as one chunk every `interval` until the
    // client hangs up; `started` runs once the first chunk is out.
    void drip(int status, QByteArrayView piece, std::chrono::milliseconds interval,
              const std::function<void()>& started = {});

    // Waits up to `duration`; false when the client has gone or the server stops.
    bool pause(std::chrono::milliseconds duration);
    // Sends nothing more until the client hangs up or the server stops.
    void stall();
    // Closes the connection once the handler returns.
    void closeAfterwards() { keepAlive_ = false; }

    // False once a write failed or the client hung up.
    bool clientConnected() const { return !gone_; }

private:
    friend class FakeHttpsServer;
    FakeReply(void* ssl, int socket) : ssl_(ssl), socket_(socket) {}
    bool waitReadable(int timeoutMs);

    void* ssl_;
    int socket_;
    bool gone_ = false;
    bool complete_ = false;
    bool keepAlive_ = true;
};

class FakeHttpsServer {
public:
    using Handler = std::function<void(const FakeRequest&, FakeReply&)>;

    struct Options {
        // Default: the loopback certificate of TestPki::shared().
        std::optional<TlsIdentity> identity;
        // Host used by url(); the server listens on 127.0.0.1 whatever it is.
        QString host = QStringLiteral("127.0.0.1");
        // 0: any free port.
        quint16 port = 0;
    };

    FakeHttpsServer();
    explicit FakeHttpsServer(Options options);
    // Stops at once: stalled and dripping handlers return, open connections close.
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer&) = delete;
    FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

    quint16 port() const { return port_; }
    // https://<host>:<port><path>
    QUrl url(const QString& path = {}) const;

    void on(const QByteArray& method, const QString& pattern, Handler handler);

    // Every request received so far, in order of arrival.
    QList<FakeRequest> requests() const;
    // TCP connections accepted so far, whether or not TLS succeeded on them.
    int connectionCount() const { return connections_.load(); }

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };

    void acceptLoop();
    void serve(int socket, int number);
    Handler handlerFor(const FakeRequest& request) const;

    Options options_;
    void* context_ = nullptr;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<int> connections_ = 0;

    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::vector<Route> routes_;
    QList<FakeRequest> requests_;
    std::vector<int> openSockets_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

} // namespace ov::test
