// libFuzzer target of the Windows diagnostic payload reader and layout.
// The first byte picks the page and whether the rest is sent as it is (a gzip
// stream) or gzip-compressed first (so that the fuzzer works on the XML).

#include "collect/windows/WindowsDiagnosticPayload.h"
#include "service/OVError.h"
#include "collect_windows/Gzip.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QByteArray payload = (selector & 0x80) ? rest : ov::test::gzip(rest, 1);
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
