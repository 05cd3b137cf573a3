#pragma once

#include "platform/Error.h"

namespace ov {

// A failed HTTPS exchange, with the transport's own message. The kind lets a
// caller put its own sentence on the failures it names (a body over its cap,
// a certificate it cannot trust) and pass the others on unchanged.
class HttpsError : public PlatformError {
public:
    enum class Kind {
        transport,   // no connection, a broken reply, a failed handshake
        certificate, // the peer's certificate or host name did not verify
        timedOut,    // no data for the idle limit, or the whole exchange too long
        tooLarge,    // the body announced or streamed more than the cap
    };

    HttpsError(Kind kind, QString message) : PlatformError(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace ov
