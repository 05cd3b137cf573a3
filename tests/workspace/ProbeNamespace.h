#pragma once

// Probe tests run in a private network and mount namespace of their own:
// only a loopback interface (127.0.0.0/8, ::1 and ::2), every port free, and
// the resolver reading test files (/etc/hosts, /etc/nsswitch.conf
// "hosts: files dns", /etc/resolv.conf naming 127.0.0.1, where nothing
// answers unless the test starts a fake name server).
//
//     TEST(TargetProbeTest, Something)
//     {
//         OV_IN_PROBE_NAMESPACE();
//         ov::test::setHosts("127.0.0.2 pc01.test\n");
//         ...
//     }
//
// The macro runs the test again, alone, as a child process inside a new
// namespace, and checks that child's result; inside the child it sets the
// namespace up and lets the test body go on. It needs root (as in CI); a run
// without root skips.

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace ov::test {

enum class ProbeNamespace { inside, ranOutside, unavailable };

// See above; use the macro.
ProbeNamespace enterProbeNamespace();

// Replaces the namespace's hosts file.
void setHosts(const QByteArray& text);

// A listening TCP socket on a numeric address. With `silent`, its queue is
// filled at once, so further connection attempts get no answer at all.
class Listener {
public:
    Listener(const QString& address, quint16 port, bool silent = false);

private:
    void open(const QString& address, quint16 port, bool silent);

    FileDescriptor socket_;
    FileDescriptor filler_;
};

// Inside the namespace: the system log of this process, received on a
// socket at /dev/log. /dev becomes a private tmpfs with only null, zero,
// random, urandom and the fd links, since the host may have no /dev/log.
class SystemLogCapture {
public:
    SystemLogCapture();

    // The entries received since the last call, as the C library sent them.
    QList<QByteArray> take();

private:
    void open();

    FileDescriptor socket_;
};

} // namespace ov::test

#define OV_IN_PROBE_NAMESPACE()                                                                  \
    do {                                                                                         \
        switch (::ov::test::enterProbeNamespace()) {                                             \
        case ::ov::test::ProbeNamespace::inside:                                                 \
            break;                                                                               \
        case ::ov::test::ProbeNamespace::ranOutside:                                             \
            return;                                                                              \
        case ::ov::test::ProbeNamespace::unavailable:                                            \
            GTEST_SKIP() << "a private network namespace needs root";                             \
        }                                                                                        \
    } while (false)
