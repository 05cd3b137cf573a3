#pragma once

#include <QByteArray>

namespace ov::test {

// A gzip stream of `data`, as the Windows collectors send it.
QByteArray gzip(const QByteArray& data, int level = 6);
// A zlib stream (no gzip wrapper).
QByteArray zlibStream(const QByteArray& data);

} // namespace ov::test

namespace ov::test {

// A gzip stream of `count` zero bytes, made without holding them all.
QByteArray gzipZeros(qint64 count);

// A CLIXML document whose first object holds `members` (XML of its properties).
QByteArray clixml(const QByteArray& members);

} // namespace ov::test
