#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QDir>
#include <QString>

namespace ov::LocalDiagnostics {

// At most this many bundles are read, in folder order.
inline constexpr qsizetype applicationLimit = 400;

// "Installed Applications": the .app bundles of /Applications,
// /System/Applications and the Applications folder of `home`, all found
// under `root` ("/" in production). Never fails: unreadable folders are
// noted in the issue.
DiagnosticBlock applications(const QString& root = QStringLiteral("/"), const QString& home = QDir::homePath());

} // namespace ov::LocalDiagnostics
