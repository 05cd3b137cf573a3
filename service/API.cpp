/*
 * Sends requests to the management service and turns replies it does not accept into OVError.
 * API::request() checks the route, builds the request and hands it to the transport, which
 * tightens the time limits before the HTTPS client runs it. The reply then passes the status
 * check, and only an accepted one returns to the caller.
 */
#include "service/API.h"

#include "platform/HttpsError.h"
#include "platform/Text.h"
#include "service/OVError.h"

#include <algorithm>

namespace ov {

namespace {

// The failure text of a refused reply: the service's own "error" text when it
// sent one, cut to what a status line can hold.
QString failureMessage(const QByteArray& body)
{
    try {
        // toObject() gives an empty object for any other JSON value, so a reply such as a bare
        // array ends at the fixed text below, as does a body that fails to parse.
        const QJsonValue value = json::parse(body);
        const QJsonValue error = value.toObject().value(QStringLiteral("error"));
        if (value.isObject() && error.isString())
            return text::graphemePrefix(error.toString(), 256);
    } catch (const json::DecodingError&) {
    }
    return QStringLiteral("Management request failed");
}

} // namespace

API::Transport::Transport(HttpsConfiguration https, std::chrono::milliseconds idleTimeout,
                          std::chrono::milliseconds totalTimeout)
    : client_(std::move(https)), idleTimeout_(idleTimeout), totalTimeout_(totalTimeout)
{
}

HttpsResponse API::Transport::send(HttpsRequest request, std::stop_token stop) const
{
    // The shorter limit wins. request() asks for 60 seconds each, so the default transport brings
    // them down to 5 idle and 7 in total; a transport with longer limits still leaves them at 60.
    request.limits.idleTimeout = std::min(request.limits.idleTimeout, idleTimeout_);
    request.limits.totalTimeout = std::min(request.limits.totalTimeout, totalTimeout_);
    return client_.send(request, std::move(stop));
}

std::shared_ptr<const API::Transport> API::sharedTransport()
{
    static const std::shared_ptr<const Transport> transport = std::make_shared<const Transport>();
    return transport;
}

API::API(QUrl base, std::optional<QString> token, std::shared_ptr<const Transport> transport)
    : base(std::move(base)), token(std::move(token)), transport(std::move(transport))
{
}

HttpsResponse API::request(std::stop_token stop, const QString& path, const std::optional<QJsonObject>& body,
                           const std::optional<QSet<int>>& allowed, qint64 maxBytes) const
{
    // The path is appended to the base as plain text, so it must begin with a slash: otherwise its
    // first characters could become part of the host name.
    if (!path.startsWith(QStringLiteral("/v1/")))
        throw OVError::invalid(QStringLiteral("Invalid management route."));
    const QUrl url(base.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (!url.isValid())
        throw OVError::invalid(QStringLiteral("Invalid management route."));

    HttpsRequest request;
    request.url = url;
    request.limits.idleTimeout = std::chrono::seconds(60);
    request.limits.totalTimeout = std::chrono::seconds(60);
    request.limits.maxBytes = maxBytes;
    if (token)
        request.headers.append("Authorization", "Bearer " + token->toUtf8());
    // The presence of a body decides the method: even an empty object makes a POST.
    if (body) {
        request.method = "POST";
        request.headers.append("Content-Type", "application/json");
        request.body = json::write(*body);
    }

    HttpsResponse response;
    try {
        response = transport->send(request, std::move(stop));
    } catch (const HttpsError& e) {
        if (e.kind() == HttpsError::Kind::tooLarge)
            throw OVError::invalid(QStringLiteral("Management response is too large."));
        throw;
    }
    if (response.status <= 0)
        throw OVError::invalid(QStringLiteral("Invalid management response."));

    // A given set replaces the default range instead of adding to it: with only 404 in it, a 200
    // is refused.
    const bool accepted = allowed ? allowed->contains(response.status)
                                  : response.status >= 200 && response.status <= 299;
    if (!accepted)
        throw OVError::http(response.status, failureMessage(response.body));
    return response;
}

} // namespace ov
