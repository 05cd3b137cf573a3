#include "operations/records/WindowsRemediationAction.h"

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

WindowsRemediationAction WindowsRemediationAction::decodeJson(const json::Object& o)
{
    return WindowsRemediationAction{
        o.get<QString>(u"id"),     o.get<QString>(u"name"),   o.get<QString>(u"category"),
        o.get<QString>(u"risk"),   o.get<QString>(u"reboot"), o.get<QString>(u"description"),
    };
}

} // namespace ov
