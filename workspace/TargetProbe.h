#pragma once

#include "workspace/Detection.h"

#include <QHash>
#include <QString>

namespace ov {

// The network half of a remote probe.
struct TargetProbe {
    // One resolved address: its numeric text and its socket address family
    // (AF_INET or AF_INET6, compared with the system's constants).
    struct Address {
        QString host;
        qint32 family = 0;
        bool operator==(const Address&) const = default;
    };
};

inline size_t qHash(const TargetProbe::Address& address, size_t seed = 0) noexcept
{
    return qHashMulti(seed, address.host, address.family);
}

} // namespace ov
