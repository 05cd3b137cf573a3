#pragma once

#include "service/Json.h"

#include <QString>

#include <optional>

namespace ov {

// What a new agent registers itself with when it creates its own client.
struct Registration {
    QString userName;
    QString deviceType;
    QString clientType;
    bool newClient = false;
    QString companyName;
    QString companyCode;

    static Registration decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const Registration&) const = default;
};

// The enrollment configuration a new agent reads.
struct Enrollment {
    QString endpoint;
    QString enrollment;
    std::optional<QString> deviceName;
    std::optional<QString> deviceUser;
    std::optional<QString> clientId;
    std::optional<QString> clientType;
    std::optional<bool> allowNewClient;
    std::optional<QString> clientName;
    std::optional<bool> selfService;
    std::optional<QString> supportCompany;
    std::optional<Registration> registration;

    static Enrollment decodeJson(const json::Object& o);

    // `enrollment` without surrounding white space and line breaks.
    QString token() const;
    // A client id that is more than blanks.
    bool hasAssignedClient() const;
    // Never with an assigned client; otherwise `allowNewClient`, true when absent.
    bool canRegisterNewClient() const;
    // The assigned client's type (empty when absent); else "business" for a
    // "corporate" device; else the user's selection.
    QString registrationClientType(const QString& deviceType, const QString& selection) const;
};

} // namespace ov
