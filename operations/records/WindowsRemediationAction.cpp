/*
 * Loads the bundled catalog of remediation actions and classifies an action by its id. The ids
 * that matter are listed in this code and not in the catalog, so a new or renamed catalog entry
 * gets false from both checks until the lists here follow.
 */
#include "operations/records/WindowsRemediationAction.h"

#include "platform/FileContents.h"
#include "service/OVError.h"

#include <QFileInfo>
#include <QStringList>

namespace ov {

bool WindowsRemediationAction::requiresEligibleItems() const
{
    static const QStringList ids{
        QStringLiteral("CleanUserTemp"),    QStringLiteral("CleanUserDownloads"), QStringLiteral("CleanTeamsCache"),
        QStringLiteral("CleanOfficeCache"), QStringLiteral("ClearSccmOrphans"),   QStringLiteral("DeleteExpiredCertificates"),
    };
    return ids.contains(id, Qt::CaseSensitive);
}

bool WindowsRemediationAction::supportsAgentExecution() const
{
    return id == u"FlushDns" || id == u"GpUpdate";
}

QList<WindowsRemediationAction> WindowsRemediationAction::catalog(const Bundle& bundle)
{
    const QString path = bundle.resource(QStringLiteral("Windows/RemediationCatalog.json"));
    // A folder of that name is no resource either.
    if (!QFileInfo(path).isFile())
        throw OVError::invalid(QStringLiteral("The bundled Windows remediation catalog is missing."));
    return json::decodeBytes<QList<WindowsRemediationAction>>(files::readWhole(path));
}

WindowsRemediationAction WindowsRemediationAction::decodeJson(const json::Object& o)
{
    // The values are assigned by position and must follow the order of the struct's fields. All
    // six are strings, so a swapped pair would still compile.
    return WindowsRemediationAction{
        o.get<QString>(u"id"),     o.get<QString>(u"name"),   o.get<QString>(u"category"),
        o.get<QString>(u"risk"),   o.get<QString>(u"reboot"), o.get<QString>(u"description"),
    };
}

} // namespace ov
