#pragma once

// Cancels a run at the moment a child process says so: the child writes to a
// FIFO (signalCommand()), and once it has closed it the stop is requested.
// No test waits for time this way.
//
//     ov::test::StopSignal signal(dir.filePath("fifo"));
//     tools.addScript("/usr/sbin/spctl", signal.signalCommand() + "exec sleep 60\n");
//     EXPECT_THROW(collect(signal.token()), ov::Cancelled);

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::test {

class StopSignal {
public:
    explicit StopSignal(const QString& fifoPath) : path_(QFile::encodeName(fifoPath))
    {
        EXPECT_EQ(::mkfifo(path_.constData(), 0600), 0) << "cannot make " << path_.constData();
        waiter_ = std::jthread([this] {
            const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
            char buffer[64];
            while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
            }
            if (fd >= 0)
                ::close(fd);
            done_ = true;
            stop_.request_stop();
        });
    }

    // When no child ever wrote, become the writer so the waiter can end.
    ~StopSignal()
    {
        while (!done_) {
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            std::this_thread::yield();
        }
    }

    std::stop_token token() const { return stop_.get_token(); }
    // Shell text for the child's script.
    QByteArray signalCommand() const { return "echo ready > '" + path_ + "'\n"; }

private:
    QByteArray path_;
    std::stop_source stop_;
    std::atomic<bool> done_ = false;
    std::jthread waiter_;
};

} // namespace ov::test
