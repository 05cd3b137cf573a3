/*
 * Puts the mount path in front of routes as they are registered and takes it off recorded paths
 * again, so tests name the same short path on both sides, and builds API values that trust the
 * test CA.
 */
#include "fakes/FakeManagementService.h"

namespace ov::test {

API FakeManagementService::api(std::optional<QString> token, std::chrono::milliseconds idleTimeout,
                               std::chrono::milliseconds totalTimeout) const
{
    auto transport = std::make_shared<const API::Transport>(HttpsConfiguration{TestPki::shared().caFile()},
                                                            idleTimeout, totalTimeout);
    return API(base(), std::move(token), std::move(transport));
}

void FakeManagementService::on(const QByteArray& method, const QString& route, FakeHttpsServer::Handler handler)
{
    server_.on(method, mountPath + route, std::move(handler));
}

QList<FakeRequest> FakeManagementService::requests() const
{
    QList<FakeRequest> requests = server_.requests();
    // Edits the copy only. The slash in the test leaves a path such as /orvane-managementx whole,
    // and it stays in the shortened path.
    for (FakeRequest& request : requests)
        if (request.path.startsWith(mountPath + u'/'))
            request.path.remove(0, mountPath.size());
    return requests;
}

void FakeManagementService::sendError(FakeReply& reply, int status, const QString& message)
{
    reply.sendJson(status, QJsonObject{{QStringLiteral("error"), message}});
}

} // namespace ov::test
