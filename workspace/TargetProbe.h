#pragma once

#include "platform/Clock.h"
#include "targets/Detection.h"

#include <QHash>
#include <QString>

#include <chrono>

namespace ov {

// The network half of a remote probe: one name lookup, then one ICMP echo and
// TCP connects to the service ports, all at once, each bounded by its own
// timer. Nothing here throws; every problem becomes a failing row.
struct TargetProbe {
    // One resolved address: its numeric text and its socket address family
    // (AF_INET or AF_INET6, compared with the system's constants).
    struct Address {
        QString host;
        qint32 family = 0;
        bool operator==(const Address&) const = default;
    };

    // What the probe runs on. Tests hand in a manual clock and a stand-in for
    // the echo tool; the console always uses system().
    struct Environment {
        const Clock* clock = &Clock::system();
        // iputils ping: "-n -c 1 -W <s>" plus "-6" for IPv6.
        QString pingTool = QStringLiteral("/usr/bin/ping");

        static const Environment& system();
    };

    static constexpr std::chrono::seconds lookupLimit{4};
    static constexpr std::chrono::seconds checkLimit{2};
    // A lookup keeps at most this many addresses.
    static constexpr int maxAddresses = 8;

    // Resolves `host` (a name or an IP literal), then echoes and connects to
    // the first address of each family: `sshPort` for the ssh row, 5985,
    // `winRMPort` for the winRMHTTPS row, 135 and 445. Returns the dns row
    // alone when nothing resolved, else seven rows. `localNameFallback` lets
    // a single-label name that does not resolve be tried as "<name>.local".
    // Blocks for at most one lookup limit (two with the retry) plus one check
    // limit; it does not observe cancellation.
    static TargetNetworkResults network(const QString& host, quint16 sshPort, quint16 winRMPort = 5986,
                                        bool localNameFallback = false,
                                        const Environment& environment = Environment::system());

    // One TCP connection attempt to a numeric address (never resolved):
    // true when it was established within the check limit. It is closed at
    // once; nothing is sent.
    static bool tcp(const QString& host, quint16 port, const Clock& clock = Clock::system());
};

inline size_t qHash(const TargetProbe::Address& address, size_t seed = 0) noexcept
{
    return qHashMulti(seed, address.host, address.family);
}

} // namespace ov
