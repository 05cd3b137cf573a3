#pragma once

#include <QByteArray>
#include <QString>

namespace ov::files {

// The whole content of the file at `path`. Throws PlatformError naming the
// file and the system's reason when it cannot be opened or read.
QByteArray readWhole(const QString& path);

} // namespace ov::files
