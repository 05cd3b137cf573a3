#pragma once

#include "collect/windows/WinRMAuthentication.h"
#include "collect/windows/WinRMHTTPSConnection.h"
#include "collect/windows/WinRMTarget.h"
#include "platform/HttpsClient.h"

#include <QString>

#include <functional>
#include <stop_token>

namespace ov {

// Carries one HTTPS request to the PC: the reply's body and status, or a throw.
using WinRMTransmit = std::function<WinRMHTTPSReply(const HttpsRequest&, std::stop_token)>;

// The WinRM client of one Windows PC. A value: copies share the one
// connection its constructor made, and the last copy to go ends that
// connection, cancelling whatever still runs on it. Each construction makes
// a new connection with nothing carried over.
class DirectWinRM {
public:
    // Throws OVError::invalid("The bundled Windows diagnostic collectors are
    // missing.") when the bundle's Windows folder lacks DirectDiagnostics.ps1.
    // `https` chooses the trusted roots; the console uses the system's, tests
    // their own CA.
    DirectWinRM(WinRMTarget target, WinRMAuthentication authentication, HttpsConfiguration https = {});

    const WinRMTarget& target() const { return target_; }
    // May be called from any thread, several calls at once.
    const WinRMTransmit& transmit() const { return transmit_; }
    // The "Windows" folder of the bundle's resources: the PowerShell programs.
    const QString& resources() const { return resources_; }

private:
    WinRMTarget target_;
    WinRMTransmit transmit_;
    QString resources_;
};

} // namespace ov
