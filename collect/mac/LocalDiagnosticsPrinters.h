#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// Rows (printer, state) of the "printer" lines of `lpstat -p` output; the
// state is the whole rest of the line.
QList<QStringList> printerRows(const QString& detail);

// "Printers": the print queues and their states. Never fails: a tool
// failure is the issue.
DiagnosticBlock printers(std::stop_token stop = {}, const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
