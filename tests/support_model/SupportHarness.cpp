#include "SupportHarness.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>


namespace ov::test {

bool waitFor(const std::function<bool()>& done)
{
    const bool held = pumpUntil(done, 15000);
    // What was posted before the condition held is applied too.
    QCoreApplication::processEvents();
    return held;
}

QByteArray encodedFrame(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

SupportHarness::SupportHarness()
{
    support.update([](FakeSupportService::Script& s) { s.frame.body = encodedFrame(64, 36); });
}

SupportHarness::~SupportHarness()
{
    viewer.reset();
    // Nothing may still sleep on the clock or talk to the fake once they go.
    cancelAllTasksAndWait();
}

FleetDevice SupportHarness::device(const QString& platform)
{
    return FleetDevice{
        .id = *Identifier::parse(u"0f0e0d0c-0b0a-4908-8706-050403020100"),
        .name = QStringLiteral("FRONT-DESK"),
        .platform = platform,
        .online = true,
        .capabilities = Capabilities{.attendedSupport = true, .unattendedSupport = true, .supportProtocol = 2},
    };
}

void SupportHarness::start(const QString& mode, bool unattended, const QString& platform)
{
    viewer->start(device(platform), QStringLiteral("Printer will not print"), mode, unattended, operatorApi());
}

void SupportHarness::startActive(const QString& mode, const QString& platform)
{
    start(mode, false, platform);
    settle(2); // the monitor and the chat poll
}

QList<FakeRequest> SupportHarness::requests(const QByteArray& method, const QString& path) const
{
    QList<FakeRequest> found;
    for (const FakeRequest& r : service.requests())
        if (r.method == method && r.path == path)
            found.append(r);
    return found;
}

QList<QJsonObject> SupportHarness::bodies(const QByteArray& method, const QString& path) const
{
    QList<QJsonObject> found;
    for (const FakeRequest& r : requests(method, path))
        found.append(json::parse(r.body).toObject());
    return found;
}

FakeHttpsServer::Handler Gate::hold(std::function<void(FakeReply&)> answer)
{
    return [this, answer = std::move(answer)](const FakeRequest&, FakeReply& reply) {
        ++waiting;
        while (!open && reply.pause(std::chrono::milliseconds(2))) {
        }
        --waiting;
        answer(reply);
    };
}

bool SupportHarness::settle(int sleepers)
{
    return waitFor([&] { return clock.sleepers() >= sleepers; });
}

bool SupportHarness::cycle(Clock::Duration by, int sleepersAfter)
{
    const int before = polls();
    clock.advance(by);
    return waitFor([&] { return polls() > before; }) && settle(sleepersAfter);
}

} // namespace ov::test
