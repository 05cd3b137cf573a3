/*
 * Reads real files back from a temporary directory and checks the continuous clock against the
 * kernel's boot-time clock. Failed reads are driven through a small case table and must give the
 * exact message, path and reason included.
 */
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileContents.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <time.h>

using namespace ov;

TEST(FileContentsTest, ReadsTheWholeFileOrNamesItAndTheReason)
{
    const QTemporaryDir dir;
    QByteArray big(200'000, 'x');
    // The NUL in the middle shows that the result's length comes from the bytes read, not from a
    // terminator.
    big[150'000] = '\0';
    test::writeFile(dir.filePath("big.bin"), big);
    EXPECT_EQ(files::readWhole(dir.filePath("big.bin")), big);
    test::writeFile(dir.filePath("empty"), {});
    EXPECT_EQ(files::readWhole(dir.filePath("empty")), QByteArray());

    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {dir.filePath("missing.ps1"), QStringLiteral("No such file or directory")},
        {dir.path(), QStringLiteral("Is a directory")},
    };
    for (const auto& c : cases) {
        try {
            files::readWhole(c.path);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.description(), QStringLiteral("The file “%1” could not be read: %2.").arg(c.path, c.reason));
        }
    }
}

TEST(ClockTest, TheContinuousClockIsTheBootTimeClock)
{
    timespec before{};
    clock_gettime(CLOCK_BOOTTIME, &before);
    // Taken between two direct readings, so the comparisons below need no tolerance.
    const Clock::TimePoint now = Clock::continuous().now();
    timespec after{};
    clock_gettime(CLOCK_BOOTTIME, &after);
    const auto at = [](const timespec& ts) {
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    };
    EXPECT_GE(now.time_since_epoch(), at(before));
    EXPECT_LE(now.time_since_epoch(), at(after));

    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the sleep, which must return false at once instead of holding
    // the test for an hour.
    EXPECT_FALSE(Clock::continuous().sleepFor(stop.get_token(), std::chrono::hours(1)));
}
