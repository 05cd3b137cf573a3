#include "collect/windows/Diagnostics.h"

#include "collect/windows/WindowsDiagnosticPayload.h"
#include "platform/Error.h"
#include "platform/Task.h"
#include "service/Empty.h"
#include "service/OVError.h"
#include "service/ScanResult.h"

#include <QList>

#include <mutex>
#include <vector>

namespace ov::Diagnostics {

namespace {

using namespace std::chrono_literals;

constexpr Clock::Duration pollInterval = 2s;
// Room for the largest payload (8 MiB as base64) and the record around it.
constexpr qint64 jobReplyCap = 12'582'912;

QString jobPath(const Identifier& job)
{
    return QStringLiteral("/v1/diagnostic-jobs/") + job.raw();
}

QString devicePath(const FleetDevice& device, const char* leaf)
{
    return QStringLiteral("/v1/devices/") + device.id.raw() + u'/' + QLatin1StringView(leaf);
}

struct CancelRequests {
    std::mutex mutex;
    std::vector<TaskHandle> tasks;
};

CancelRequests& cancelRequests()
{
    static CancelRequests* requests = new CancelRequests; // tasks may outlive static teardown
    return *requests;
}

// Asks the service to cancel the job and does not wait for it; its answer,
// or its failure, is of no use to anyone.
void sendCancel(const API& api, const Identifier& job)
{
    TaskHandle task = startTask(nullptr, [api, job](const TaskContext& context) {
        try {
            api.request(context.stopToken(), jobPath(job) + QStringLiteral("/cancel"), QJsonObject());
        } catch (const std::exception&) {
        }
    });
    CancelRequests& requests = cancelRequests();
    std::lock_guard lock(requests.mutex);
    std::erase_if(requests.tasks, [](const TaskHandle& t) { return !t.isRunning(); });
    requests.tasks.push_back(std::move(task));
}

bool isTerminal(const QString& state)
{
    return state == u"failed" || state == u"expired" || state == u"cancelled";
}

// JSON text written again with sorted keys and indentation. Only an object or
// an array is accepted.
QString indented(const QByteArray& text)
{
    const QJsonValue value = json::parse(text);
    if (!value.isObject() && !value.isArray())
        throw json::DecodingError(json::DecodingError::Kind::syntax, {},
                                  QStringLiteral("The top-level value is neither an object nor an array."));
    QByteArray written = json::write(value, true);
    if (written.endsWith('\n'))
        written.chop(1);
    return QString::fromUtf8(written);
}

const FleetDevice* findDevice(const QList<FleetDevice>& devices, const Identifier& id)
{
    for (const FleetDevice& device : devices)
        if (device.id == id)
            return &device;
    return nullptr;
}

QString summary(const FleetDevice& device, const QString& reason, const API& api, Clock::Duration timeout,
                std::stop_token stop, const Clock& clock)
{
    const Clock::TimePoint deadline = clock.now() + timeout;
    const QString devices = QStringLiteral("/v1/devices");
    std::optional<Identifier> remembered;
    {
        const QList<FleetDevice> listed = api.json<QList<FleetDevice>>(stop, devices);
        if (const FleetDevice* found = findDevice(listed, device.id); found && found->lastResult)
            remembered = found->lastResult->id;
    }
    api.json<Empty>(stop, devicePath(device, "diagnostics"),
                    QJsonObject{{QStringLiteral("action"), QStringLiteral("system.summary")},
                                {QStringLiteral("reason"), reason}});
    for (;;) {
        if (clock.now() >= deadline)
            throw OVError::invalid(QStringLiteral("The system summary timed out."));
        if (!clock.sleepFor(stop, pollInterval))
            throw Cancelled();
        const QList<FleetDevice> listed = api.json<QList<FleetDevice>>(stop, devices);
        const FleetDevice* found = findDevice(listed, device.id);
        if (!found || found->revoked)
            throw OVError::invalid(QStringLiteral("Device is no longer available."));
        if (!found->lastResult || found->lastResult->id == remembered)
            continue;
        return indented(found->lastResult->output.toUtf8());
    }
}

} // namespace

QByteArray resultBytes(const FleetDevice& device, const QString& section, const QString& reason, const API& api,
                       const QJsonObject& parameters, Clock::Duration timeout, const Progress& progress,
                       std::stop_token stop, const Clock& clock)
{
    const Clock::TimePoint deadline = clock.now() + timeout;
    const Identifier job = api.json<ScanResult>(stop, devicePath(device, "scan"),
                                                QJsonObject{{QStringLiteral("section"), section},
                                                            {QStringLiteral("parameters"), parameters},
                                                            {QStringLiteral("reason"), reason}})
                               .id;
    for (;;) {
        if (clock.now() >= deadline) {
            sendCancel(api, job);
            throw OVError::invalid(QStringLiteral("The diagnostic scan timed out."));
        }
        if (!clock.sleepFor(stop, pollInterval)) {
            sendCancel(api, job);
            throw Cancelled();
        }
        const ScanResult poll = [&] {
            try {
                return api.json<ScanResult>(stop, jobPath(job), std::nullopt, jobReplyCap);
            } catch (...) {
                sendCancel(api, job);
                throw;
            }
        }();
        if (poll.state == u"completed")
            return poll.verifiedBytes();
        if (isTerminal(poll.state)) {
            // An error of blanks alone would leave the status line empty.
            if (!poll.error.trimmed().isEmpty())
                throw OVError::invalid(poll.error);
            throw OVError::invalid(QStringLiteral("Diagnostic scan %1.").arg(poll.state));
        }
        if (progress)
            progress(QStringLiteral("Scan %1 · %2%").arg(poll.state).arg(poll.progress));
    }
}

QString run(const FleetDevice& device, const QString& section, const QString& reason, const API& api,
            Clock::Duration timeout, const Progress& progress, std::stop_token stop, const Clock& clock)
{
    if (section == systemSummary)
        return summary(device, reason, api, timeout, std::move(stop), clock);
    const QByteArray bytes = resultBytes(device, section, reason, api, {}, timeout, progress, std::move(stop), clock);
    if (device.platform == FleetDevice::windowsPlatform)
        return WindowsDiagnosticPayload::text(bytes);
    return indented(bytes);
}

void waitForCancelRequests()
{
    std::vector<TaskHandle> tasks;
    {
        CancelRequests& requests = cancelRequests();
        std::lock_guard lock(requests.mutex);
        tasks = requests.tasks;
    }
    for (const TaskHandle& task : tasks)
        while (!task.wait(std::chrono::seconds(60))) {
        }
}

} // namespace ov::Diagnostics
