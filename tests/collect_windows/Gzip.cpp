#include "Gzip.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace ov::test {

namespace {

QByteArray deflateWith(const QByteArray& data, int level, int windowBits)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(static_cast<qsizetype>(stream.total_out));
    return out;
}

} // namespace

QByteArray gzip(const QByteArray& data, int level)
{
    return deflateWith(data, level, 31);
}

QByteArray zlibStream(const QByteArray& data)
{
    return deflateWith(data, 6, 15);
}

} // namespace ov::test
