#include "targets/ProbeTarget.h"

#include "service/OVError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

const QString parseMessage = QStringLiteral("Enter a PC name, FQDN, IP address, or an SSH target such as user@example.com.");
const QString sshMessage = QStringLiteral("Enter a Mac hostname or IPv4 address, short username, and valid SSH port.");
const QString unknownNameMessage =
    QStringLiteral("Enter a PC name, FQDN, IP address, SSH target, or the exact name of an enrolled device.");
const QString ambiguousMessage = QStringLiteral("More than one managed device has that name. Select it in Managed Devices.");
const QString unavailableMessage =
    QStringLiteral("The selected enrollment is unavailable. Refresh Managed Devices and select it again.");

// The message of the OVError::invalid that `f` throws; empty when it throws none.
template <class F>
QString invalidMessage(F&& f)
{
    try {
        f();
    } catch (const OVError& e) {
        EXPECT_EQ(e.kind(), OVError::Kind::invalid);
        return e.message();
    }
    return {};
}

FleetDevice device(QString name, std::optional<QString> hostname = std::nullopt, QString platform = QStringLiteral("win32"),
                   bool revoked = false)
{
    return FleetDevice{.id = Identifier::random(),
                       .name = std::move(name),
                       .hostname = std::move(hostname),
                       .platform = std::move(platform),
                       .revoked = revoked};
}

} // namespace

TEST(ProbeTargetTest, ThisMacInAnyCaseIsLocal)
{
    const ProbeTarget target(QStringLiteral("  this MAC \n"));
    EXPECT_TRUE(target.isLocal());
    EXPECT_EQ(target.label(), QStringLiteral("This Mac"));
    EXPECT_FALSE(target.ssh());
    EXPECT_FALSE(target.managedID());
}

TEST(ProbeTargetTest, SshForms)
{
    struct Case {
        const char* text;
        const char* host;
        const char* user;
        int port;
        const char* label;
    };
    const Case cases[] = {
        {"admin@server01", "server01", "admin", 22, "admin@server01"},
        {"admin@server01:2222", "server01", "admin", 2222, "admin@server01:2222"},
        {"admin@server01:22", "server01", "admin", 22, "admin@server01"},
        {" admin@ 192.168.1.10 ", "192.168.1.10", "admin", 22, "admin@192.168.1.10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProbeTarget target(QString::fromUtf8(c.text));
        ASSERT_TRUE(target.remote());
        ASSERT_TRUE(target.ssh());
        EXPECT_EQ(target.remote()->host, QString::fromUtf8(c.host));
        EXPECT_EQ(target.ssh()->host(), QString::fromUtf8(c.host));
        EXPECT_EQ(target.ssh()->user(), QString::fromUtf8(c.user));
        EXPECT_EQ(target.ssh()->port(), c.port);
        EXPECT_EQ(target.label(), QString::fromUtf8(c.label));
    }
}

TEST(ProbeTargetTest, PlainHosts)
{
    struct Case {
        const char* text;
        const char* host;
    };
    const Case cases[] = {
        {"fe80::1", "fe80::1"},
        {"[fe80::1]", "fe80::1"},
        {"[server01]", "server01"},
        {"server_01.", "server_01."},
        {"192.168.1.10", "192.168.1.10"},
        {"999.1.1.1", "999.1.1.1"},
        {"  pc-07.harbour.local\t", "pc-07.harbour.local"},
        {"a", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProbeTarget target(QString::fromUtf8(c.text));
        ASSERT_TRUE(target.remote());
        EXPECT_EQ(target.remote()->host, QString::fromUtf8(c.host));
        EXPECT_FALSE(target.ssh());
        EXPECT_EQ(target.label(), QString::fromUtf8(c.host));
    }
}

TEST(ProbeTargetTest, LongNamesAndLabels)
{
    const QString label63(63, u'a');
    const QString label64(64, u'a');
    EXPECT_NO_THROW(ProbeTarget(label63 + QStringLiteral(".example")));
    EXPECT_EQ(invalidMessage([&] { ProbeTarget(label64 + QStringLiteral(".example")); }), parseMessage);

    // 254 bytes pass, 255 do not, unless the text is an IPv6 literal.
    QString name254 = label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(62, u'b');
    ASSERT_EQ(name254.size(), 254);
    EXPECT_NO_THROW(ProbeTarget{name254});
    EXPECT_EQ(invalidMessage([&] { ProbeTarget(name254 + u'c'); }), parseMessage);
}

TEST(ProbeTargetTest, RejectedTexts)
{
    struct Case {
        const char* text;
        const QString& message;
    };
    const Case cases[] = {
        {"", parseMessage},
        {"   ", parseMessage},
        {"-server", parseMessage},
        {"server-", parseMessage},
        {"server 01", parseMessage},
        {"a@b@c", parseMessage},
        {"admin@server01:1:2", parseMessage},
        {"[fe80::1", parseMessage},
        {"[]", parseMessage},
        {"[server\n]", parseMessage},
        {"fe80::1%eth0", parseMessage},
        {"admin@server01:", sshMessage},
        {"@server01", sshMessage},
        {"admin@server_01", sshMessage},
        {"admin@fe80::1", parseMessage},
        {"admin@server01:0", sshMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(invalidMessage([&] { ProbeTarget(QString::fromUtf8(c.text)); }), c.message);
    }
}

TEST(ProbeTargetTest, EqualityIncludesTheSshPart)
{
    EXPECT_EQ(ProbeTarget(QStringLiteral("server01")), ProbeTarget(QStringLiteral(" server01 ")));
    EXPECT_FALSE(ProbeTarget(QStringLiteral("admin@server01")) == ProbeTarget(QStringLiteral("server01")));
    EXPECT_FALSE(ProbeTarget(QStringLiteral("admin@server01")) == ProbeTarget(QStringLiteral("admin@server01:2222")));
    EXPECT_EQ(ProbeTarget(QStringLiteral("This Mac")), ProbeTarget(ProbeTarget::Local{}));

    const Identifier id = Identifier::random();
    EXPECT_EQ(ProbeTarget(ProbeTarget::Managed{id, QStringLiteral("PC"), QStringLiteral("pc")}),
              ProbeTarget(ProbeTarget::Managed{id, QStringLiteral("PC"), QStringLiteral("pc")}));
    EXPECT_FALSE(ProbeTarget(ProbeTarget::Managed{id, QStringLiteral("PC"), QStringLiteral("pc")})
                 == ProbeTarget(ProbeTarget::Managed{id, QStringLiteral("PC"), std::nullopt}));
}

TEST(ProbeTargetTest, ManagedDeviceHostAndLabel)
{
    struct Case {
        const char* name;
        std::optional<QString> hostname;
        const char* platform;
        std::optional<QString> host;
        const char* label; // nullptr: the identifier's text
    };
    const Case cases[] = {
        // A Windows device is labelled by its host.
        {"Front Desk", QStringLiteral("frontdesk-01.harbour.local"), "win32", QStringLiteral("frontdesk-01.harbour.local"),
         "frontdesk-01.harbour.local"},
        // Any other platform keeps its trimmed name.
        {"  Studio Mac ", QStringLiteral("studio.local"), "darwin", QStringLiteral("studio.local"), "Studio Mac"},
        {"Laptop", QStringLiteral("laptop"), "Win32", QStringLiteral("laptop"), "Laptop"},
        // A hostname in SSH form or the words This Mac gives way to the name.
        {"PC-01", QStringLiteral("admin@pc-02"), "win32", QStringLiteral("PC-01"), "PC-01"},
        {"PC-03", QStringLiteral("This Mac"), "win32", QStringLiteral("PC-03"), "PC-03"},
        // Neither parses: no host, the name is the label.
        {"Anna's PC", QStringLiteral("bad host"), "win32", std::nullopt, "Anna's PC"},
        // An empty name falls back to the host, then to the identifier.
        {"  ", QStringLiteral("[fe80::1]"), "darwin", QStringLiteral("fe80::1"), "fe80::1"},
        {"", std::nullopt, "darwin", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FleetDevice d = device(QString::fromUtf8(c.name), c.hostname, QString::fromUtf8(c.platform));
        const ProbeTarget target(d);
        ASSERT_TRUE(target.managed());
        EXPECT_EQ(target.managed()->id, d.id);
        EXPECT_EQ(target.managedID(), d.id);
        EXPECT_EQ(target.managed()->host, c.host);
        EXPECT_EQ(target.label(), c.label ? QString::fromUtf8(c.label) : d.id.raw());
        EXPECT_FALSE(target.ssh());
    }
}

TEST(ProbeTargetTest, ResolveParsesTextFirst)
{
    const QList<FleetDevice> devices{device(QStringLiteral("server01"))};
    const ProbeTarget target = ProbeTarget::resolve(QStringLiteral("server01"), devices);
    ASSERT_TRUE(target.remote());
    EXPECT_EQ(target.remote()->host, QStringLiteral("server01"));
}

TEST(ProbeTargetTest, ResolveByDeviceName)
{
    FleetDevice anna = device(QStringLiteral("Anna's PC"), QStringLiteral("anna-pc"));
    FleetDevice annaRevoked = device(QStringLiteral("anna’s pc"), std::nullopt, QStringLiteral("win32"), true);
    FleetDevice twin1 = device(QStringLiteral("Front Desk"));
    FleetDevice twin2 = device(QStringLiteral("front desk"));
    FleetDevice both = device(QStringLiteral("Lab PC"), QStringLiteral(" lab pc "), QStringLiteral("darwin"));
    const QList<FleetDevice> devices{annaRevoked, anna, twin1, twin2, both};

    const ProbeTarget byApostrophe = ProbeTarget::resolve(QStringLiteral("  ANNA’S PC "), devices);
    EXPECT_EQ(byApostrophe.managedID(), anna.id);
    EXPECT_EQ(byApostrophe.label(), QStringLiteral("anna-pc"));

    EXPECT_EQ(ProbeTarget::resolve(QStringLiteral("lab pc"), devices).managedID(), both.id);

    EXPECT_EQ(invalidMessage([&] { ProbeTarget::resolve(QStringLiteral("Front Desk"), devices); }), ambiguousMessage);
    EXPECT_EQ(invalidMessage([&] { ProbeTarget::resolve(QStringLiteral("Nobody's PC"), devices); }), unknownNameMessage);
    // A revoked device alone does not count.
    EXPECT_EQ(invalidMessage([&] { ProbeTarget::resolve(QStringLiteral("anna’s pc"), {annaRevoked}); }),
              unknownNameMessage);
    // Text that normalises to nothing keeps the parse error.
    EXPECT_EQ(invalidMessage([&] { ProbeTarget::resolve(QString(), devices); }), parseMessage);
    EXPECT_EQ(invalidMessage([&] { ProbeTarget::resolve(QStringLiteral(" \n"), devices); }), parseMessage);
    // A malformed SSH form is matched against names too.
    EXPECT_EQ(invalidMessage([&] { ProbeTarget::resolve(QStringLiteral("@server01"), devices); }), unknownNameMessage);
}

TEST(ProbeTargetTest, ResolveBySelectedEnrollment)
{
    FleetDevice revoked = device(QStringLiteral("Old PC"), QStringLiteral("old-pc"), QStringLiteral("win32"), true);
    FleetDevice live = device(QStringLiteral("Mac mini"), QStringLiteral("mini.local"), QStringLiteral("darwin"));
    const QList<FleetDevice> devices{revoked, live};

    const ProbeTarget target = ProbeTarget::resolve(QStringLiteral("server01"), devices, live.id);
    EXPECT_EQ(target.managedID(), live.id);
    EXPECT_EQ(target.label(), QStringLiteral("Mac mini"));
    EXPECT_EQ(target.managed()->host, QStringLiteral("mini.local"));

    EXPECT_EQ(invalidMessage([&] { ProbeTarget::resolve(QStringLiteral("server01"), devices, revoked.id); }),
              unavailableMessage);
    EXPECT_EQ(invalidMessage([&] { ProbeTarget::resolve(QStringLiteral("server01"), devices, Identifier::random()); }),
              unavailableMessage);
}
