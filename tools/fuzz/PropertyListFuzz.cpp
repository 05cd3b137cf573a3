// libFuzzer target of the property-list reader, XML and binary: any bytes
// give a dictionary or nothing, and never a read outside them.

#include "platform/PropertyList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto list = ov::PropertyList::parse(bytes))
        (void)list->string(QStringLiteral("CFBundleShortVersionString"));
    // The same bytes behind the binary header, so the fuzzer reaches its checks.
    (void)ov::PropertyList::parse("bplist00" + bytes);
    return 0;
}
