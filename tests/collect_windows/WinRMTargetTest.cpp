#include "collect/windows/WinRMConfiguration.h"
#include "collect/windows/WinRMTarget.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

const QString notAWindowsHost = QStringLiteral("Enter the Windows PC hostname and its WinRM HTTPS port.");
const QString parserMessage =
    QStringLiteral("Enter a PC name, FQDN, IP address, or an SSH target such as user@example.com.");

TEST(WinRMTargetTest, EndpointsOfGoodHosts)
{
    struct Case {
        const char* host;
        quint16 port;
        const char* endpoint;
        const char* hostPart;
    };
    const Case cases[] = {
        {"PC01", 5986, "https://PC01:5986/wsman", "PC01"},
        {"  pc01.corp.example  ", 5986, "https://pc01.corp.example:5986/wsman", "pc01.corp.example"},
        {"fe80::1", 5986, "https://[fe80::1]:5986/wsman", "fe80::1"},
        {"[fe80::1]", 5986, "https://[fe80::1]:5986/wsman", "fe80::1"},
        {"[server01]", 5986, "https://server01:5986/wsman", "server01"},
        {"192.168.1.10", 5985, "https://192.168.1.10:5985/wsman", "192.168.1.10"},
        {"host", 65535, "https://host:65535/wsman", "host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const WinRMTarget target(QString::fromUtf8(c.host), c.port);
        EXPECT_EQ(target.endpointText(), QString::fromUtf8(c.endpoint));
        EXPECT_EQ(target.host(), QString::fromUtf8(c.hostPart));
        EXPECT_TRUE(target.endpoint().isValid());
        EXPECT_EQ(target.endpoint().scheme(), u"https");
        EXPECT_EQ(target.endpoint().port(), c.port);
        EXPECT_EQ(target.endpoint().path(), u"/wsman");
    }
}

TEST(WinRMTargetTest, RejectedHostsAndPorts)
{
    struct Case {
        const char* host;
        quint16 port;
        QString message;
    };
    const Case cases[] = {
        {"This Mac", 5986, notAWindowsHost},
        {"this mac", 0, notAWindowsHost},
        {"admin@server01", 5986, notAWindowsHost},
        {"admin@server01:2222", 5986, notAWindowsHost},
        {"server01", 0, notAWindowsHost},
        // The parser's own sentences pass through unchanged.
        {"", 5986, parserMessage},
        {"-server", 5986, parserMessage},
        {"a@b@c", 5986, parserMessage},
        {"pc01:5986", 5986, parserMessage},
        {"@server01", 5986,
         QStringLiteral("Enter a Mac hostname or IPv4 address, short username, and valid SSH port.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        try {
            WinRMTarget target(QString::fromUtf8(c.host), c.port);
            ADD_FAILURE() << "accepted " << target.endpointText().toStdString();
        } catch (const OVError& error) {
            EXPECT_EQ(error.kind(), OVError::Kind::invalid);
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

TEST(WinRMTargetTest, EqualByEndpoint)
{
    EXPECT_EQ(WinRMTarget(QStringLiteral("fe80::1"), 5986), WinRMTarget(QStringLiteral("[fe80::1]"), 5986));
    EXPECT_EQ(WinRMTarget(QStringLiteral(" pc01 "), 5986), WinRMTarget(QStringLiteral("pc01"), 5986));
    EXPECT_FALSE(WinRMTarget(QStringLiteral("pc01"), 5986) == WinRMTarget(QStringLiteral("pc01"), 5985));
    EXPECT_FALSE(WinRMTarget(QStringLiteral("pc01"), 5986) == WinRMTarget(QStringLiteral("pc02"), 5986));
}

TEST(WinRMTargetTest, ConfigurationKeepsTargetAndAccount)
{
    const WinRMConfiguration configuration(WinRMTarget(QStringLiteral("pc01"), 5986),
                                           WinRMAuthentication::windows(QStringLiteral("CORP\\alice"),
                                                                        QStringLiteral("s3cret")));
    EXPECT_EQ(configuration.target.endpointText(), u"https://pc01:5986/wsman");
    EXPECT_EQ(configuration.authentication.kind(), WinRMAuthentication::Kind::windows);
    EXPECT_EQ(configuration.authentication.username(), u"CORP\\alice");
    EXPECT_EQ(configuration.authentication.password(), u"s3cret");
    EXPECT_EQ(WinRMAuthentication::integrated().kind(), WinRMAuthentication::Kind::integrated);
    EXPECT_TRUE(WinRMAuthentication::integrated().username().isEmpty());
}

} // namespace
} // namespace ov
