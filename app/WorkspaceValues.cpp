#include "app/WorkspaceValues.h"

#include "platform/Error.h"
#include "support/model/SupportFileTransfer.h"
#include "targets/ProbeTarget.h"

#include <QRegularExpression>
#include <QSet>

namespace ov::WorkspaceValues {

QStringList serviceLabels(const QString& text)
{
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9._-]+")));
    QStringList labels;
    QSet<QString> seen;
    QString piece;
    const auto take = [&] {
        if (!piece.isEmpty() && piece.toUtf8().size() <= 128 && allowed.match(piece).hasMatch() && !seen.contains(piece)) {
            seen.insert(piece);
            labels.append(piece);
        }
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size() && labels.size() < 30; ++i) {
        const QChar c = text.at(i);
        // Surrogate pairs are never white space or commas; they stay in the piece.
        if (c == u',' || c.isSpace())
            take();
        else
            piece.append(c);
    }
    if (labels.size() < 30)
        take();
    return labels;
}

QStringList storagePaths(const QByteArray& savedFolders)
{
    return UserSettings::decodeStorageFolders(savedFolders).mid(0, 8);
}

ScanOptions options(const UserSettings& settings)
{
    ScanOptions options;
    options.logMinutes = static_cast<int>(std::clamp<qint64>(settings.logMinutes(), INT_MIN, INT_MAX));
    options.windowsLogHours = static_cast<int>(std::clamp<qint64>(settings.windowsLogHours(), INT_MIN, INT_MAX));
    options.serviceLabels = serviceLabels(settings.serviceLabels());
    options.storagePaths = storagePaths(settings.savedFolders());
    options.windowsStorage = UserSettings::decodeWindowsStorage(settings.windowsStorage());
    options.windowsServices = UserSettings::decodeWindowsServices(settings.windowsServices());
    return options;
}

std::optional<QList<DiagnosticPage>> dashboardPages(const UserSettings& settings)
{
    return UserSettings::decodeDashboardScope(settings.dashboardScope());
}

DiagnosticPreview diagnosticLayout(const LayoutInputs& inputs)
{
    std::optional<ProbeTarget> target;
    try {
        target = ProbeTarget::resolve(inputs.targetInput, inputs.devices, inputs.probeDeviceID);
    } catch (const Error&) {
    }
    if (target && target->ssh())
        return DiagnosticPreview::sshMac;
    if (inputs.isWindowsTarget)
        return DiagnosticPreview::windows;
    std::optional<FleetDevice> device = inputs.managedDevice;
    if (!device && target && target->managedID()) {
        for (const FleetDevice& candidate : inputs.devices) {
            if (candidate.id == *target->managedID()) {
                device = candidate;
                break;
            }
        }
    }
    if (device && device->platform == FleetDevice::macPlatform)
        return DiagnosticPreview::managedMac;
    if (target && target->isLocal())
        return DiagnosticPreview::localMac;
    return DiagnosticPreview::windows;
}

QString diagnosticTargetLabel(const QString& targetInput)
{
    const QString trimmed = targetInput.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Target device") : trimmed;
}

std::optional<InjectionTarget> injectionTarget(const QString& targetInput)
{
    try {
        const ProbeTarget target(targetInput);
        if (target.isLocal())
            return InjectionTarget::local();
        if (const auto* remote = target.remote()) {
            if (SupportFileTransfer::shareURL(remote->host))
                return InjectionTarget::share(remote->host);
        }
    } catch (const Error&) {
    }
    return std::nullopt;
}

} // namespace ov::WorkspaceValues
