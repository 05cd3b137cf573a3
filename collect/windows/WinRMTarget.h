#pragma once

#include <QString>
#include <QUrl>

namespace ov {

// The WS-Management endpoint of one Windows PC: always
// "https://<host>:<port>/wsman", an IPv6 address in brackets. Two targets are
// equal exactly when their endpoints are.
class WinRMTarget {
public:
    // Throws the target parser's error for text it rejects, and OVError::invalid
    // for anything but a plain remote host, for port 0 and for a host that
    // makes no URL.
    WinRMTarget(const QString& host, quint16 port);

    // The endpoint as written, host case kept.
    const QString& endpointText() const { return endpoint_; }
    // The endpoint to send requests to.
    QUrl endpoint() const { return QUrl(endpoint_, QUrl::StrictMode); }
    // The endpoint's host without brackets, as typed; empty when there is none.
    QString host() const;

    bool operator==(const WinRMTarget& other) const { return endpoint_ == other.endpoint_; }

private:
    QString endpoint_;
};

} // namespace ov
