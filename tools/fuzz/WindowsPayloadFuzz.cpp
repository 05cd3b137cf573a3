// libFuzzer target of the Windows diagnostic payload reader and layout.
// The first byte picks the page and whether the rest is sent as it is (a gzip
// stream) or gzip-compressed first (so that the fuzzer works on the XML).

#include "collect/windows/WindowsDiagnosticPayload.h"
#include "service/OVError.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace {

QByteArray gzip(const QByteArray& data)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        __builtin_trap();
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        __builtin_trap();
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QByteArray payload = (selector & 0x80) ? rest : gzip(rest);
    const auto& pages = ov::DiagnosticPage::allCases();
    const ov::DiagnosticPage page = pages[(selector & 0x7f) % pages.size()];
    try {
        const QList<ov::DiagnosticBlock> blocks = ov::WindowsDiagnosticPayload::blocks(payload, page);
        // The layout's promises: grids have rows of one cell per column.
        for (const ov::DiagnosticBlock& block : blocks) {
            if (!block.table)
                continue;
            for (const QStringList& row : block.table->rows) {
                if (row.size() != block.table->columns.size())
                    __builtin_trap();
            }
        }
        const QString text = ov::WindowsDiagnosticPayload::text(payload);
        if (text.isEmpty())
            __builtin_trap();
    } catch (const ov::OVError&) {
        // Refused payloads end here, with one of the reader's messages.
    }
    return 0;
}
