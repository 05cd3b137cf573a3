/*
 * Answers both questions with constants, without asking the system.
 */
#include "platform/InstallerSystem.h"

namespace ov {

std::optional<QString> runningCodeSigningTeam()
{
    return std::nullopt;
}

bool openInSystemInstaller(const QString&)
{
    return false;
}

} // namespace ov
