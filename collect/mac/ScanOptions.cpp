#include "collect/mac/ScanOptions.h"

#include <QJsonArray>

#include <algorithm>

namespace ov {

QJsonObject ScanOptions::windowsParameters(DiagnosticPage page) const
{
    switch (page) {
    case DiagnosticPage::storage: {
        const QStringList entries = windowsStorage.entries();
        if (entries.isEmpty())
            return {};
        QJsonArray locations;
        for (const QString& entry : entries) {
            // A location is labelled by its own path.
            locations.append(QJsonObject{
                {QStringLiteral("Label"), entry},
                {QStringLiteral("Path"), entry},
                {QStringLiteral("UserScope"), windowsStorage.selection},
                {QStringLiteral("CloudAware"), windowsStorage.cloudAware},
            });
        }
        return {{QStringLiteral("CustomLocations"), locations},
                {QStringLiteral("CustomProfileName"), windowsStorage.name}};
    }
    case DiagnosticPage::performance: {
        const QStringList entries = windowsServices.entries();
        if (entries.isEmpty())
            return {};
        QJsonArray monitors;
        for (const QString& entry : entries) {
            monitors.append(QJsonObject{
                {QStringLiteral("Service"), entry},
                {QStringLiteral("ExpectedState"), windowsServices.selection},
            });
        }
        return {{QStringLiteral("ServiceMonitors"), monitors},
                {QStringLiteral("ServiceProfileName"), windowsServices.name}};
    }
    case DiagnosticPage::logs:
        return {{QStringLiteral("Hours"), qint64(std::clamp(windowsLogHours, 1, 168))}};
    default:
        return {};
    }
}

} // namespace ov
