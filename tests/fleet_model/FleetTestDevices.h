#pragma once

// The fixture devices of the Managed Devices tests, as the service lists them.

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ov::test {

inline QJsonArray fleetFixtureDevices()
{
    return QJsonDocument::fromJson(fixture(QStringLiteral("fleet/devices.json"))).array();
}

} // namespace ov::test
