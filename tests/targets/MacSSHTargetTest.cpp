#include "targets/MacSSHTarget.h"

#include "service/OVError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ov;
using namespace Qt::StringLiterals;

namespace {

const QString refused = u"Enter a Mac hostname or IPv4 address, short username, and valid SSH port."_s;

struct TargetCase {
    const char* name;
    QString host;
    QString user;
    QString port;
    // Absent: refused.
    std::optional<QString> label;
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class TargetValidation : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetValidation, AcceptsOrRefuses)
{
    const TargetCase& c = GetParam();
    if (!c.label) {
        try {
            MacSSHTarget(c.host, c.user, c.port);
            ADD_FAILURE() << "accepted";
        } catch (const OVError& error) {
            EXPECT_EQ(error.kind(), OVError::Kind::invalid);
            EXPECT_EQ(error.description(), refused);
        }
        return;
    }
    const MacSSHTarget target(c.host, c.user, c.port);
    EXPECT_EQ(target.label(), *c.label);
    EXPECT_EQ(target.address(), target.user() + u'@' + target.host());
}

const QString host253 = QString(251, u'a') + u".b"_s;
const QString host254 = QString(252, u'a') + u".b"_s;

INSTANTIATE_TEST_SUITE_P(
    SSH, TargetValidation,
    testing::Values(
        TargetCase{"PlainPort22", u"mac.example.com"_s, u"admin"_s, u"22"_s, u"admin@mac.example.com"_s},
        TargetCase{"BlanksAroundHostAndUser", u"  mac.local \n"_s, u"\tadmin "_s, u"22"_s, u"admin@mac.local"_s},
        TargetCase{"OtherPortInLabel", u"mac"_s, u"admin"_s, u"2222"_s, u"admin@mac:2222"_s},
        TargetCase{"PlusSign", u"mac"_s, u"admin"_s, u"+2222"_s, u"admin@mac:2222"_s},
        TargetCase{"LeadingZeros", u"mac"_s, u"admin"_s, u"0022"_s, u"admin@mac"_s},
        TargetCase{"HighestPort", u"mac"_s, u"admin"_s, u"65535"_s, u"admin@mac:65535"_s},
        TargetCase{"LowestPort", u"mac"_s, u"admin"_s, u"1"_s, u"admin@mac:1"_s},
        TargetCase{"IPv4", u"192.168.1.20"_s, u"admin"_s, u"22"_s, u"admin@192.168.1.20"_s},
        TargetCase{"OneLetterHost", u"m"_s, u"a"_s, u"22"_s, u"a@m"_s},
        TargetCase{"UserWithDotDashUnderscore", u"mac"_s, u"_svc.back-up"_s, u"22"_s, u"_svc.back-up@mac"_s},
        TargetCase{"Host253Bytes", host253, u"admin"_s, u"22"_s, u"admin@"_s + host253},
        TargetCase{"User64Bytes", u"mac"_s, QString(64, u'u'), u"22"_s, QString(64, u'u') + u"@mac"_s},
        TargetCase{"Host254Bytes", host254, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"User65Bytes", u"mac"_s, QString(65, u'u'), u"22"_s, std::nullopt},
        TargetCase{"PortZero", u"mac"_s, u"admin"_s, u"0"_s, std::nullopt},
        TargetCase{"Port65536", u"mac"_s, u"admin"_s, u"65536"_s, std::nullopt},
        TargetCase{"PortHuge", u"mac"_s, u"admin"_s, u"99999999999999999999999"_s, std::nullopt},
        TargetCase{"PortLeadingBlank", u"mac"_s, u"admin"_s, u" 22"_s, std::nullopt},
        TargetCase{"PortTrailingBlank", u"mac"_s, u"admin"_s, u"22 "_s, std::nullopt},
        TargetCase{"PortWord", u"mac"_s, u"admin"_s, u"ssh"_s, std::nullopt},
        TargetCase{"PortEmpty", u"mac"_s, u"admin"_s, u""_s, std::nullopt},
        TargetCase{"PortSignOnly", u"mac"_s, u"admin"_s, u"+"_s, std::nullopt},
        TargetCase{"PortNegative", u"mac"_s, u"admin"_s, u"-22"_s, std::nullopt},
        TargetCase{"PortFraction", u"mac"_s, u"admin"_s, u"22.0"_s, std::nullopt},
        TargetCase{"PortArabicIndicDigits", u"mac"_s, u"admin"_s, u"\u0662\u0662"_s, std::nullopt},
        TargetCase{"HostLeadingHyphen", u"-mac"_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostTrailingHyphen", u"mac-"_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostTrailingDot", u"mac."_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostUnderscore", u"my_mac"_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostIPv6", u"fe80::1"_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostInnerBlank", u"my mac"_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostEmpty", u"  "_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostNonAscii", u"m\u00e4c"_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostOption", u"-oProxyCommand=x"_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"HostTrailingLineFeedInside", u"mac\nevil"_s, u"admin"_s, u"22"_s, std::nullopt},
        TargetCase{"UserEmpty", u"mac"_s, u""_s, u"22"_s, std::nullopt},
        TargetCase{"UserLeadingDot", u"mac"_s, u".admin"_s, u"22"_s, std::nullopt},
        TargetCase{"UserLeadingHyphen", u"mac"_s, u"-admin"_s, u"22"_s, std::nullopt},
        TargetCase{"UserAt", u"mac"_s, u"ad@min"_s, u"22"_s, std::nullopt},
        TargetCase{"UserBlank", u"mac"_s, u"ad min"_s, u"22"_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MacSSHTarget, KeepsTrimmedValuesAndComparesAllThree)
{
    const MacSSHTarget target(u" Mac.Local "_s, u" Admin"_s, u"+22"_s);
    EXPECT_EQ(target.host(), u"Mac.Local"_s);
    EXPECT_EQ(target.user(), u"Admin"_s);
    EXPECT_EQ(target.port(), 22);
    EXPECT_EQ(target, MacSSHTarget(u"Mac.Local"_s, u"Admin"_s, u"22"_s));
    // Case matters: equality is exact.
    EXPECT_NE(target, MacSSHTarget(u"mac.local"_s, u"Admin"_s, u"22"_s));
    EXPECT_NE(target, MacSSHTarget(u"Mac.Local"_s, u"admin"_s, u"22"_s));
    EXPECT_NE(target, MacSSHTarget(u"Mac.Local"_s, u"Admin"_s, u"2222"_s));
}

TEST(MacSSHTarget, ArgumentVector)
{
    const MacSSHTarget target(u"mac.local"_s, u"admin"_s, u"2222"_s);
    const QStringList expected{
        u"-F"_s, u"/dev/null"_s, u"-T"_s,
        u"-o"_s, u"BatchMode=yes"_s,
        u"-o"_s, u"StrictHostKeyChecking=yes"_s,
        u"-o"_s, u"UpdateHostKeys=no"_s,
        u"-o"_s, u"ForwardAgent=no"_s,
        u"-o"_s, u"ClearAllForwardings=yes"_s,
        u"-o"_s, u"ConnectTimeout=4"_s,
        u"-p"_s, u"2222"_s,
        u"--"_s,
        u"admin@mac.local"_s,
        u"'/usr/bin/uname' '-s'"_s,
    };
    EXPECT_EQ(target.arguments({u"/usr/bin/uname"_s, u"-s"_s}), expected);
}

TEST(MacSSHTarget, EmptyCommandGivesEmptyLastElement)
{
    const QStringList arguments = MacSSHTarget(u"mac"_s, u"admin"_s, u"22"_s).arguments({});
    ASSERT_EQ(arguments.size(), 20);
    EXPECT_EQ(arguments.at(16), u"22"_s);
    EXPECT_EQ(arguments.last(), QString());
}

struct QuotingCase {
    const char* name;
    QStringList words;
    QString line;
};

void PrintTo(const QuotingCase& c, std::ostream* os)
{
    *os << c.name;
}

class RemoteQuoting : public testing::TestWithParam<QuotingCase> {};

TEST_P(RemoteQuoting, OneLine)
{
    EXPECT_EQ(MacSSHTarget::remoteCommandLine(GetParam().words), GetParam().line);
    EXPECT_EQ(MacSSHTarget(u"mac"_s, u"admin"_s, u"22"_s).arguments(GetParam().words).last(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    SSH, RemoteQuoting,
    testing::Values(
        QuotingCase{"PathAndWordWithQuote", {u"/bin/echo"_s, u"it's"_s}, u"'/bin/echo' 'it'\"'\"'s'"_s},
        QuotingCase{"BlanksStayInsideOneWord",
                    {u"/usr/bin/log"_s, u"messageType == error OR messageType == fault"_s},
                    u"'/usr/bin/log' 'messageType == error OR messageType == fault'"_s},
        QuotingCase{"ShellCharactersLiteral", {u"$(reboot); `x` | & > *"_s}, u"'$(reboot); `x` | & > *'"_s},
        QuotingCase{"NonAscii", {u"/bin/ls"_s, u"/Volumes/Caf\u00e9 \u2014 \U0001F600"_s},
                    u"'/bin/ls' '/Volumes/Caf\u00e9 \u2014 \U0001F600'"_s},
        QuotingCase{"EmptyWord", {u"/bin/echo"_s, u""_s}, u"'/bin/echo' ''"_s},
        QuotingCase{"OnlyQuotes", {u"''"_s}, u"''\"'\"''\"'\"''"_s},
        QuotingCase{"DoubleQuotesAndBackslash", {u"a\"b\\c"_s}, u"'a\"b\\c'"_s},
        QuotingCase{"LineFeedInWord", {u"a\nb"_s}, u"'a\nb'"_s}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
