#pragma once

#include "platform/HttpsClient.h"
#include "service/Json.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

namespace ov {

// The client of the management service: its base address and the bearer
// token. Every call of the console to the service goes through request() or
// json(); each caller names its route, body, accepted statuses and cap.
struct API {
    static constexpr qint64 defaultMaxBytes = 2097152;

    // The HTTPS session of the service: what it trusts and how long an
    // exchange may take. Its limits bound those of every request sent through it.
    class Transport {
    public:
        explicit Transport(HttpsConfiguration https = {},
                           std::chrono::milliseconds idleTimeout = std::chrono::seconds(5),
                           std::chrono::milliseconds totalTimeout = std::chrono::seconds(7));

        HttpsResponse send(HttpsRequest request, std::stop_token stop) const;

        std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }
        std::chrono::milliseconds totalTimeout() const { return totalTimeout_; }

    private:
        HttpsClient client_;
        std::chrono::milliseconds idleTimeout_;
        std::chrono::milliseconds totalTimeout_;
    };

    // The one transport of the process (system trust, 5 s idle, 7 s whole),
    // made on first use.
    static std::shared_ptr<const Transport> sharedTransport();

    explicit API(QUrl base, std::optional<QString> token = std::nullopt,
                 std::shared_ptr<const Transport> transport = sharedTransport());

    QUrl base;
    std::optional<QString> token;
    // Tests hand in one that trusts their CA; the console never replaces it.
    std::shared_ptr<const Transport> transport;

    // Sends one request: a GET, or a POST of `body` as JSON. Returns the reply
    // when its status is in `allowed` (absent: 200 to 299). Throws
    // OVError::invalid for a bad route, an odd reply or one over `maxBytes`,
    // OVError::http for a refused status (redirects included, never followed),
    // and passes transport failures and Cancelled on unchanged.
    HttpsResponse request(std::stop_token stop, const QString& path,
                          const std::optional<QJsonObject>& body = std::nullopt,
                          const std::optional<QSet<int>>& allowed = std::nullopt,
                          qint64 maxBytes = defaultMaxBytes) const;

    // request() with the default statuses, then the strict decoder; its
    // failures pass on unchanged. Callers that ignore the reply ask for Empty.
    template <class T>
    T json(std::stop_token stop, const QString& path, const std::optional<QJsonObject>& body = std::nullopt,
           qint64 maxBytes = defaultMaxBytes) const
    {
        return ::ov::json::decodeBytes<T>(request(std::move(stop), path, body, std::nullopt, maxBytes).body);
    }
};

} // namespace ov
