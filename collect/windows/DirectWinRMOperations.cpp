#include "collect/windows/DirectWinRM.h"

#include "service/Json.h"
#include "service/OVError.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ov {

namespace {

const QString withoutDetails = QStringLiteral("Windows reported an error without details.");

QByteArray compact(const QJsonObject& request)
{
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

bool approves(const WindowsRemediationResult& preview, const WindowsRemediationAction& action)
{
    return preview.action == action.id && preview.mode == u"Preview" && preview.elevated == true && preview.identity;
}

} // namespace

WindowsRemediationResult DirectWinRM::remediate(const WindowsRemediationAction& action,
                                                const std::optional<WindowsRemediationResult>& approvedPreview,
                                                std::stop_token stop, const Clock& clock) const
{
    const QString mode = approvedPreview ? QStringLiteral("Execute") : QStringLiteral("Preview");
    // The modules are read before the preview is judged: a broken bundle
    // shows as such, whatever the preview.
    const QJsonArray sources = {QString::fromLatin1(resource(QStringLiteral("Core.psm1")).toBase64()),
                                QString::fromLatin1(resource(QStringLiteral("RemediationEngine.psm1")).toBase64())};
    QJsonObject request = {{QStringLiteral("action"), action.id}, {QStringLiteral("mode"), mode},
                           {QStringLiteral("sources"), sources}};
    if (approvedPreview) {
        if (!approves(*approvedPreview, action))
            throw OVError::invalid(QStringLiteral("Preview the action with an authorized Windows administrator first."));
        request.insert(QStringLiteral("identity"), *approvedPreview->identity);
        request.insert(QStringLiteral("scope"), approvedPreview->scope.value_or(QString()));
    }

    const QString marker = QStringLiteral("OV_REMEDIATION ");
    const QByteArray input = program(compact(request), QStringLiteral("DirectRemediation.ps1"));
    const auto limit = approvedPreview ? std::chrono::seconds(1800) : std::chrono::seconds(180);
    const QByteArray output = run(input, marker, limit, stop, clock);
    const auto result = json::decodeBytes<WindowsRemediationResult>(envelope(output, marker));
    if (result.error)
        throw reportedError(*result.error, withoutDetails);
    if (result.action != action.id || result.mode != mode || !result.output)
        throw OVError::invalid(QStringLiteral("Windows returned an unexpected remediation result."));
    return result;
}

ScheduledTaskSnapshot DirectWinRM::scheduledTasks(ScheduledTaskChange change,
                                                  const std::optional<ScheduledTaskTime>& time, std::stop_token stop,
                                                  const Clock& clock) const
{
    QJsonObject request = {{QStringLiteral("operation"), change.rawValue()}};
    if (time) {
        request.insert(QStringLiteral("hour"), time->hour());
        request.insert(QStringLiteral("minute"), time->minute());
    }
    const QString marker = QStringLiteral("OV_TASKS ");
    const QByteArray input = program(compact(request), QStringLiteral("DirectScheduledTasks.ps1"));
    const QByteArray output = run(input, marker, std::chrono::seconds(100), stop, clock);
    const QJsonValue line = json::parse(envelope(output, marker));
    // A failure first: its line holds no snapshot members.
    if (const auto error = json::Object(line, {}).optional<QString>(u"error"))
        throw reportedError(*error, withoutDetails);
    return json::decode<ScheduledTaskSnapshot>(line);
}

} // namespace ov
