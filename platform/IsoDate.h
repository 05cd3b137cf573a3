#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace ov {

// An internet date-time of ISO 8601 ("2024-05-01T12:30:00Z",
// "2024-05-01T12:30:00.250+02:00"): date, "T", time with seconds, optional
// fraction, and "Z" or a numeric offset. Anything else, or a day or time that
// does not exist, gives nothing. The result is in UTC.
std::optional<QDateTime> parseInternetDateTime(const QString& text);

} // namespace ov
