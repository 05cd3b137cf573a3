#pragma once

#include <QByteArray>

namespace ov::test {

// A gzip stream of `data`, as the Windows collectors send it.
QByteArray gzip(const QByteArray& data, int level = 6);
// A zlib stream (no gzip wrapper).
QByteArray zlibStream(const QByteArray& data);

} // namespace ov::test
