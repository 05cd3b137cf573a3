#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// The arguments of the unified-log query for the last `minutes`, held to
// 5...120 minutes.
QStringList eventLogArguments(int minutes);

// Rows (severity, provider, count, last seen, latest message) of ndjson log
// output, one per distinct severity, provider and message, latest first.
QList<QStringList> eventLogRows(const QString& detail);

// "Event Log Summary": the errors and faults of the last `minutes` of the
// unified log, grouped. Never fails: a tool failure is the issue.
DiagnosticBlock eventLogs(int minutes, std::stop_token stop = {}, const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
