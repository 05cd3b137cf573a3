#pragma once

#include <QString>

// The console's few entries in the system log (syslog on Linux).
namespace ov::systemLog {

// The tag of every entry.
inline constexpr char subsystem[] = "dev.quenby.orvane.console";

// One entry at error level, facility user: "[<category>] <message>".
void error(const QString& category, const QString& message);

} // namespace ov::systemLog
