#pragma once

#include "diagnostics/views/WorkspaceTheme.h"

#include <QColor>

namespace ov::FleetColors {

// The system orange and green of warnings and good states; one value each
// reads on both schemes.
inline QColor orange()
{
    return WorkspaceTheme::systemOrange();
}
inline QColor green()
{
    return QColor(52, 199, 89);
}

} // namespace ov::FleetColors
