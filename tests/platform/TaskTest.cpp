#include "platform/Task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>

using namespace std::chrono_literals;

using ov::test::pumpUntil;

TEST(TaskTest, PostRunsOnReceiverThread)
{
    QObject receiver;
    std::atomic<bool> ranOnGui = false;
    auto task = ov::startTask(&receiver, [&](const ov::TaskContext& ctx) {
        EXPECT_NE(QThread::currentThread(), receiver.thread());
        ctx.post([&] { ranOnGui = QThread::currentThread() == receiver.thread(); });
    });
    ASSERT_TRUE(task.wait(5s));
    EXPECT_FALSE(task.isRunning());
    ASSERT_TRUE(pumpUntil([&] { return ranOnGui.load(); }));
}

TEST(TaskTest, PostAfterCancelIsDropped)
{
    QObject receiver;
    std::latch started(1);
    std::latch cancelled(1);
    bool delivered = false;
    auto task = ov::startTask(&receiver, [&](const ov::TaskContext& ctx) {
        started.count_down();
        cancelled.wait();
        ctx.post([&] { delivered = true; });
    });
    started.wait();
    task.cancel();
    cancelled.count_down();
    ASSERT_TRUE(task.wait(5s));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(delivered);
}

TEST(TaskTest, PostQueuedBeforeCancelIsDroppedWhenCancelledBeforeItRuns)
{
    QObject receiver;
    bool delivered = false;
    auto task = ov::startTask(&receiver, [&](const ov::TaskContext& ctx) { ctx.post([&] { delivered = true; }); });
    ASSERT_TRUE(task.wait(5s));
    task.cancel(); // the post is queued but has not run yet
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(delivered);
}

TEST(TaskTest, PostAlwaysRunsAfterCancelButNotForAGoneReceiver)
{
    auto receiver = std::make_unique<QObject>();
    bool delivered = false;
    auto task = ov::startTask(receiver.get(),
                              [&](const ov::TaskContext& ctx) { ctx.postAlways([&] { delivered = true; }); });
    ASSERT_TRUE(task.wait(5s));
    task.cancel();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(delivered);

    delivered = false;
    task = ov::startTask(receiver.get(), [&](const ov::TaskContext& ctx) { ctx.postAlways([&] { delivered = true; }); });
    ASSERT_TRUE(task.wait(5s));
    receiver.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(delivered);
}

TEST(TaskTest, PostToDestroyedReceiverIsDropped)
{
    auto receiver = std::make_unique<QObject>();
    std::latch gone(1);
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    auto task = ov::startTask(receiver.get(), [&, delivered](const ov::TaskContext& ctx) {
        gone.wait();
        ctx.post([delivered] { *delivered = true; });
    });
    receiver.reset();
    gone.count_down();
    ASSERT_TRUE(task.wait(5s));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(*delivered);
}

TEST(TaskTest, ReceiverDestroyedWithPostStillQueued)
{
    auto receiver = std::make_unique<QObject>();
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    auto task = ov::startTask(receiver.get(),
                              [delivered](const ov::TaskContext& ctx) { ctx.post([delivered] { *delivered = true; }); });
    ASSERT_TRUE(task.wait(5s));
    receiver.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(*delivered);
}

TEST(TaskTest, SleepWakesAtOnceOnCancel)
{
    QObject receiver;
    std::latch sleeping(1);
    std::atomic<bool> sleptFully = true;
    auto task = ov::startTask(&receiver, [&](const ov::TaskContext& ctx) {
        sleeping.count_down();
        sleptFully = ctx.sleepFor(60s);
    });
    sleeping.wait();
    QElapsedTimer timer;
    timer.start();
    task.cancel();
    ASSERT_TRUE(task.wait(2s));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(sleptFully);
}

TEST(TaskTest, CancelledExceptionEndsQuietly)
{
    QObject receiver;
    auto task = ov::startTask(&receiver, [](const ov::TaskContext& ctx) {
        ctx.throwIfCancelled();
        throw ov::Cancelled();
    });
    EXPECT_TRUE(task.wait(5s));
    EXPECT_FALSE(ov::TaskHandle().isRunning());
}

// Thread-local state of a worker (OpenSSL keeps some) is torn down after its
// work returns; at exit that teardown must not race the process's own.
TEST(TaskTest, WaitingForAllTasksWaitsForTheirThreadsToEnd)
{
    struct Teardown {
        std::atomic<bool>* ended = nullptr;
        ~Teardown()
        {
            if (ended)
                *ended = true;
        }
    };
    static std::atomic<bool> ended = false;
    QObject receiver;
    ov::startTask(&receiver, [](const ov::TaskContext&) {
        thread_local Teardown teardown;
        teardown.ended = &ended;
    });
    ov::cancelAllTasksAndWait();
    EXPECT_TRUE(ended);
}

TEST(ClockTest, ManualClockWakesSleeperOnlyWhenAdvancedPastDeadline)
{
    ov::ManualClock clock;
    std::stop_source stop;
    std::atomic<int> result = -1;
    std::thread sleeper([&] { result = clock.sleepFor(stop.get_token(), 30s) ? 1 : 0; });
    clock.waitForSleepers(1);
    clock.advance(29s);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(result, -1);
    clock.advance(1s);
    sleeper.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(clock.now().time_since_epoch(), std::chrono::duration_cast<ov::Clock::Duration>(30s));
}

TEST(ClockTest, ManualClockSleepEndsOnStop)
{
    ov::ManualClock clock;
    std::stop_source stop;
    std::atomic<int> result = -1;
    std::thread sleeper([&] { result = clock.sleepFor(stop.get_token(), 30s) ? 1 : 0; });
    clock.waitForSleepers(1);
    stop.request_stop();
    sleeper.join();
    EXPECT_EQ(result, 0);
}
