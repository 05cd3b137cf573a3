// libFuzzer target of the WS-Management reply reader: any bytes either parse
// within the reader's limits or end in one of its two messages.

#include "collect/windows/WinRMXML.h"
#include "service/OVError.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const ov::WinRMXML reply = ov::WinRMXML::parse(body);
        if (reply.streams().size() > ov::WinRMXML::maxStreams)
            __builtin_trap();
        for (const ov::WinRMXML::Stream& stream : reply.streams()) {
            if (stream.content.size() > ov::WinRMXML::maxStreamTextBytes)
                __builtin_trap();
        }
    } catch (const ov::OVError& error) {
        const QString message = error.message();
        if (message != QLatin1String("Invalid or oversized WinRM SOAP response.")
            && message != QLatin1String("The endpoint did not return a valid WinRM SOAP response."))
            __builtin_trap();
    }
    return 0;
}
