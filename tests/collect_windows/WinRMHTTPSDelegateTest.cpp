#include "collect/windows/WinRMChallengeHeader.h"
#include "collect/windows/WinRMHTTPSDelegate.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using Method = WinRMAuthenticationMethod;
using Disposition = WinRMChallengeDisposition;

const char* nameOf(Disposition d)
{
    switch (d) {
    case Disposition::cancel: return "cancel";
    case Disposition::performDefaultHandling: return "default";
    case Disposition::rejectProtectionSpace: return "reject";
    case Disposition::useCredential: return "credential";
    }
    return "?";
}

TEST(WinRMHTTPSDelegateTest, ChallengeRules)
{
    enum class Account { windows, integrated };
    struct Case {
        const char* name;
        const char* targetHost;
        Account account;
        WinRMProtectionSpace space;
        Method method;
        int failures;
        Disposition expected;
    };
    const auto https = [](const char* host, int port = 5986) {
        return WinRMProtectionSpace{false, QStringLiteral("https"), QString::fromUtf8(host), port};
    };
    const auto windows = Account::windows;
    const auto integrated = Account::integrated;
    const Case cases[] = {
        // Where the challenge comes from, whatever the account and method.
        {"proxy", "pc01", windows, {true, "https", "pc01", 5986}, Method::basic, 0, Disposition::cancel},
        {"proxy, integrated", "pc01", integrated, {true, "https", "pc01", 5986}, Method::negotiate, 0,
         Disposition::cancel},
        {"http", "pc01", windows, {false, "http", "pc01", 5986}, Method::negotiate, 0, Disposition::cancel},
        {"no protocol", "pc01", windows, {false, "", "pc01", 5986}, Method::negotiate, 0, Disposition::cancel},
        {"HTTPS in capitals", "pc01", windows, {false, "HTTPS", "pc01", 5986}, Method::ntlm, 0,
         Disposition::useCredential},
        {"other host", "pc01", windows, https("pc02"), Method::negotiate, 0, Disposition::cancel},
        {"other host, server trust", "pc01", windows, https("pc02"), Method::serverTrust, 0, Disposition::cancel},
        {"other port", "pc01", windows, https("pc01", 5985), Method::negotiate, 0, Disposition::cancel},
        {"no port", "pc01", windows, {false, "https", "pc01", std::nullopt}, Method::negotiate, 0,
         Disposition::cancel},
        {"upper-case host", "pc01.corp", windows, https("PC01.CORP"), Method::negotiate, 0,
         Disposition::useCredential},
        {"IPv6 host with brackets", "fe80::1", windows, https("[fe80::1]"), Method::ntlm, 0,
         Disposition::useCredential},
        {"IPv6 host without brackets", "[fe80::1]", windows, https("fe80::1"), Method::ntlm, 0,
         Disposition::useCredential},
        {"IPv6, other address", "fe80::1", windows, https("[fe80::2]"), Method::ntlm, 0, Disposition::cancel},
        // The PC itself.
        {"server trust", "pc01", windows, https("pc01"), Method::serverTrust, 0, Disposition::performDefaultHandling},
        {"server trust after a failure", "pc01", integrated, https("pc01"), Method::serverTrust, 1,
         Disposition::performDefaultHandling},
        {"second challenge after a failure", "pc01", windows, https("pc01"), Method::negotiate, 1,
         Disposition::rejectProtectionSpace},
        {"second challenge after a failure, integrated", "pc01", integrated, https("pc01"), Method::negotiate, 1,
         Disposition::rejectProtectionSpace},
        {"windows, Negotiate", "pc01", windows, https("pc01"), Method::negotiate, 0, Disposition::useCredential},
        {"windows, NTLM", "pc01", windows, https("pc01"), Method::ntlm, 0, Disposition::useCredential},
        {"windows, Basic", "pc01", windows, https("pc01"), Method::basic, 0, Disposition::useCredential},
        {"windows, other", "pc01", windows, https("pc01"), Method::other, 0, Disposition::rejectProtectionSpace},
        {"integrated, Negotiate", "pc01", integrated, https("pc01"), Method::negotiate, 0,
         Disposition::performDefaultHandling},
        {"integrated, NTLM", "pc01", integrated, https("pc01"), Method::ntlm, 0, Disposition::rejectProtectionSpace},
        {"integrated, Basic", "pc01", integrated, https("pc01"), Method::basic, 0, Disposition::rejectProtectionSpace},
        {"integrated, other", "pc01", integrated, https("pc01"), Method::other, 0, Disposition::rejectProtectionSpace},
    };
    for (const Case& c : cases) {
        const WinRMHTTPSDelegate delegate(
            WinRMTarget(QString::fromUtf8(c.targetHost), 5986),
            c.account == Account::windows ? WinRMAuthentication::windows(QStringLiteral("u"), QStringLiteral("p"))
                                          : WinRMAuthentication::integrated());
        EXPECT_STREQ(nameOf(delegate.handle({c.space, c.method, c.failures})), nameOf(c.expected)) << c.name;
    }
}

TEST(WinRMHTTPSDelegateTest, ChallengeFieldParsing)
{
    using C = AuthenticateChallenge;
    struct Case {
        QList<QByteArray> values;
        QList<C> expected;
    };
    const Case cases[] = {
        {{"Negotiate"}, {{"Negotiate", ""}}},
        {{"Negotiate TlRMTVNTUAACAAAA=="}, {{"Negotiate", "TlRMTVNTUAACAAAA=="}}},
        {{"Negotiate, Basic realm=\"WSMAN\""}, {{"Negotiate", ""}, {"Basic", ""}}},
        {{"Basic realm=\"a, b\", charset=\"UTF-8\", NTLM"}, {{"Basic", ""}, {"NTLM", ""}}},
        {{"Negotiate", "Kerberos", "CredSSP"}, {{"Negotiate", ""}, {"Kerberos", ""}, {"CredSSP", ""}}},
        {{"NTLM  abc+/=", ""}, {{"NTLM", "abc+/="}}},
        {{"Digest realm=\"x\", nonce=\"a\\\"b,c\", Basic"}, {{"Digest", ""}, {"Basic", ""}}},
        {{", ,"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseAuthenticateChallenges(c.values), c.expected) << c.values.join(" | ").toStdString();
}

} // namespace
} // namespace ov
