#pragma once

#include "collect/windows/WinRMAuthentication.h"
#include "collect/windows/WinRMTarget.h"
#include "platform/HttpsClient.h"

#include <QByteArray>

#include <memory>
#include <stop_token>

namespace ov {

// The raw answer of the PC to one WS-Management request.
struct WinRMHTTPSReply {
    QByteArray body;
    int status = 0;
};

// The HTTPS client of one Windows PC: kept-alive connections to it, and the
// sign-in that answers its challenges (see WinRMHTTPSDelegate for who gets
// the account). A reply is capped at 1 MiB; a request may take 28 s without
// data and 30 s in all. No cookies, no stored credentials, no cache, and
// redirects are returned, never followed. Proxies come from the system's
// settings (the https_proxy and no_proxy environment).
//
// Destroying the connection cancels every request still running on it: those
// calls throw Cancelled.
class WinRMHTTPSConnection {
public:
    static constexpr qint64 maxReplyBytes = 1048576;

    // `https` chooses the trusted roots; the console uses the system's.
    WinRMHTTPSConnection(WinRMTarget target, WinRMAuthentication authentication, HttpsConfiguration https = {});
    ~WinRMHTTPSConnection();
    WinRMHTTPSConnection(const WinRMHTTPSConnection&) = delete;
    WinRMHTTPSConnection& operator=(const WinRMHTTPSConnection&) = delete;

    // Sends one request and returns the body and status of the PC's final
    // reply, 401 included when no sign-in succeeded. Safe to call from several
    // threads at once. Throws OVError::invalid with the transport's own
    // sentences (sign-in cancelled, certificate, not HTTP, over the cap), and
    // passes any other failure (no route, refused, timed out, Cancelled) on
    // unchanged.
    WinRMHTTPSReply send(const HttpsRequest& request, std::stop_token stop) const;

private:
    struct Session;
    std::shared_ptr<Session> session_;
};

} // namespace ov
