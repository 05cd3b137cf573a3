/*
 * Writes byte counts and durations as short text for a locale, and limits unsigned counts to the
 * signed range. byteCount() settles the sign and leaves the rest to magnitude(), which picks the
 * unit, rounds, and drops idle zeros through trimFraction().
 */
#include "platform/Formatters.h"

#include <array>
#include <cmath>
#include <limits>

namespace ov::format {

namespace {

// Removes zeros only behind the decimal point: "1.50" becomes "1.5", while "120" has no point and
// keeps its zero.
QString trimFraction(QString number, const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    const qsizetype at = number.lastIndexOf(point);
    if (at < 0)
        return number;
    qsizetype end = number.size();
    while (end > at + point.size() && number.at(end - 1) == locale.zeroDigit().at(0))
        --end;
    // Only zeros followed the point, so the point goes too: "2.00" becomes "2".
    if (end == at + point.size())
        end = at;
    number.truncate(end);
    return number;
}

QString magnitude(quint64 bytes, ByteCountStyle style, const QLocale& locale)
{
    // The limit for plain bytes depends on the style: 1,000 bytes is "1 KB" as a file size but
    // stays in bytes as memory.
    if (bytes < 1000 || (style == ByteCountStyle::memory && bytes < 1024)) {
        const QString n = locale.toString(bytes);
        return bytes == 1 ? n + QStringLiteral(" byte") : n + QStringLiteral(" bytes");
    }
    static const std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    static const std::array<int, 6> digits{0, 1, 2, 2, 2, 2};
    const double base = style == ByteCountStyle::file ? 1000.0 : 1024.0;
    // The first division already yields kilobytes, which is why unit 0 is "KB". For example,
    // 1,536,000 bytes in file style starts as 1,536, becomes 1.536 in the loop and is written "1.5
    // MB".
    double value = double(bytes) / base;
    std::size_t unit = 0;
    while (unit + 1 < units.size() && value >= base) {
        value /= base;
        ++unit;
    }
    // Rounding can carry into the next unit: 999,999 bytes is "1 MB", not "1,000 KB".
    const double scale = std::pow(10.0, digits[unit]);
    double rounded = std::round(value * scale) / scale;
    if (rounded >= base && unit + 1 < units.size()) {
        ++unit;
        // Starts again from the unrounded value, because the next unit may show more digits.
        // 999,960,000 bytes is 999.96 MB, which rounds to 1,000.0; divided again it is 0.99996,
        // shown as "1 GB".
        rounded = std::round(value / base * std::pow(10.0, digits[unit])) / std::pow(10.0, digits[unit]);
    }
    return trimFraction(locale.toString(rounded, 'f', digits[unit]), locale) + QLatin1Char(' ')
        + QLatin1String(units[unit]);
}

} // namespace

QString byteCount(qint64 bytes, ByteCountStyle style, const QLocale& locale)
{
    if (bytes < 0) {
        // The magnitude of the smallest value does not fit a signed 64-bit number.
        const quint64 size = quint64(0) - quint64(bytes);
        return locale.negativeSign() + magnitude(size, style, locale);
    }
    return magnitude(quint64(bytes), style, locale);
}

qint64 cappedToInt64(quint64 value)
{
    constexpr quint64 largest = quint64(std::numeric_limits<qint64>::max());
    return value > largest ? std::numeric_limits<qint64>::max() : qint64(value);
}

QString abbreviatedDuration(quint64 seconds, const QLocale& locale)
{
    // Days are unbounded, while the other units are remainders of the next larger one. 90,061
    // seconds gives 1, 1, 1 and 1, and the limit of three parts makes that "1d 1h 1m".
    const std::array<quint64, 4> values{seconds / 86'400, seconds / 3'600 % 24, seconds / 60 % 60,
                                        seconds % 60};
    static const std::array<char, 4> units{'d', 'h', 'm', 's'};
    QStringList parts;
    for (std::size_t i = 0; i < values.size() && parts.size() < 3; ++i) {
        if (values[i] != 0)
            parts << locale.toString(values[i]) + QLatin1Char(units[i]);
    }
    if (parts.isEmpty())
        return locale.toString(0) + QLatin1Char('s');
    return parts.join(QLatin1Char(' '));
}

} // namespace ov::format
