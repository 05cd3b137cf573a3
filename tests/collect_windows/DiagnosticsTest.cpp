/*
 * Runs the console's side of a diagnostic scan against a fake management service and a clock
 * supplied by the tests. Diagnostics::resultBytes asks for a scan job, then waits and polls until
 * a final state or the time limit; Diagnostics::run returns a section as readable text and takes a
 * path of its own for the system summary. A test scripts the service's replies first, makes the
 * call, then compares the text or failure with the requests the service recorded.
 */
#include "Gzip.h"
#include "collect/windows/Diagnostics.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "fakes/FakeAgentJobs.h"
#include "fakes/FakeManagementService.h"
#include "platform/Error.h"
#include "service/OVError.h"
#include "support/FailureText.h"
#include "support/InstantClock.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QString reason = QStringLiteral("Checking the disks for the ticket.");
const QString timedOut = QStringLiteral("The diagnostic scan timed out.");
const QString integrity = QStringLiteral("Diagnostic result integrity check failed.");

FleetDevice deviceOf(const QJsonObject& record)
{
    return json::decode<FleetDevice>(record);
}

const Identifier& pcID()
{
    static const Identifier id = *Identifier::parse(u"5f0c2a4e-8b1d-4c3a-9e7f-1a2b3c4d5e6f");
    return id;
}

// One agent, the fake service in front of it, and the console's view of both.
struct Agent {
    // The order of these members matters: they are built from top to bottom, and both jobs and api
    // need a finished service.
    FakeManagementService service;
    FakeAgentJobs jobs{service};
    API api = service.api(QStringLiteral("operator-token"));
    InstantClock clock;
    QStringList progress;
    FleetDevice device = deviceOf(FakeAgentJobs::device(pcID(), "FRONTDESK-01", "win32"));

    // Asks for the Storage section throughout; time limits are counted on the clock of this
    // object, not in real time.
    QByteArray resultBytes(Clock::Duration timeout = 300s, const QJsonObject& parameters = {}, std::stop_token stop = {})
    {
        return Diagnostics::resultBytes(device, QStringLiteral("Storage"), reason, api, parameters, timeout,
                                        [this](const QString& text) { progress.append(text); }, stop, clock);
    }
    QString run(const QString& section, Clock::Duration timeout = 300s)
    {
        return Diagnostics::run(device, section, reason, api, timeout,
                                [this](const QString& text) { progress.append(text); }, {}, clock);
    }
    // The jobs cancelled, once every cancel request sent has arrived.
    QList<Identifier> cancelled()
    {
        // Without this wait an empty list could mean that a cancel is still on its way, and the
        // tests that expect none could pass by chance.
        Diagnostics::waitForCancelRequests();
        return jobs.cancelled();
    }
};

TEST(DiagnosticsTest, PollsTheJobUntilItCompletes)
{
    Agent agent;
    const QByteArray payload = "{\"disks\":[]}";
    // One reply for each poll. The first two are reported as progress; the completed one ends the
    // loop with its payload instead, so progress has two entries.
    agent.jobs.polls({FakeAgentJobs::job("queued"), FakeAgentJobs::job("running", 40), FakeAgentJobs::completed(payload)});
    const QJsonObject parameters = {{"Hours", 24}, {"CustomLocations", QJsonArray{QJsonObject{{"Label", "Share"}}}}};
    EXPECT_EQ(agent.resultBytes(300s, parameters), payload);
    EXPECT_EQ(agent.progress, QStringList({"Scan queued · 0%", "Scan running · 40%"}));
    EXPECT_EQ(agent.jobs.scanRequests(),
              QList<QJsonObject>({{{"section", "Storage"}, {"parameters", parameters}, {"reason", reason}}}));
    EXPECT_EQ(agent.jobs.pollCount(), 3);
    // As many sleeps as polls: a wait comes before the first poll too, not just between polls.
    EXPECT_EQ(agent.clock.sleeps(), 3);
    EXPECT_EQ(agent.service.requests().first().path, QStringLiteral("/v1/devices/") + pcID().raw() + "/scan");
    EXPECT_EQ(agent.cancelled(), QList<Identifier>());
    EXPECT_EQ(agent.jobs.problems(), QStringList());
}

TEST(DiagnosticsTest, AFinalStateEndsTheWaitWithoutACancel)
{
    // Written out by hand so that payload and sha256 can disagree. The digest has the 64
    // characters of a SHA-256 in hex, so its length gives nothing away.
    const auto wrongDigest = [](const Identifier& id, FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{"id", id.raw()}, {"state", "completed"}, {"progress", 100}, {"error", ""},
                                        {"payload", "e30="}, {"bytes", 2}, {"sha256", QString(64, u'0')}});
    };
    const struct {
        const char* what;
        FakeAgentJobs::Step last;
        // A failed job's own error text is passed on, but an empty or blank one gives way to a
        // fixed sentence. A completed job without a payload fails just like one whose digest
        // differs.
        QString expected;
    } cases[] = {
        {"failed without an error", FakeAgentJobs::job("failed"), QStringLiteral("Diagnostic scan failed.")},
        {"failed with blanks for an error", FakeAgentJobs::job("failed", 0, "  "), QStringLiteral("Diagnostic scan failed.")},
        {"failed with an error", FakeAgentJobs::job("failed", 10, "The agent could not read the disks."),
         QStringLiteral("The agent could not read the disks.")},
        {"expired", FakeAgentJobs::job("expired"), QStringLiteral("Diagnostic scan expired.")},
        {"cancelled", FakeAgentJobs::job("cancelled"), QStringLiteral("Diagnostic scan cancelled.")},
        {"completed with a wrong digest", wrongDigest, integrity},
        {"completed without a payload", FakeAgentJobs::job("completed", 100), integrity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Agent agent;
        agent.jobs.polls({FakeAgentJobs::job("running", 5), c.last});
        EXPECT_EQ(failureOf([&] { agent.resultBytes(); }), c.expected);
        EXPECT_EQ(agent.progress, QStringList({"Scan running · 5%"}));
        // The job is already over on the service, so there is nothing left to cancel.
        EXPECT_EQ(agent.cancelled(), QList<Identifier>());
    }
}

TEST(DiagnosticsTest, GivingUpCancelsTheJob)
{
    const struct {
        const char* what;
        Clock::Duration timeout;
        // The POST takes this long.
        Clock::Duration post;
        FakeAgentJobs::Step poll;
        bool cancelWhileWaiting;
        QString expected;
        // The limit is checked before a wait, not after it. With waits of 2 s, for example, polls
        // would come at 2, 4 and 6 s, and the third is still made under a limit of 5 s. A POST of
        // 6 s has used up that limit already, so no poll follows.
        int polls;
    } cases[] = {
        {"the time limit between polls", 5s, 0s, FakeAgentJobs::job("running", 40), false, timedOut, 3},
        {"a time limit shorter than the POST", 5s, 6s, FakeAgentJobs::job("running"), false, timedOut, 0},
        {"a failed poll", 300s, 0s, FakeAgentJobs::failing(503, "Jobs are paused."),
         false, QStringLiteral("Jobs are paused. (HTTP 503)"), 1},
        {"a cancellation during the wait", 300s, 0s, FakeAgentJobs::job("running"), true,
         QStringLiteral("(cancelled)"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Agent agent;
        agent.jobs.polls({c.poll});
        const Clock::Duration post = c.post;
        // Moves the clock while the scan request is being answered, which shows that the time
        // limit starts before the POST and not after it.
        agent.jobs.onRequest([&agent, post](const FakeRequest& request) {
            if (request.path.endsWith(u"/scan"))
                agent.clock.advance(post);
        });
        std::stop_source stop;
        // The stop is requested from inside the first sleep, so the wait itself has to notice it:
        // the poll that would follow is not sent.
        if (c.cancelWhileWaiting)
            agent.clock.onSleep([&stop] { stop.request_stop(); });
        EXPECT_EQ(failureOf([&] { agent.resultBytes(c.timeout, {}, stop.get_token()); }), c.expected);
        EXPECT_EQ(agent.jobs.pollCount(), c.polls);
        // The job exists on the service in all four cases, even where no poll was made, so its id
        // has to be cancelled exactly once.
        EXPECT_EQ(agent.cancelled(), QList<Identifier>({agent.jobs.jobID()}));
        EXPECT_EQ(agent.jobs.problems(), QStringList());
    }
}

TEST(DiagnosticsTest, APollAfterTheWaitRunsEvenPastTheDeadline)
{
    Agent agent;
    agent.jobs.polls({FakeAgentJobs::completed("[]")});
    // The limit of 1 s runs out during the first wait, yet the poll after it still happens, so a
    // job that finished meanwhile is delivered instead of cancelled.
    EXPECT_EQ(agent.resultBytes(1s), "[]");
    EXPECT_EQ(agent.cancelled(), QList<Identifier>());
}

TEST(DiagnosticsTest, AFailedJobRequestSendsNoCancel)
{
    Agent agent;
    // Sets the reply to the scan request itself. A refusal there yields no job id, so there is
    // nothing to poll or cancel.
    agent.jobs.started(FakeAgentJobs::failing(403, "This operator cannot request diagnostics."));
    EXPECT_EQ(failureOf([&] { agent.resultBytes(); }),
              QStringLiteral("This operator cannot request diagnostics. (HTTP 403)"));
    EXPECT_EQ(agent.jobs.pollCount(), 0);
    EXPECT_EQ(agent.cancelled(), QList<Identifier>());
}

// Takes the device by value, so one base record can serve several lists unchanged. A lastResult
// already present is replaced.
QJsonObject withResult(QJsonObject device, const char* id, const QString& output)
{
    device.insert("lastResult", QJsonObject{{"id", QString::fromLatin1(id)}, {"output", output}});
    return device;
}

TEST(DiagnosticsTest, ASystemSummaryWaitsForANewResult)
{
    const QJsonObject pc = FakeAgentJobs::device(pcID(), "FRONTDESK-01", "win32");
    const QJsonObject other = FakeAgentJobs::device(Identifier::random(), "OTHER", "darwin");
    const char* oldID = "0d8e7f6a-5b4c-4d3e-8f2a-1b0c9d8e7f6a";
    const char* newID = "1d8e7f6a-5b4c-4d3e-8f2a-1b0c9d8e7f6a";
    // The keys go in as b, a and are expected back as a, b: the output is parsed and written again
    // with sorted keys and an indent of four spaces, not passed through.
    const QString output = QStringLiteral("{\"b\":1,\"a\":[true,\"Grüße\"]}");
    const QString indented = QStringLiteral("{\n    \"a\": [\n        true,\n        \"Grüße\"\n    ],\n    \"b\": 1\n}");
    const struct {
        const char* what;
        // The list read before the summary is requested; it tells which result id is already
        // known.
        QJsonArray before;
        // The lists read afterwards. In the first case the old id is passed over, then a record
        // with no result, and the third list brings a new id, which makes 1 + 3 = 4 lists. If the
        // device had no earlier result, or was not listed, the first result seen counts as new.
        QList<QJsonArray> after;
        int lists;
    } cases[] = {
        {"an old result first", {other, withResult(pc, oldID, "{}")},
         {{withResult(pc, oldID, "{}")}, {pc}, {withResult(pc, newID, output)}}, 4},
        {"no result before", {pc}, {{pc}, {withResult(pc, oldID, output)}}, 3},
        {"the device not listed before", {other}, {{withResult(pc, oldID, output)}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Agent agent;
        agent.jobs.devices({c.before});
        agent.jobs.summaries(c.after);
        EXPECT_EQ(agent.run(QStringLiteral("System summary")), indented);
        EXPECT_EQ(agent.jobs.summaryRequests(),
                  QList<QJsonObject>({{{"action", "system.summary"}, {"reason", reason}}}));
        EXPECT_EQ(agent.jobs.deviceListCount(), c.lists);
        EXPECT_EQ(agent.progress, QStringList());
        EXPECT_EQ(agent.jobs.scanRequests(), QList<QJsonObject>());
    }
}

TEST(DiagnosticsTest, ASystemSummaryFailsWhenTheDeviceOrTheServiceGoes)
{
    const QJsonObject pc = FakeAgentJobs::device(pcID(), "FRONTDESK-01", "win32");
    QJsonObject revoked = pc;
    revoked.insert("revoked", true);
    const QString gone = QStringLiteral("Device is no longer available.");
    const QString notJSON = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
    const struct {
        const char* what;
        QList<QJsonArray> after;
        Clock::Duration timeout;
        // A revoked device counts as gone although it is still listed. Plain text and a lone
        // quoted string fail alike: the second is valid JSON, but neither an object nor an array.
        QString expected;
    } cases[] = {
        {"the device is gone", {{pc}, {}}, 300s, gone},
        {"the device is revoked", {{revoked}}, 300s, gone},
        {"no new result in time", {{pc}}, 5s, QStringLiteral("The system summary timed out.")},
        {"a result that is no JSON", {{withResult(pc, "1d8e7f6a-5b4c-4d3e-8f2a-1b0c9d8e7f6a", "Windows 11 Pro")}}, 300s,
         notJSON},
        {"a result that is a JSON text", {{withResult(pc, "1d8e7f6a-5b4c-4d3e-8f2a-1b0c9d8e7f6a", "\"ok\"")}}, 300s,
         notJSON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Agent agent;
        agent.jobs.devices({{pc}});
        agent.jobs.summaries(c.after);
        EXPECT_EQ(failureOf([&] { agent.run(QStringLiteral("System summary"), c.timeout); }), c.expected);
    }

    Agent failing;
    failing.jobs.devices({{pc}});
    failing.jobs.summaries({{pc}});
    // Lets the first list, read before the action, succeed and the next one fail. An empty first
    // list is no error, so the failure during the wait is what has to come through, with its HTTP
    // status.
    int lists = 0;
    failing.service.on("GET", QStringLiteral("/v1/devices"), [&lists](const FakeRequest&, FakeReply& reply) {
        if (++lists == 1)
            return reply.sendJson(200, QJsonArray{});
        FakeManagementService::sendError(reply, 502, QStringLiteral("The service is restarting."));
    });
    EXPECT_EQ(failureOf([&] { failing.run(QStringLiteral("System summary")); }),
              QStringLiteral("The service is restarting. (HTTP 502)"));
}

TEST(DiagnosticsTest, ASectionIsReadByThePlatformOfTheDevice)
{
    const QByteArray clixml = gzip(fixture(QStringLiteral("clixml/pscustomobject-all-primitives.1.xml")));
    const struct {
        const char* what;
        QString platform;
        // The summary's name is matched with its letter case, so "system summary" goes out as an
        // ordinary scan with the name unchanged.
        QString section;
        QByteArray payload;
        QString expected;
    } cases[] = {
        {"a Windows device", "win32", "Storage", clixml, WindowsDiagnosticPayload::text(clixml)},
        {"a Mac device", "darwin", "Storage", "{\"z\":0,\"disks\":[]}", "{\n    \"disks\": [\n    ],\n    \"z\": 0\n}"},
        {"a summary in other letter case", "darwin", "system summary", "[1]", "[\n    1\n]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Agent agent;
        agent.device = deviceOf(FakeAgentJobs::device(pcID(), "FRONTDESK-01", c.platform));
        agent.jobs.polls({FakeAgentJobs::completed(c.payload)});
        EXPECT_EQ(agent.run(c.section), c.expected);
        ASSERT_EQ(agent.jobs.scanRequests().size(), 1);
        EXPECT_EQ(agent.jobs.scanRequests()[0].value(u"section").toString(), c.section);
        EXPECT_EQ(agent.jobs.scanRequests()[0].value(u"parameters"), QJsonValue(QJsonObject()));
    }

    // A Mac's payload is parsed as JSON, so other text fails even though it passed the integrity
    // check.
    Agent mac;
    mac.device = deviceOf(FakeAgentJobs::device(pcID(), "MAC-01", "darwin"));
    mac.jobs.polls({FakeAgentJobs::completed("disks: none")});
    EXPECT_EQ(failureOf([&] { mac.run(QStringLiteral("Storage")); }),
              QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
}

} // namespace
} // namespace ov
