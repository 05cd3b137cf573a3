#pragma once

// The agent side of the fake management service: diagnostic jobs and system
// summaries of enrolled devices, answered from scripts.
//
//     FakeManagementService service;
//     FakeAgentJobs agents(service);
//     agents.devices({{FakeAgentJobs::device(id, "PC01", "win32")}});
//     agents.polls({FakeAgentJobs::job("running", 40), FakeAgentJobs::completed(payload)});
//
// Routes:
// - GET  /v1/devices: the next of the scripted device lists (the last repeats);
// - POST /v1/devices/*/scan: records the body, answers a queued job;
// - GET  /v1/diagnostic-jobs/*: the next scripted poll step (the last repeats);
// - POST /v1/diagnostic-jobs/*/cancel: records the job, answers {};
// - POST /v1/devices/*/diagnostics: records the body, answers {} and moves the
//   device lists on to those of summaries().
// Every request must carry the bearer token `token`; the job identifier a
// poll names must be the one handed out.

#include "fakes/FakeManagementService.h"
#include "service/Identifier.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ov::test {

class FakeAgentJobs {
public:
    // Answers one request about the job `job`.
    using Step = std::function<void(const Identifier& job, FakeReply&)>;

    explicit FakeAgentJobs(FakeManagementService& service, QString token = QStringLiteral("operator-token"));

    // A device record as the service lists it.
    static QJsonObject device(const Identifier& id, const QString& name, const QString& platform,
                              bool online = true, std::optional<QString> hostname = std::nullopt);
    // A job record in `state`, without a payload.
    static Step job(const QString& state, int progress = 0, const QString& error = {});
    // A completed job carrying `payload`, with its true length and digest.
    static Step completed(const QByteArray& payload);
    // {"error": message} with `status`.
    static Step failing(int status, const QString& message);

    // The lists GET /v1/devices answers in turn (the last repeats); once a
    // summary has been requested, those of summaries() when there are any.
    // devices() starts the turns over.
    void devices(QList<QJsonArray> lists);
    void summaries(QList<QJsonArray> lists);
    // The answers to the job polls, in turn; the last one repeats. Counts
    // the polls from zero again.
    void polls(QList<Step> steps);
    // The answer to the job request (default: a queued job).
    void started(Step step);
    // Runs as each request arrives, before it is answered.
    void onRequest(std::function<void(const FakeRequest&)> hook);

    const Identifier& jobID() const;
    QList<QJsonObject> scanRequests() const;
    QList<QJsonObject> summaryRequests() const;
    int pollCount() const;
    // Device lists answered, in all.
    int deviceListCount() const;
    // Jobs the console asked to cancel.
    QList<Identifier> cancelled() const;
    // Where requests differed from what the console must send.
    QStringList problems() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace ov::test
