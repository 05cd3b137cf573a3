#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// Rows of `netstat -rn` output: the first five pieces of every route line;
// section titles and "Destination" header lines are left out.
QList<QStringList> routeRows(const QString& detail);

// "Routes": the routing tables. Never fails: a tool failure is the issue.
DiagnosticBlock routes(std::stop_token stop = {}, const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
