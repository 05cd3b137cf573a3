#include "collect/mac/SystemInformation.h"

#include <QStringList>

#include <cmath>

namespace ov {

QString SystemInformation::uptimeDisplay(double seconds)
{
    // 2^63: the largest magnitude that still converts to a signed 64-bit count.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= kLimit)
        return QStringLiteral("—");
    qint64 rest = static_cast<qint64>(seconds);
    const struct {
        qint64 size;
        char16_t unit;
    } units[] = {{86'400, u'd'}, {3'600, u'h'}, {60, u'm'}, {1, u's'}};
    QStringList parts;
    bool started = false;
    int counted = 0;
    for (const auto& unit : units) {
        const qint64 value = rest / unit.size;
        rest %= unit.size;
        if (value != 0)
            started = true;
        if (!started)
            continue;
        // Three units at most, counted from the largest one that is not zero.
        if (counted++ == 3)
            break;
        if (value != 0)
            parts.append(QString::number(value) + QChar(unit.unit));
    }
    if (parts.isEmpty())
        return QStringLiteral("0s");
    return parts.join(u' ');
}

} // namespace ov
