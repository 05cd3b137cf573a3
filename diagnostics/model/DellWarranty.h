#pragma once

#include "diagnostics/model/DiagnosticResult.h"
#include "platform/HttpsClient.h"
#include "service/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <stop_token>

// Warranty coverage of a Dell computer by its service tag, from Dell's web
// API. Nothing in the console's own flows calls it.
namespace ov::DellWarranty {

// One entitlement as the API reports it.
struct Coverage {
    std::optional<QString> serviceLevelDescription;
    // ISO 8601
    std::optional<QString> startDate;
    std::optional<QString> endDate;

    static Coverage decodeJson(const json::Object& o);
    bool operator==(const Coverage&) const = default;
};

struct Asset {
    QString serviceTag;
    std::optional<QList<Coverage>> entitlements;

    static Asset decodeJson(const json::Object& o);
};

// Where the lookup goes and what its HTTPS requests trust.
struct Gateway {
    QUrl base = QUrl(QStringLiteral("https://apigtwb2c.us.dell.com"));
    HttpsConfiguration https;
};

// Largest reply of either request, announced or streamed.
inline constexpr qint64 maxReplyBytes = 2097152;

// Signs in with the API client's id and secret, which the caller supplies at
// run time (never built in, never written anywhere), and returns the
// coverages of the asset whose tag is `serial`. Throws OVError::invalid for a
// bad tag, a refused status or no matching asset; transport and decoding
// failures pass on; Cancelled when stopped.
QList<Coverage> lookup(const QString& serial, const QString& clientID, const QString& secret,
                       std::stop_token stop = {}, const Gateway& gateway = {});

// "Coverage", "Status", "Starts", "Expires", one row per coverage; the status
// is judged against `now`.
DiagnosticTable table(const QList<Coverage>& coverages, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace ov::DellWarranty
