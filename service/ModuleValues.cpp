/*
 * Reads version and build mode from a bundle's property list and holds the hosted service address.
 * The functions taking a bundle read the list on each call; the others keep their first result in
 * a function-local static, so a later change to the list shows only after a restart.
 */
#include "service/ModuleValues.h"

#include "platform/PropertyList.h"
#include "service/BuildConfig.h"

namespace ov {

QString appVersionOf(const Bundle& bundle)
{
    const auto plist = PropertyList::readFile(bundle.infoPlistPath());
    if (plist) {
        if (auto version = plist->string(QStringLiteral("CFBundleShortVersionString")))
            return *version;
    }
    return QStringLiteral("0.0.0");
}

std::optional<QString> appBuildModeOf(const Bundle& bundle)
{
    const auto plist = PropertyList::readFile(bundle.infoPlistPath());
    if (!plist)
        return std::nullopt;
    return plist->string(QStringLiteral("OrvaneBuildMode"));
}

const QString& appVersion()
{
    static const QString value = appVersionOf(Bundle::main());
    return value;
}

const std::optional<QString>& appBuildMode()
{
    static const std::optional<QString> value = appBuildModeOf(Bundle::main());
    return value;
}

const QUrl& hostedEndpoint()
{
    static const QUrl url = [] {
        // Adjacent literals are joined at compile time, so ORVANE_SERVICE_HOST has to expand to a
        // string literal.
        QUrl u(QStringLiteral("https://" ORVANE_SERVICE_HOST "/orvane-management"), QUrl::StrictMode);
        Q_ASSERT(u.isValid() && u.scheme() == u"https" && !u.host().isEmpty());
        return u;
    }();
    return url;
}

} // namespace ov
