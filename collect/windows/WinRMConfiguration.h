#pragma once

#include "collect/windows/WinRMAuthentication.h"
#include "collect/windows/WinRMTarget.h"

namespace ov {

// A Windows PC together with the account the operator chose for it.
struct WinRMConfiguration {
    WinRMConfiguration(WinRMTarget target, WinRMAuthentication authentication)
        : target(std::move(target)), authentication(std::move(authentication))
    {
    }

    WinRMTarget target;
    WinRMAuthentication authentication;
};

} // namespace ov
