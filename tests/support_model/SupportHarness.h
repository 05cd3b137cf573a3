#pragma once

#include "fakes/FakeManagementService.h"
#include "fakes/FakeSupportService.h"
#include "platform/Clock.h"
#include "platform/Task.h"
#include "support/model/SupportViewer.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>

namespace ov::test {

// Lets posted results run until `done` holds; false after fifteen seconds.
// Waits for events, never for the clock.
bool waitFor(const std::function<bool()>& done);

// A frame picture encoded as "PNG" or "JPEG".
QByteArray encodedFrame(int width, int height, const char* format = "PNG");

// Holds the replies of a route until `open` is set.
struct Gate {
    std::atomic<bool> open = false;
    std::atomic<int> waiting = 0;
    FakeHttpsServer::Handler hold(std::function<void(FakeReply&)> answer);
};

// A viewer talking to the fake support routes on a manual clock.
struct SupportHarness {
    ManualClock clock;
    FakeManagementService service;
    FakeSupportService support{service};
    std::unique_ptr<SupportViewer> viewer = std::make_unique<SupportViewer>(clock);

    SupportHarness();
    ~SupportHarness();

    API operatorApi() const { return service.api(FakeSupportService::operatorToken); }
    static FleetDevice device(const QString& platform = QStringLiteral("win32"));

    void start(const QString& mode = QStringLiteral("control"), bool unattended = false,
               const QString& platform = QStringLiteral("win32"));
    // Starts and waits until the first active cycle has been applied.
    void startActive(const QString& mode = QStringLiteral("control"), const QString& platform = QStringLiteral("win32"));

    // Requests received with this method and path (below the mount).
    QList<FakeRequest> requests(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const
    {
        return FakeSupportService::count(service, method, path);
    }
    int polls() const { return count("GET", FakeSupportService::route); }
    // The JSON bodies of those requests.
    QList<QJsonObject> bodies(const QByteArray& method, const QString& path) const;

    // Waits until `sleepers` threads sleep on the clock, then applies what was posted.
    bool settle(int sleepers);
    // Moves the clock on by `by` and waits for the next state poll and the
    // monitor's sleep after it.
    bool cycle(Clock::Duration by, int sleepersAfter);
};

} // namespace ov::test
