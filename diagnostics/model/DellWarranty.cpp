/*
 * Looks up the warranty coverages of a service tag with two HTTPS requests and turns them into a
 * display table. lookup() checks the tag, posts the client credentials for an access token, then
 * sends that token with the asset query, so the second request cannot start before the first has
 * succeeded. Both pass through exchange(), which sets the limits and turns a status outside 200 to
 * 299 into an error. table() sends nothing: it judges the coverages against the instant it is
 * given. No token is kept from one lookup to the next.
 */
#include "diagnostics/model/DellWarranty.h"

#include "platform/IsoDate.h"
#include "platform/Text.h"
#include "service/OVError.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace ov::DellWarranty {

namespace {

struct TokenReply {
    QString accessToken;

    static TokenReply decodeJson(const json::Object& o) { return {o.get<QString>(u"access_token")}; }
};

// Only the unreserved characters stay; text that is not valid UTF-16 is sent empty.
QByteArray formValue(const QString& value)
{
    if (!value.isValidUtf16())
        return {};
    // Encoding keeps a value inside its own form field: "a&b=c" goes out as "a%26b%3Dc", while a
    // raw "&" would start another field.
    return value.toUtf8().toPercentEncoding();
}

HttpsResponse exchange(HttpsRequest request, const Gateway& gateway, std::stop_token stop)
{
    // The request is a by-value copy, so these limits replace whatever the caller set and leave
    // the caller's own object unchanged.
    request.limits.idleTimeout = std::chrono::seconds(20);
    request.limits.totalTimeout = std::chrono::seconds(60);
    request.limits.maxBytes = maxReplyBytes;
    HttpsResponse response = HttpsClient(gateway.https).send(request, std::move(stop));
    // A redirect is never followed: its 3xx reply fails here like any other status.
    if (response.status < 200 || response.status > 299)
        throw OVError::invalid(QStringLiteral("Dell TechDirect returned HTTP %1. Check your API access and try again.")
                                   .arg(response.status));
    return response;
}

QUrl endpoint(const Gateway& gateway, const QString& path)
{
    QUrl url = gateway.base;
    // setPath replaces the whole path, so a path in the gateway's base is dropped while its
    // scheme, host and port stay.
    url.setPath(path);
    return url;
}

QString cell(const std::optional<QString>& date)
{
    // The date is cut, not parsed: "2025-03-01T00:00:00Z" shows as "2025-03-01", and text that
    // does not parse is still shown although its status is "Unknown".
    return date ? text::graphemePrefix(*date, 10) : QStringLiteral("—");
}

std::optional<QDateTime> parsed(const std::optional<QString>& date)
{
    return date ? parseInternetDateTime(*date) : std::nullopt;
}

QString status(const Coverage& coverage, const QDateTime& now)
{
    // The end is judged before the start, so a coverage that has ended reads "Expired" even when
    // its start is missing or unreadable.
    const std::optional<QDateTime> end = parsed(coverage.endDate);
    if (!end)
        return QStringLiteral("Unknown");
    if (*end < now)
        return QStringLiteral("Expired");
    const std::optional<QDateTime> start = parsed(coverage.startDate);
    if (!start)
        return QStringLiteral("Unknown");
    if (*start <= now)
        return QStringLiteral("Active");
    return QStringLiteral("Upcoming");
}

} // namespace

Coverage Coverage::decodeJson(const json::Object& o)
{
    return {o.optional<QString>(u"serviceLevelDescription"), o.optional<QString>(u"startDate"),
            o.optional<QString>(u"endDate")};
}

Asset Asset::decodeJson(const json::Object& o)
{
    return {o.get<QString>(u"serviceTag"), o.optional<QList<Coverage>>(u"entitlements")};
}

QList<Coverage> lookup(const QString& serial, const QString& clientID, const QString& secret, std::stop_token stop,
                       const Gateway& gateway)
{
    // The anchored pattern must match the whole text: "ABC1234" passes, "ABC12345" and "ABC 123"
    // do not. A tag that passes therefore needs no escaping in the query.
    static const QRegularExpression tag(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{7}")));
    if (!tag.match(serial).hasMatch())
        throw OVError::invalid(QStringLiteral("Enter a seven-character Dell service tag."));

    HttpsRequest tokenRequest;
    tokenRequest.method = "POST";
    tokenRequest.url = endpoint(gateway, QStringLiteral("/auth/oauth/v2/token"));
    tokenRequest.headers.append("Content-Type", "application/x-www-form-urlencoded");
    tokenRequest.body = "grant_type=client_credentials&client_id=" + formValue(clientID) + "&client_secret="
                        + formValue(secret);
    const QString token = json::decodeBytes<TokenReply>(exchange(tokenRequest, gateway, stop).body).accessToken;

    HttpsRequest assetRequest;
    assetRequest.url = endpoint(gateway, QStringLiteral("/PROD/sbil/eapi/v5/asset-entitlements"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("servicetags"), serial);
    assetRequest.url.setQuery(query);
    assetRequest.headers.append("Authorization", "Bearer " + token.toUtf8());
    assetRequest.headers.append("Accept", "application/json");
    const auto assets = json::decodeBytes<QList<Asset>>(exchange(assetRequest, gateway, stop).body);

    for (const Asset& asset : assets) {
        // The tag may come back in another letter case than it was typed. A matching asset without
        // entitlements gives an empty list, which is different from the error for no matching
        // asset.
        if (asset.serviceTag.compare(serial, Qt::CaseInsensitive) == 0)
            return asset.entitlements.value_or(QList<Coverage>{});
    }
    throw OVError::invalid(QStringLiteral("Dell did not return a matching asset for this service tag."));
}

DiagnosticTable table(const QList<Coverage>& coverages, const QDateTime& now)
{
    DiagnosticTable result;
    result.columns = {QStringLiteral("Coverage"), QStringLiteral("Status"), QStringLiteral("Starts"),
                      QStringLiteral("Expires")};
    for (const Coverage& coverage : coverages)
        result.rows << QStringList{coverage.serviceLevelDescription.value_or(QStringLiteral("—")),
                                   status(coverage, now), cell(coverage.startDate), cell(coverage.endDate)};
    return result;
}

} // namespace ov::DellWarranty
