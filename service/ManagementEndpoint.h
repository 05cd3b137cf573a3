#pragma once

#include <QString>
#include <QUrl>

namespace ov {

// The check of a management service address: an https URL with a host and
// nothing else but a plain path (no user, password, query, fragment, percent
// escape, backslash, "." or ".." segment). Returns it without trailing
// slashes; throws OVError "Invalid management URL." or, for another scheme,
// "An HTTPS management URL is required.".
QUrl endpoint(const QString& text);

} // namespace ov
