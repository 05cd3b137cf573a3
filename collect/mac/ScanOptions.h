#pragma once

#include "collect/mac/WindowsScanProfile.h"
#include "diagnostics/model/DiagnosticPage.h"

#include <QJsonObject>
#include <QStringList>

namespace ov {

// The technician's settings handed to every collection run. Built fresh
// from the stored settings for each probe or scan; values are taken as they
// are set, and each reader clamps what it uses.
struct ScanOptions {
    int logMinutes = 15;
    int windowsLogHours = 24;
    QStringList serviceLabels;
    QStringList storagePaths;
    WindowsScanProfile windowsStorage;
    WindowsScanProfile windowsServices;

    // The parameter object of the Windows collector of `page`.
    QJsonObject windowsParameters(DiagnosticPage page) const;

    bool operator==(const ScanOptions& other) const = default;
};

} // namespace ov
