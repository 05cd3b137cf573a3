#pragma once

#include "diagnostics/model/DiagnosticResult.h"
#include "service/API.h"
#include "service/FleetDevice.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stop_token>

// The short inventory of a target that the console sends the management
// service after each completed probe or scan. It shows nothing to the user.
namespace ov::PortalInventory {

// Posts the summary of `readings` to "/v1/client-inventory" under the
// target's `name`; an absent name stands for this computer, which is named
// by its own name. Does nothing without a bearer token, without readings or
// once `stop` is set. Never throws: a cancellation ends it quietly, any
// other failure leaves one fixed entry in the system log.
void publish(const QList<LocalReading>& readings, const std::optional<QString>& name,
             const std::optional<FleetDevice>& managed, bool windows, const API& api, std::stop_token stop);

// The "details" object: os, manufacturer, model, cpu, memory and user (each
// only when found) and software, gathered from the dashboard, identity,
// hardware and software readings.
QJsonObject summary(const QList<LocalReading>& readings);

} // namespace ov::PortalInventory
