/*
 * Forwards the questions to the host lookup and geteuid(), keeping no state in the object.
 */
#include "platform/LocalUser.h"

#include "platform/HostInfo.h"

#include <unistd.h>

namespace ov {

QString LocalUser::loginName() const
{
    return host::loginName();
}

unsigned LocalUser::effectiveUserID() const
{
    return unsigned(geteuid());
}

const LocalUser& LocalUser::system()
{
    static const LocalUser user;
    return user;
}

} // namespace ov
