#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// Rows (group, "Local session") of `id -Gn` output.
QList<QStringList> groupRows(const QString& detail);

// "User Group Membership" of the user running the console. Never fails: a
// tool failure is the issue.
DiagnosticBlock groups(std::stop_token stop = {}, const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
