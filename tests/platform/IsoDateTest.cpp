/*
 * Feeds a table of texts to parseInternetDateTime and compares each answer with a UTC instant, or
 * with nullopt where the text must be refused.
 */
#include "platform/IsoDate.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ov;
using namespace Qt::StringLiterals;

TEST(InternetDateTime, AcceptedAndRefused)
{
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return std::optional<QDateTime>(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
    };
    // An offset is taken off to reach UTC: 12:30 at +02:00 is 10:30, and 00:30 at -0130 is 02:00.
    // Of the fraction .123456789 the milliseconds, 123, remain. A missing offset, a space in place
    // of the T and hour 24 each give nullopt.
    const struct {
        QString text;
        std::optional<QDateTime> instant;
    } cases[] = {
        {u"2024-05-01T12:30:00Z"_s, utc(2024, 5, 1, 12, 30, 0)},
        {u"2024-05-01T12:30:00.250Z"_s, utc(2024, 5, 1, 12, 30, 0, 250)},
        {u"2024-05-01T12:30:00.123456789Z"_s, utc(2024, 5, 1, 12, 30, 0, 123)},
        {u"2024-05-01T12:30:00+02:00"_s, utc(2024, 5, 1, 10, 30, 0)},
        {u"2024-05-01T00:30:00-0130"_s, utc(2024, 5, 1, 2, 0, 0)},
        {u"2024-02-29T00:00:00Z"_s, utc(2024, 2, 29, 0, 0, 0)},
        {u"2023-02-29T00:00:00Z"_s, std::nullopt},
        {u"2024-05-01T24:00:00Z"_s, std::nullopt},
        {u"2024-05-01T12:30:00"_s, std::nullopt},
        {u"2024-05-01"_s, std::nullopt},
        {u"2024-05-01 12:30:00Z"_s, std::nullopt},
        {u"2024-05-01T12:30Z"_s, std::nullopt},
        {u"2024-05-01T12:30:00.Z"_s, std::nullopt},
        {u"2024-05-01T12:30:00+25:00"_s, std::nullopt},
        {u" 2024-05-01T12:30:00Z"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInternetDateTime(c.text), c.instant) << c.text.toStdString();
}
