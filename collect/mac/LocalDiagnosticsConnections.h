#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// Rows (protocol, state, local, remote) of the TCP lines of `netstat -an`
// output; a line without a state column shows "—".
QList<QStringList> connectionRows(const QString& detail);

// "TCP Connections / Listeners". Never fails: a tool failure is the issue.
DiagnosticBlock connections(std::stop_token stop = {}, const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
