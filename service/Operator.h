#pragma once

#include "service/Json.h"

#include <QList>
#include <QString>

namespace ov {

// The signed-in operator, as GET "/v1/me" returns it.
struct Operator {
    QString displayName;
    QString companyName; // also the provider written into Mac enrollment files
    QString role;
    QList<QString> permissions;

    // The words the console tests; compared exactly, case-sensitively.
    static inline const QString diagnosticsPermission = QStringLiteral("diagnostics");
    static inline const QString managePermission = QStringLiteral("manage");
    static inline const QString supportPermission = QStringLiteral("support");
    static inline const QString adminRole = QStringLiteral("admin");

    bool hasPermission(const QString& word) const { return permissions.contains(word); }
    bool isAdmin() const { return role == adminRole; }
    // Agent diagnostics.
    bool canRunDiagnostics() const { return hasPermission(diagnosticsPermission); }
    // Agent updates and the deployment tools.
    bool canManage() const { return hasPermission(managePermission); }
    // Remote support.
    bool canSupport() const { return hasPermission(supportPermission); }

    static Operator decodeJson(const json::Object& o)
    {
        return Operator{o.get<QString>(u"displayName"), o.get<QString>(u"companyName"), o.get<QString>(u"role"),
                        o.get<QList<QString>>(u"permissions")};
    }
    bool operator==(const Operator&) const = default;
};

} // namespace ov
