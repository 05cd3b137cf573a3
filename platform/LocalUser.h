#pragma once

#include <QString>

namespace ov {

// Who the console runs as on this computer; read afresh on every call, so a
// view drawn later shows the process as it is then. Tests answer for it.
class LocalUser {
public:
    virtual ~LocalUser() = default;
    // The login name of the process's user; empty without a user database entry.
    virtual QString loginName() const;
    // The process's effective user id.
    virtual unsigned effectiveUserID() const;
    bool isAdministrator() const { return effectiveUserID() == 0; }

    static const LocalUser& system();
};

} // namespace ov
