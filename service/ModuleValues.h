#pragma once

#include "platform/Bundle.h"
#include "service/Json.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace ov {

// CFBundleShortVersionString of the main bundle when it is a string, else "0.0.0".
// Read once, on first use.
const QString& appVersion();
// OrvaneBuildMode of the main bundle when it is a string, else absent.
const std::optional<QString>& appBuildMode();
// The base address of the hosted management service: https, the host fixed at
// build time, path "/orvane-management", no trailing slash, no query.
const QUrl& hostedEndpoint();

// The same lookups for any bundle, without caching.
QString appVersionOf(const Bundle& bundle);
std::optional<QString> appBuildModeOf(const Bundle& bundle);

// A record as a generic JSON value, written and read back through the JSON text.
template <class T>
QJsonValue jsonObject(const T& value)
{
    return json::parse(json::write(json::encode(value)));
}

} // namespace ov
