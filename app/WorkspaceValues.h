#pragma once

#include "collect/mac/ScanOptions.h"
#include "console/UserSettings.h"
#include "diagnostics/model/DiagnosticPreview.h"
#include "operations/model/InjectionTarget.h"
#include "service/FleetDevice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ov {

// The values the window computes for its pages from the stored settings and
// the target field, afresh on every use.
namespace WorkspaceValues {

// The monitored launchd labels: pieces between white space or commas, each
// at most 128 bytes of UTF-8 and only letters, digits, ".", "_" and "-",
// without repeats, the first 30.
QStringList serviceLabels(const QString& text);
// The first 8 stored folder paths.
QStringList storagePaths(const QByteArray& savedFolders);
ScanOptions options(const UserSettings& settings);
// The saved dashboard profile, or none before one was saved.
std::optional<QList<DiagnosticPage>> dashboardPages(const UserSettings& settings);

// The kind of target the diagnostic pages lay out for.
struct LayoutInputs {
    QString targetInput;
    QList<FleetDevice> devices;
    std::optional<Identifier> probeDeviceID;
    bool isWindowsTarget = false;
    std::optional<FleetDevice> managedDevice;
};
DiagnosticPreview diagnosticLayout(const LayoutInputs& inputs);
// The target field, trimmed; "Target device" when that is empty.
QString diagnosticTargetLabel(const QString& targetInput);
std::optional<InjectionTarget> injectionTarget(const QString& targetInput);

} // namespace WorkspaceValues

} // namespace ov
