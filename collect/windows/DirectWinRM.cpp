#include "collect/windows/DirectWinRM.h"

#include "platform/Bundle.h"
#include "service/OVError.h"

#include <QFileInfo>

#include <memory>

namespace ov {

DirectWinRM::DirectWinRM(WinRMTarget target, WinRMAuthentication authentication, HttpsConfiguration https)
    : target_(std::move(target))
{
    resources_ = Bundle::main().resource(QStringLiteral("Windows"));
    // Only the diagnostic program is looked for here; the others when an
    // operation needs them.
    if (!QFileInfo::exists(resources_ + QStringLiteral("/DirectDiagnostics.ps1")))
        throw OVError::invalid(QStringLiteral("The bundled Windows diagnostic collectors are missing."));
    auto connection = std::make_shared<const WinRMHTTPSConnection>(target_, std::move(authentication), std::move(https));
    transmit_ = [connection](const HttpsRequest& request, std::stop_token stop) {
        return connection->send(request, std::move(stop));
    };
}

} // namespace ov
