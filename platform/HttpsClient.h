#pragma once

#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace ov {

// What the requests of one client trust. Certificate and host-name checks are
// always on; only the set of trusted roots can be chosen.
struct HttpsConfiguration {
    // PEM file holding the only roots to trust; empty: the system's trust store.
    QString caFile;
};

// Bounds of one exchange; each caller states its own.
struct HttpsLimits {
    // Longest wait for more data, connection and handshake included.
    std::chrono::milliseconds idleTimeout{60000};
    // Longest time for the whole exchange.
    std::chrono::milliseconds totalTimeout{60000};
    // Largest body accepted, whether announced by Content-Length or streamed.
    qint64 maxBytes = 2097152;
};

struct HttpsRequest {
    QByteArray method = "GET";
    QUrl url;
    // Sent exactly as given; the transport adds only what HTTP needs (Host,
    // Content-Length) and never cookies or credentials of its own.
    HttpHeaders headers;
    QByteArray body;
    HttpsLimits limits;
    // When set, body bytes go here as they arrive instead of into the response.
    // An exception thrown from it ends the transfer and is passed on.
    std::function<void(QByteArrayView)> bodySink;
};

struct HttpsResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
};

// One connection that stays open between requests, for exchanges whose legs
// must share it (challenge-response sign-in). Use from one thread at a time.
//
// send() blocks until the reply is complete. A redirect is never followed: the
// 3xx reply is the response. Failures throw HttpsError; a requested stop ends
// the transfer promptly and throws Cancelled.
class HttpsConnection {
public:
    explicit HttpsConnection(HttpsConfiguration configuration = {});
    ~HttpsConnection();
    HttpsConnection(HttpsConnection&&) noexcept;
    HttpsConnection& operator=(HttpsConnection&&) noexcept;

    HttpsResponse send(const HttpsRequest& request, std::stop_token stop);

private:
    struct Handles;
    HttpsConfiguration configuration_;
    std::unique_ptr<Handles> handles_;
};

// A fresh connection for every request. Keeps no state between requests: no
// cookies, no credentials, no cache. Safe to share between threads.
class HttpsClient {
public:
    explicit HttpsClient(HttpsConfiguration configuration = {});

    HttpsResponse send(const HttpsRequest& request, std::stop_token stop) const;
    const HttpsConfiguration& configuration() const { return configuration_; }

private:
    HttpsConfiguration configuration_;
};

} // namespace ov
