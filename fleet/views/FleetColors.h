#pragma once

#include <QColor>

namespace ov::FleetColors {

// The system orange and green of warnings and good states; one value each
// reads on both schemes.
inline QColor orange()
{
    return QColor(255, 149, 0);
}
inline QColor green()
{
    return QColor(52, 199, 89);
}

} // namespace ov::FleetColors
