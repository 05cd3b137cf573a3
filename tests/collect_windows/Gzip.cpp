/*
 * Builds compressed and wrapped test data in memory. Ordinary arrays are compressed in a single
 * zlib call, while long runs of zeros are fed in piece by piece so that the input never has to
 * exist in full.
 */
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
    // deflateBound gives room for the whole result, so one Z_FINISH call can reach Z_STREAM_END.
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
    // 31 is the largest window, 15, plus 16, which asks zlib for a gzip wrapper; plain 15 gives a
    // zlib one.
    return deflateWith(data, level, 31);
}

QByteArray zlibStream(const QByteArray& data)
{
    return deflateWith(data, 6, 15);
}

} // namespace ov::test

namespace ov::test {

QByteArray gzipZeros(qint64 count)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    qint64 left = count;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        const qint64 step = std::min<qint64>(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = static_cast<uInt>(step);
        left -= step;
        // For a count of 2.5 MiB the steps are 1, 1 and 0.5 MiB, and only the last finishes the
        // stream. A count of 0 finishes at once and gives an empty gzip stream.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full buffer may mean that more output is waiting, so deflate runs again until it
        // leaves space.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

QByteArray clixml(const QByteArray& members)
{
    // The members go in unescaped, so they must already be well-formed XML.
    return "<Objs Version=\"1.1.0.1\" xmlns=\"http://schemas.microsoft.com/powershell/2004/04\">"
           "<Obj RefId=\"0\"><TN RefId=\"0\"><T>System.Management.Automation.PSCustomObject</T></TN><MS>"
        + members + "</MS></Obj></Objs>";
}

} // namespace ov::test
