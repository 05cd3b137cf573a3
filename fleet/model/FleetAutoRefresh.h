#pragma once

#include "platform/Clock.h"
#include "platform/Task.h"

#include <QObject>

#include <chrono>

namespace ov {

class ConsoleModel;

// The 30-second refresh of the device list: sleeps on the clock, refreshes,
// and sleeps again once that refresh has ended. Lives on the GUI thread.
class FleetAutoRefresh final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds interval{30};

    FleetAutoRefresh(ConsoleModel& console, const Clock& clock, QObject* parent = nullptr);
    ~FleetAutoRefresh() override;

    // Ends a running loop and starts a new one; its first refresh comes one
    // interval from now.
    void restart();
    // Ends the loop at once; a refresh it waits for no longer chains a sleep.
    void stop();
    bool isRunning() const { return running_; }

private:
    void sleep();

    ConsoleModel& console_;
    const Clock& clock_;
    TaskHandle sleeper_;
    quint64 loop_ = 0;
    bool running_ = false;
};

} // namespace ov
