#pragma once

#include <QString>

namespace ov::PortalInventory {

// A field label as a lookup key: lower case, Unicode letters and numbers only
// ("Operating System" → "operatingsystem", "CPU Type" → "cputype").
QString normalize(const QString& text);

} // namespace ov::PortalInventory
