#pragma once

#include "collect/windows/DiagnosticsSections.h"
#include "platform/Clock.h"
#include "service/API.h"
#include "service/FleetDevice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <stop_token>

// Diagnostics asked of an enrolled agent through the management service,
// awaited by polling the service every 2 seconds.
namespace ov::Diagnostics {

// Receives the progress texts of a job ("Scan running · 40%"). It is called
// on the calling thread; a caller on a task hands in one that posts to the
// GUI thread through its TaskContext.
using Progress = std::function<void(const QString&)>;

// The section text that asks for a system summary instead of a section job.
inline const QString systemSummary = QStringLiteral("System summary");

// Runs one diagnostic job and returns its verified payload. The time limit is
// tested before each 2-second wait, so a poll after a wait always runs. On a
// time-out, a cancellation or a failed poll the service is asked to cancel
// the job, without waiting for its answer; never once the job has ended.
// `clock` times the waits (the boot-time clock, so a suspend counts).
// Throws OVError, the API client's errors, or Cancelled.
QByteArray resultBytes(const FleetDevice& device, const QString& section, const QString& reason, const API& api,
                       const QJsonObject& parameters = {}, Clock::Duration timeout = std::chrono::seconds(300),
                       const Progress& progress = {}, std::stop_token stop = {},
                       const Clock& clock = Clock::continuous());

// Readable text of a section or, for "System summary" (exact case), of the
// agent's next summary result: a Windows payload as text, JSON written again
// indented with sorted keys. Throws like resultBytes().
QString run(const FleetDevice& device, const QString& section, const QString& reason, const API& api,
            Clock::Duration timeout = std::chrono::seconds(300), const Progress& progress = {},
            std::stop_token stop = {}, const Clock& clock = Clock::continuous());

// Blocks until every cancel request started so far has ended.
void waitForCancelRequests();

} // namespace ov::Diagnostics
