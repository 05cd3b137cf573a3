#pragma once

#include <QString>

#include <optional>

namespace ov {

// The team identifier in the code signature of the running program. Linux
// programs carry no such signature, so here there is never one, and every
// update that needs it is refused.
std::optional<QString> runningCodeSigningTeam();

// Hands an installer package to the system's installer. There is none on
// Linux: the answer is always false and nothing is opened or run.
bool openInSystemInstaller(const QString& packagePath);

} // namespace ov
