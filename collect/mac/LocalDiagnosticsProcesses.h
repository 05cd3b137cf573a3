#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// Rows (process, PID, CPU %, memory %) of `ps -Ar -o pid,pcpu,pmem,comm`
// output after its header line; the command keeps its blanks.
QList<QStringList> processRows(const QString& detail);

// "Top Processes": the busiest processes first, at most 29 of them. Never
// fails: a tool failure is the issue.
DiagnosticBlock processes(std::stop_token stop = {}, const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
