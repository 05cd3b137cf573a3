#pragma once

#include "collect/windows/WinRMAuthentication.h"
#include "collect/windows/WinRMTarget.h"

#include <QString>

#include <optional>

namespace ov {

// Where a challenge came from.
struct WinRMProtectionSpace {
    bool isProxy = false;
    QString protocol;
    QString host;
    std::optional<int> port;
};

enum class WinRMAuthenticationMethod { serverTrust, negotiate, ntlm, basic, other };

// One authentication challenge as the connection meets it.
struct WinRMChallenge {
    WinRMProtectionSpace space;
    WinRMAuthenticationMethod method = WinRMAuthenticationMethod::other;
    // Attempts of this request that the PC has already turned down.
    int previousFailureCount = 0;
};

enum class WinRMChallengeDisposition {
    // End the request with the authentication failure.
    cancel,
    // Let the platform decide: verified TLS, or Negotiate with the user's
    // own Kerberos credentials.
    performDefaultHandling,
    // Not this method; try another the PC offered, else return its 401.
    rejectProtectionSpace,
    // Present the account's user name and password.
    useCredential,
};

// Decides every challenge of one connection. It answers only for the PC's own
// HTTPS host and port, only with the account the operator chose, never to a
// proxy and never twice for one request.
class WinRMHTTPSDelegate {
public:
    WinRMHTTPSDelegate(WinRMTarget target, WinRMAuthentication authentication)
        : target_(std::move(target)), authentication_(std::move(authentication))
    {
    }

    WinRMChallengeDisposition handle(const WinRMChallenge& challenge) const;

    const WinRMTarget& target() const { return target_; }
    const WinRMAuthentication& authentication() const { return authentication_; }

private:
    WinRMTarget target_;
    WinRMAuthentication authentication_;
};

} // namespace ov
