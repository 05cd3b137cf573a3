#pragma once

#include <QString>

namespace ov {

// Figures of the running machine that come from no tool.
class SystemInformation {
public:
    // A number of seconds as a short uptime text ("1d 2h 3m"): at most three
    // units, zero units left out; "—" for values that are not a duration.
    static QString uptimeDisplay(double seconds);
};

} // namespace ov
