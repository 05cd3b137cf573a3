#pragma once

// The fake management service: a FakeHttpsServer mounted at the service's base
// path, and API values that reach it with the test CA trusted.
//
//     FakeManagementService service;
//     service.on("GET", "/v1/me", [](const FakeRequest&, FakeReply& reply) {
//         reply.sendJson(200, QJsonObject{{"displayName", "Ada"}});
//     });
//     const API api = service.api(QStringLiteral("token"));
//     api.json<Operator>(stop, QStringLiteral("/v1/me"));
//     EXPECT_EQ(service.requests().first().path, "/v1/me");
//
// Routes and recorded paths are below the mount ("/v1/..."); everything else
// about handlers and patterns is FakeHttpsServer's. Each later fake (devices,
// sign-in, support sessions...) adds its routes through on(), and tests can
// override one by adding the same route again.

#include "fakes/FakeHttpsServer.h"
#include "service/API.h"

#include <QJsonObject>

namespace ov::test {

class FakeManagementService {
public:
    static inline const QString mountPath = QStringLiteral("/orvane-management");

    FakeManagementService() = default;
    explicit FakeManagementService(FakeHttpsServer::Options options) : server_(std::move(options)) {}

    // An API for this service. The limits default to the real ones; tests of
    // time-outs pass short ones.
    API api(std::optional<QString> token = std::nullopt,
            std::chrono::milliseconds idleTimeout = std::chrono::seconds(5),
            std::chrono::milliseconds totalTimeout = std::chrono::seconds(7)) const;
    QUrl base() const { return server_.url(mountPath); }

    void on(const QByteArray& method, const QString& route, FakeHttpsServer::Handler handler);

    // Requests received so far, with paths below the mount.
    QList<FakeRequest> requests() const;
    int connectionCount() const { return server_.connectionCount(); }

    FakeHttpsServer& server() { return server_; }

    // {"error": message} with the given status.
    static void sendError(FakeReply& reply, int status, const QString& message);

private:
    FakeHttpsServer server_;
};

} // namespace ov::test
