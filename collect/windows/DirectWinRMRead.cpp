#include "collect/windows/DirectWinRM.h"

#include "collect/windows/WindowsDiagnosticPayload.h"
#include "platform/Error.h"
#include "platform/FileContents.h"
#include "platform/Text.h"
#include "service/Json.h"
#include "service/OVError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace ov {

namespace {

const QString diagnosticMarker = QStringLiteral("OV_DIAGNOSTIC ");
const QString diagnosticRunner = QStringLiteral("DirectDiagnostics.ps1");
// The base64 length of 8 MiB, and 8 MiB.
constexpr qsizetype payloadTextLimit = 11'184'812;
constexpr qsizetype payloadLimit = 8'388'608;

// The collector module of each page, besides Core.
QString moduleBase(DiagnosticPage page)
{
    switch (page.value()) {
    case DiagnosticPage::dashboard: return QStringLiteral("Target");
    case DiagnosticPage::storage: return QStringLiteral("Storage");
    case DiagnosticPage::network: return QStringLiteral("Network");
    case DiagnosticPage::identity: return QStringLiteral("Identity");
    case DiagnosticPage::certificates: return QStringLiteral("Certificate");
    case DiagnosticPage::logs: return QStringLiteral("EventLog");
    case DiagnosticPage::hardware: return QStringLiteral("Hardware");
    case DiagnosticPage::software: return QStringLiteral("Software");
    case DiagnosticPage::resources: return QStringLiteral("NetworkResource");
    case DiagnosticPage::profiles: return QStringLiteral("UserProfile");
    case DiagnosticPage::performance: return QStringLiteral("Performance");
    case DiagnosticPage::health: return QStringLiteral("WindowsHealth");
    }
    throw OVError::invalid(QStringLiteral("Unsupported Windows collector."));
}

QString collectorModule(const QString& base)
{
    return base + QStringLiteral("Collector.psm1");
}

// Qt writes a number that JSON cannot hold as null; refuse it instead of
// sending something else than was asked for.
void requireWritable(const QJsonValue& value)
{
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        throw PlatformError(QStringLiteral("Invalid number value (%1) in JSON write.").arg(value.toDouble()));
    if (value.isArray())
        for (const QJsonValue& element : value.toArray())
            requireWritable(element);
    if (value.isObject())
        for (const QJsonValue& member : value.toObject())
            requireWritable(member);
}

} // namespace

LocalReading DirectWinRM::read(DiagnosticPage page, int eventHours, const QJsonObject& profile,
                               Clock::Duration timeout, std::stop_token stop, const Clock& clock) const
{
    const QByteArray input = collectorInput(page, eventHours, profile);
    const QByteArray output = run(input, diagnosticMarker, timeout, stop, clock);
    const QByteArray payload = readPayload(output);
    return LocalReading{page, clock.currentDateTime(), WindowsDiagnosticPayload::blocks(payload, page)};
}

QByteArray DirectWinRM::collectorInput(DiagnosticPage page, int hours, const QJsonObject& profile) const
{
    QStringList modules = {QStringLiteral("Core.psm1"), collectorModule(moduleBase(page))};
    if (page == DiagnosticPage::storage)
        modules.append(collectorModule(QStringLiteral("NetworkResource")));
    QJsonArray sources;
    for (const QString& module : modules)
        sources.append(QString::fromLatin1(resource(module).toBase64()));

    requireWritable(profile);
    const QJsonObject request = {
        {QStringLiteral("section"), page.windowsSection()},
        {QStringLiteral("hours"), std::clamp(hours, 1, 168)},
        {QStringLiteral("sources"), sources},
        {QStringLiteral("profile"), profile},
    };
    return program(QJsonDocument(request).toJson(QJsonDocument::Compact), diagnosticRunner);
}

QByteArray DirectWinRM::program(const QByteArray& request, const QString& runner) const
{
    const QString runnerText = QString::fromUtf8(resource(runner));
    const QString text = QStringLiteral("$requestBase64 = '") + QString::fromLatin1(request.toBase64())
                       + QStringLiteral("'\n") + runnerText;
    return text.toUtf8().toBase64();
}

QByteArray DirectWinRM::resource(const QString& name) const
{
    return files::readWhole(resources_ + u'/' + name);
}

OVError DirectWinRM::reportedError(const QString& error, const QString& withoutDetails)
{
    // A PC can send megabytes here.
    constexpr qsizetype errorLimit = 1200;
    if (error.trimmed().isEmpty())
        return OVError::invalid(withoutDetails);
    return OVError::invalid(text::graphemePrefix(error, errorLimit));
}

QByteArray DirectWinRM::readPayload(const QByteArray& output)
{
    const json::Object response(json::parse(envelope(output, diagnosticMarker)), {});
    if (const std::optional<QString> error = response.optional<QString>(u"error"))
        throw reportedError(*error, QStringLiteral("The Windows collector reported an error without details."));
    const std::optional<QString> payload = response.optional<QString>(u"payload");
    const OVError invalid = OVError::invalid(QStringLiteral("Invalid compressed Windows diagnostic result."));
    if (!payload || payload->size() > payloadTextLimit)
        throw invalid;
    const std::optional<QByteArray> bytes = text::decodeBase64Strict(payload->toLatin1());
    if (!bytes || bytes->size() > payloadLimit)
        throw invalid;
    return *bytes;
}

} // namespace ov
