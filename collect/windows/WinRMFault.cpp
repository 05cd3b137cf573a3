#include "collect/windows/WinRMFault.h"

namespace ov {

QString WinRMFault::description() const
{
    return QStringLiteral("The Windows PC did not complete the WinRM request within its operation timeout.");
}

} // namespace ov
