#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// Rows (label, "Running" or "Idle", PID, last exit) of `launchctl list`
// output after its header line.
QList<QStringList> serviceRows(const QString& detail);

// "Current Services": the launchd jobs of this login session. Never fails:
// a tool failure is the issue.
DiagnosticBlock services(std::stop_token stop = {}, const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
