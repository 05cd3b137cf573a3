/*
 * Reads the enrollment configuration and answers which client a new agent may join or create. The
 * decisions all rest on hasAssignedClient(): an assigned client rules out a new one and fixes the
 * client type.
 */
#include "service/Enrollment.h"

namespace ov {

Registration Registration::decodeJson(const json::Object& o)
{
    // Filled by position: five of the six fields are strings, so a changed field order would mix
    // them up without a compile error.
    return Registration{o.get<QString>(u"userName"),    o.get<QString>(u"deviceType"),
                        o.get<QString>(u"clientType"),  o.get<bool>(u"newClient"),
                        o.get<QString>(u"companyName"), o.get<QString>(u"companyCode")};
}

void Registration::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("userName"), userName)
        .set(QStringLiteral("deviceType"), deviceType)
        .set(QStringLiteral("clientType"), clientType)
        .set(QStringLiteral("newClient"), newClient)
        .set(QStringLiteral("companyName"), companyName)
        .set(QStringLiteral("companyCode"), companyCode);
}

Enrollment Enrollment::decodeJson(const json::Object& o)
{
    return Enrollment{
        o.get<QString>(u"endpoint"),
        o.get<QString>(u"enrollment"),
        o.optional<QString>(u"deviceName"),
        o.optional<QString>(u"deviceUser"),
        o.optional<QString>(u"clientId"),
        o.optional<QString>(u"clientType"),
        o.optional<bool>(u"allowNewClient"),
        o.optional<QString>(u"clientName"),
        o.optional<bool>(u"selfService"),
        o.optional<QString>(u"supportCompany"),
        o.optional<Registration>(u"registration"),
    };
}

QString Enrollment::token() const
{
    return enrollment.trimmed();
}

bool Enrollment::hasAssignedClient() const
{
    // An id of blanks counts as none, so with "  " and no `allowNewClient` canRegisterNewClient()
    // returns true.
    return clientId && !clientId->trimmed().isEmpty();
}

bool Enrollment::canRegisterNewClient() const
{
    return !hasAssignedClient() && allowNewClient.value_or(true);
}

QString Enrollment::registrationClientType(const QString& deviceType, const QString& selection) const
{
    // The assignment comes before the device type: a "corporate" device with an assigned client
    // gets that client's type, even when it is empty. Without an assignment the configured
    // `clientType` is ignored.
    if (hasAssignedClient())
        return clientType.value_or(QString());
    if (deviceType == u"corporate")
        return QStringLiteral("business");
    return selection;
}

} // namespace ov
