/*
 * Checks the shape of the text with one anchored pattern, then the values, and converts the result
 * to UTC.
 */
#include "platform/IsoDate.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace ov {

std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,9}))?"
        "(?:(Z)|([+-])([0-9]{2}):?([0-9]{2}))")));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    // Padded to three digits, then cut: "5" becomes 500 ms, "25" 250 ms and "123456" 123 ms.
    if (m.hasCaptured(7))
        milliseconds = m.captured(7).leftJustified(3, u'0').left(3).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // "+02:00" gives 7200 s, so 12:30 becomes 10:30 in UTC; "-05:30" gives -19800 s. With "Z" the
    // offset stays 0.
    int offset = 0;
    if (!m.hasCaptured(8)) {
        if (number(10) > 23 || number(11) > 59)
            return std::nullopt;
        offset = (number(10) * 3600 + number(11) * 60) * (m.captured(9) == u"-" ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

} // namespace ov
