#include "collect/windows/WinRMHTTPSDelegate.h"

namespace ov {

namespace {

QString bareHost(QString host)
{
    if (host.startsWith(u'['))
        host.remove(0, 1);
    if (host.endsWith(u']'))
        host.chop(1);
    return host.toLower();
}

} // namespace

WinRMChallengeDisposition WinRMHTTPSDelegate::handle(const WinRMChallenge& challenge) const
{
    using Method = WinRMAuthenticationMethod;
    using Disposition = WinRMChallengeDisposition;
    const WinRMProtectionSpace& space = challenge.space;
    const QUrl endpoint = target_.endpoint();

    if (space.isProxy)
        return Disposition::cancel;
    if (space.protocol.toLower() != u"https")
        return Disposition::cancel;
    if (bareHost(space.host) != bareHost(target_.host()))
        return Disposition::cancel;
    if (endpoint.port() < 0 || space.port != endpoint.port())
        return Disposition::cancel;
    if (challenge.method == Method::serverTrust)
        return Disposition::performDefaultHandling;
    if (challenge.previousFailureCount != 0)
        return Disposition::rejectProtectionSpace;

    const bool negotiate = challenge.method == Method::negotiate;
    if (authentication_.kind() == WinRMAuthentication::Kind::windows)
        return negotiate || challenge.method == Method::ntlm || challenge.method == Method::basic
                   ? Disposition::useCredential
                   : Disposition::rejectProtectionSpace;
    return negotiate ? Disposition::performDefaultHandling : Disposition::rejectProtectionSpace;
}

} // namespace ov
