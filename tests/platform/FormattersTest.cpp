/*
 * Pins the text that byte counts and durations are turned into, using tables of input and expected
 * string. Each formatter takes the locale as an argument, so the results don't depend on the
 * machine's settings. The capping of unsigned 64-bit values to the signed range is checked at its
 * limits.
 */
#include "platform/Formatters.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using ov::format::ByteCountStyle;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace

TEST(FormattersTest, ByteCounts)
{
    struct Case {
        qint64 bytes;
        ByteCountStyle style;
        const char* text;
    };
    const qint64 largest = std::numeric_limits<qint64>::max();
    // File style divides by 1000 and memory style by 1024: 1'610'612'736 / 1024³ is 1.5 GB. KB has
    // no decimals, MB up to one and GB up to two, with trailing zeros dropped. Halves round away
    // from zero, so 1500 gives 2 KB and -1500 gives -2 KB. The lowest qint64 is listed because its
    // magnitude doesn't fit in a qint64.
    const Case cases[] = {
        {0, ByteCountStyle::file, "0 bytes"},
        {1, ByteCountStyle::file, "1 byte"},
        {999, ByteCountStyle::file, "999 bytes"},
        {1000, ByteCountStyle::file, "1 KB"},
        {1499, ByteCountStyle::file, "1 KB"},
        {1500, ByteCountStyle::file, "2 KB"},
        {999'499, ByteCountStyle::file, "999 KB"},
        {999'500, ByteCountStyle::file, "1 MB"}, // rounding carries into the next unit
        {1'234'567, ByteCountStyle::file, "1.2 MB"},
        {1'000'000, ByteCountStyle::file, "1 MB"},
        {1'250'000'000, ByteCountStyle::file, "1.25 GB"},
        {5'000'000'000, ByteCountStyle::file, "5 GB"},
        {499'963'174'912, ByteCountStyle::file, "499.96 GB"},
        {2'000'000'000'000, ByteCountStyle::file, "2 TB"},
        {largest, ByteCountStyle::file, "9.22 EB"},
        {-1500, ByteCountStyle::file, "-2 KB"},
        {std::numeric_limits<qint64>::min(), ByteCountStyle::file, "-9.22 EB"},
        {1000, ByteCountStyle::memory, "1,000 bytes"},
        {1023, ByteCountStyle::memory, "1,023 bytes"},
        {1024, ByteCountStyle::memory, "1 KB"},
        {8'589'934'592, ByteCountStyle::memory, "8 GB"},
        {1'610'612'736, ByteCountStyle::memory, "1.5 GB"},
        {largest, ByteCountStyle::memory, "8 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ov::format::byteCount(c.bytes, c.style, english), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(FormattersTest, ByteCountsFollowTheLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ov::format::byteCount(1'250'000'000, ByteCountStyle::file, german), QStringLiteral("1,25 GB"));
    EXPECT_EQ(ov::format::byteCount(1'200'000, ByteCountStyle::file, german), QStringLiteral("1,2 MB"));
}

TEST(FormattersTest, CappedToInt64)
{
    EXPECT_EQ(ov::format::cappedToInt64(0), 0);
    // The largest signed value passes through unchanged; the largest unsigned one below is clamped
    // to it instead of wrapping to -1.
    EXPECT_EQ(ov::format::cappedToInt64(quint64(std::numeric_limits<qint64>::max())),
              std::numeric_limits<qint64>::max());
    EXPECT_EQ(ov::format::cappedToInt64(std::numeric_limits<quint64>::max()), std::numeric_limits<qint64>::max());
}

TEST(FormattersTest, AbbreviatedDurations)
{
    struct Case {
        quint64 seconds;
        const char* text;
    };
    // At most three units are shown. 93'784 is 86'400 + 7'200 + 180 + 4, so the last 4 seconds are
    // dropped. Zero units don't count towards the three, which is why 173'107 still shows its
    // seconds.
    const Case cases[] = {
        {0, "0s"},
        {59, "59s"},
        {60, "1m"},
        {3'600, "1h"},
        {3'661, "1h 1m 1s"},
        {93'784, "1d 2h 3m"},    // four units: the smallest is left out, not rounded
        {173'107, "2d 5m 7s"},   // zero hours hidden; three shown units
        {172'800, "2d"},
        {86'400 + 59, "1d 59s"},
        {1'000 * 86'400ULL + 1, "1,000d 1s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ov::format::abbreviatedDuration(c.seconds, english), QString::fromUtf8(c.text)) << c.seconds;
}
