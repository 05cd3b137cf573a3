#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// One field per label, in the given order, with its state in
// `launchctl list` output: "Running · PID …", "Idle · last exit …" or
// "Absent from this login session".
QList<DiagnosticField> monitoredServiceStates(const QString& detail, const QStringList& labels);

// "Monitored Services": the states of the launchd `labels`. The raw tool
// block when the tool reported a problem. Never fails.
DiagnosticBlock monitoredServices(const QStringList& labels, std::stop_token stop = {},
                                  const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
