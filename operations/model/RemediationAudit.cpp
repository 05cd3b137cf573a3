#include "operations/model/RemediationAudit.h"

namespace ov {

RemediationAudit::RemediationAudit(QString target, QString action, QString result, QString identity, QString detail,
                                   const Clock& clock)
    : id(QUuid::createUuid()), time(clock.currentDateTime()), target(std::move(target)), action(std::move(action)),
      result(std::move(result)), identity(std::move(identity)), detail(std::move(detail))
{
}

RemediationAuditTrail::RemediationAuditTrail(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void RemediationAuditTrail::add(QString target, QString action, QString result, QString identity, QString detail)
{
    entries_.prepend(RemediationAudit(std::move(target), std::move(action), std::move(result), std::move(identity),
                                      std::move(detail), clock_));
    while (entries_.size() > maximumEntries)
        entries_.removeLast();
    emit changed();
}

} // namespace ov
