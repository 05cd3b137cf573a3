#include "collect/windows/DiagnosticsSections.h"

namespace ov::Diagnostics {

const QStringList sections = {
    QStringLiteral("Probe"),
    QStringLiteral("Hardware"),
    QStringLiteral("Storage"),
    QStringLiteral("Performance"),
};

const QStringList windowsSections = {
    QStringLiteral("Probe"),
    QStringLiteral("Storage"),
    QStringLiteral("Network"),
    QStringLiteral("Identity"),
    QStringLiteral("Certificates"),
    QStringLiteral("EventLogs"),
    QStringLiteral("Hardware"),
    QStringLiteral("Software"),
    QStringLiteral("NetworkResources"),
    QStringLiteral("Profiles"),
    QStringLiteral("Performance"),
    QStringLiteral("WindowsHealth"),
};

} // namespace ov::Diagnostics
