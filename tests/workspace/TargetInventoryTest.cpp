/*
 * Publishes sample readings through PortalInventory::publish and checks both what the fake
 * management service received and what was written to the system log. A test first registers a
 * reply for the inventory route, then publishes, then reads the recorded requests; the log tests
 * also open their capture before publishing, so that the entries land in it. The readings sent and
 * the JSON expected for them are built by two helpers that must be changed together. The last test
 * publishes from a second thread, because it has to cancel while the request is still open.
 */
#include "workspace/TargetInventory.h"

#include "ProbeNamespace.h"
#include "fakes/FakeManagementService.h"
#include "platform/HostInfo.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace ov;
using namespace ov::test;

namespace {

const QString route = QStringLiteral("/v1/client-inventory");
// Starts with the colon and space that follow the closing bracket of the process id in a log
// entry, because the failure test cuts the entry right after that bracket.
const QByteArray logLine = ": [Inventory] Inventory sync was unavailable after a completed scan.";

// Two pages with one block each: the dashboard carries a field list and the software page a table,
// so both ways of holding data pass through the conversion to JSON.
QList<LocalReading> sampleReadings()
{
    DiagnosticBlock overview{QStringLiteral("Overview")};
    overview.fields = {{QStringLiteral("Model"), QStringLiteral("MacBookPro18,3")},
                       {QStringLiteral("OS Version"), QStringLiteral("macOS 14.5")}};
    DiagnosticBlock apps{QStringLiteral("Installed Applications")};
    apps.table = DiagnosticTable{{QStringLiteral("Application"), QStringLiteral("Version")},
                                 {{QStringLiteral("Safari"), QStringLiteral("17.5")}}};
    return {LocalReading{DiagnosticPage::dashboard, QDateTime::currentDateTimeUtc(), {overview}},
            LocalReading{DiagnosticPage::software, QDateTime::currentDateTimeUtc(), {apps}}};
}

// The "details" object that sampleReadings() must turn into: two overview fields become "model"
// and "os", and each application row becomes an object in "software". A changed value in one
// helper needs the same change in the other.
QJsonObject sampleDetails()
{
    return QJsonObject{
        {"model", "MacBookPro18,3"},
        {"os", "macOS 14.5"},
        {"software", QJsonArray{QJsonObject{{"name", "Safari"}, {"version", "17.5"}}}},
    };
}

// The id is random on each call, so a test that compares "deviceId" has to keep the returned
// device instead of building a second one.
FleetDevice device(QString name, QString platform)
{
    return FleetDevice{.id = Identifier::random(), .name = std::move(name), .platform = std::move(platform)};
}

void acceptInventory(FakeManagementService& service)
{
    service.on("POST", route, [](const FakeRequest&, FakeReply& reply) { reply.sendJson(200, QJsonObject{}); });
}

// A body that is not a JSON object comes back as an empty object, so a malformed request shows up
// as a failed comparison in the caller.
QJsonObject bodyOf(const FakeRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

TEST(TargetInventoryTest, PostsTheExactBody)
{
    FakeManagementService service;
    acceptInventory(service);
    const FleetDevice studio = device(QStringLiteral("Studio"), QStringLiteral("darwin"));

    // A Mac device flagged as a Windows target still sends its own platform,
    // and an SSH target is named by its host alone.
    PortalInventory::publish(sampleReadings(), ProbeTarget(QStringLiteral("admin@studio.local:2222")), studio, true,
                             service.api(QStringLiteral("tok")), {});

    // Read straight after publish() with no wait, so this relies on publish() returning after the
    // request has reached the service.
    const QList<FakeRequest> requests = service.requests();
    // Must be an ASSERT, since the lines below index the first request and an empty list would be
    // read out of range.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, route);
    EXPECT_EQ(requests[0].headers.value("Authorization"), "Bearer tok");
    // Compares the whole object, so an extra key in the body fails just as a missing or wrong one
    // does.
    EXPECT_EQ(bodyOf(requests[0]), (QJsonObject{{"name", "studio.local"},
                                                {"platform", "darwin"},
                                                {"deviceId", studio.id.raw()},
                                                {"details", sampleDetails()}}));
}

TEST(TargetInventoryTest, NamesAndPlatforms)
{
    const FleetDevice frontDesk = device(QStringLiteral("FRONTDESK-01"), QStringLiteral("win32"));
    struct Case {
        const char* trace;
        ProbeTarget target;
        std::optional<FleetDevice> managed;
        bool windows;
        QString name;
        QString platform;
    };
    // The flag decides the platform when there is no managed device: true gives "win32", false
    // gives "darwin". With a device its own platform wins, as in the "managed" row, where the flag
    // is false and "win32" is still expected. The IPv6 row shows that the brackets are dropped
    // from the name.
    const Case cases[] = {
        {"windows host", ProbeTarget(QStringLiteral("pc01.harbour.local")), std::nullopt, true,
         QStringLiteral("pc01.harbour.local"), QStringLiteral("win32")},
        {"other host", ProbeTarget(QStringLiteral("[fe80::1]")), std::nullopt, false, QStringLiteral("fe80::1"),
         QStringLiteral("darwin")},
        {"managed", ProbeTarget(frontDesk), frontDesk, false, QStringLiteral("FRONTDESK-01"), QStringLiteral("win32")},
        {"this mac", ProbeTarget(ProbeTarget::Local{}), std::nullopt, false, host::computerName(), QStringLiteral("darwin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        // A new service for each case keeps the request count at one; a shared one would add up
        // the requests of earlier cases.
        FakeManagementService service;
        acceptInventory(service);
        PortalInventory::publish(sampleReadings(), c.target, c.managed, c.windows, service.api(QStringLiteral("t")), {});
        const QList<FakeRequest> requests = service.requests();
        ASSERT_EQ(requests.size(), 1);
        const QJsonObject body = bodyOf(requests[0]);
        EXPECT_EQ(body.value("name").toString(), c.name);
        EXPECT_EQ(body.value("platform").toString(), c.platform);
        EXPECT_EQ(body.contains("deviceId"), c.managed.has_value());
        // Name, platform and details make three keys; a managed device adds "deviceId" as the
        // fourth.
        EXPECT_EQ(body.keys().size(), c.managed ? 4 : 3);
    }
}

TEST(TargetInventoryTest, SkipsWithoutTokenReadingsOrTask)
{
    FakeManagementService service;
    acceptInventory(service);
    const ProbeTarget target(QStringLiteral("pc01"));
    std::stop_source cancelled;
    // Stopped before the first call, so the third publish below starts with a token that is
    // already cancelled.
    cancelled.request_stop();

    // Each of these three calls lacks one thing: the token, the readings, or a task that is still
    // running. The other arguments are valid, so a request could be blocked by that one condition
    // alone.
    PortalInventory::publish(sampleReadings(), target, std::nullopt, true, service.api(), {});
    PortalInventory::publish({}, target, std::nullopt, true, service.api(QStringLiteral("t")), {});
    PortalInventory::publish(sampleReadings(), target, std::nullopt, true, service.api(QStringLiteral("t")),
                             cancelled.get_token());
    EXPECT_TRUE(service.requests().isEmpty());

    // Any token counts, even an empty one.
    PortalInventory::publish(sampleReadings(), target, std::nullopt, true, service.api(QString()), {});
    // The count covers the whole test; it is one because the three calls above added nothing.
    EXPECT_EQ(service.requests().size(), 1);
}

TEST(TargetInventoryTest, FailuresLeaveOneFixedLogEntry)
{
    OV_IN_PROBE_NAMESPACE();
    SystemLogCapture log;
    const QString token = QStringLiteral("secret-operator-token");
    const ProbeTarget target(QStringLiteral("pc01"));

    FakeManagementService service;
    service.on("POST", route, [](const FakeRequest&, FakeReply& reply) {
        FakeManagementService::sendError(reply, 503, QStringLiteral("maintenance-window-text"));
    });
    // Shares the token and transport of the working API, so the address is what makes this one
    // fail.
    const API api = service.api(token);
    // Nothing listens on this port.
    const API unreachable(QUrl(QStringLiteral("https://127.0.0.1:9/orvane-management")), token, api.transport);
    // The status is a success but the body does not parse, and this must be logged as a failure
    // too.
    FakeManagementService garbled;
    garbled.on("POST", route, [](const FakeRequest&, FakeReply& reply) { reply.send(200, "not json at all"); });

    for (const API* failing : {&api, &unreachable}) {
        EXPECT_NO_THROW(PortalInventory::publish(sampleReadings(), target, std::nullopt, true, *failing, {}));
        // Taking the entries also empties the capture, which is why each round can expect exactly
        // one.
        const QList<QByteArray> entries = log.take();
        ASSERT_EQ(entries.size(), 1);
        const QByteArray& entry = entries[0];
        // The number is facility times eight plus severity: 1 * 8 + 3 = 11.
        EXPECT_TRUE(entry.startsWith("<11>")) << entry.constData(); // user facility, error level
        EXPECT_TRUE(entry.contains(" dev.quenby.orvane.console[")) << entry.constData();
        // Exactly the fixed sentence: no token, address, status or reply text.
        const qsizetype header = entry.indexOf("]: ");
        // A missing separator gives -1, and the cut below would then start at 0 and compare the
        // whole entry.
        ASSERT_GT(header, 0) << entry.constData();
        // Skips the bracket alone, so the rest begins with ": " as logLine does.
        EXPECT_EQ(entry.mid(header + 1), logLine) << entry.constData();
        EXPECT_FALSE(entry.contains(token.toUtf8()));
    }
    EXPECT_NO_THROW(PortalInventory::publish(sampleReadings(), target, std::nullopt, true,
                                             garbled.api(token), {}));
    EXPECT_EQ(log.take().size(), 1);

    // A success logs nothing.
    FakeManagementService fine;
    acceptInventory(fine);
    PortalInventory::publish(sampleReadings(), target, std::nullopt, true, fine.api(token), {});
    EXPECT_EQ(fine.requests().size(), 1);
    EXPECT_TRUE(log.take().isEmpty());
}

TEST(TargetInventoryTest, CancellationDuringTheRequestLogsNothing)
{
    OV_IN_PROBE_NAMESPACE();
    SystemLogCapture log;
    FakeManagementService service;
    std::promise<void> arrived;
    // The promise can be set once, and a second request would make set_value() throw. The stalled
    // reply keeps publish() waiting until the stop request ends it.
    service.on("POST", route, [&arrived](const FakeRequest&, FakeReply& reply) {
        arrived.set_value();
        reply.stall();
    });
    std::stop_source stop;
    std::thread publishing([&] {
        PortalInventory::publish(sampleReadings(), ProbeTarget(QStringLiteral("pc01")), std::nullopt, true,
                                 service.api(QStringLiteral("t")), stop.get_token());
    });
    // Without this wait the stop could come before the request is sent, and the test would then
    // repeat the already cancelled case instead of interrupting an open request.
    arrived.get_future().wait();
    stop.request_stop();
    // The thread uses locals by reference, so it has to end before they go out of scope, and
    // before the log is read.
    publishing.join();
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_TRUE(log.take().isEmpty());
}
