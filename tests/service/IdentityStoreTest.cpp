#include "service/IdentityStore.h"
#include "service/OVError.h"
#include "service/SecretStore.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/prctl.h>

using namespace ov;

namespace {

// A private session bus on which the Secret Service (gnome-keyring) is
// started on first use and unlocked with a password made for this run. Both
// die with the test process.
class SecretServiceBus {
public:
    SecretServiceBus()
    {
        if (!root_.isValid())
            throw std::runtime_error("no temporary folder");
        const QString runtime = root_.filePath(QStringLiteral("run"));
        const QString services = root_.filePath(QStringLiteral("services"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(services);
        const QString password = QString::number(QRandomGenerator::system()->generate64(), 16);
        // Activation on the first call makes the client wait until the
        // service owns its name: no polling for readiness.
        test::writeFile(services + QStringLiteral("/org.freedesktop.secrets.service"),
                        "[D-BUS Service]\nName=org.freedesktop.secrets\n"
                        "Exec=/bin/sh -c \"printf " + password.toLatin1()
                            + " | exec gnome-keyring-daemon --foreground --unlock --components=secrets\"\n");
        const QString config = root_.filePath(QStringLiteral("bus.conf"));
        test::writeFile(config, QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                                    .arg(runtime, services)
                                    .toUtf8());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = root_.filePath(QStringLiteral("home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        bus_.setProcessEnvironment(env);
        bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bus_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!bus_.waitForStarted(10'000))
            throw std::runtime_error("dbus-daemon did not start");
        while (!bus_.canReadLine()) {
            if (!bus_.waitForReadyRead(10'000))
                throw std::runtime_error("dbus-daemon gave no address");
        }
        const QByteArray address = bus_.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }

    ~SecretServiceBus()
    {
        bus_.terminate();
        bus_.waitForFinished(10'000);
    }

private:
    QTemporaryDir root_;
    QProcess bus_;
};

class IdentityStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus_ = std::make_unique<SecretServiceBus>(); }
    static void TearDownTestSuite() { bus_.reset(); }
    void SetUp() override { IdentityStore::remove(); }
    void TearDown() override { IdentityStore::remove(); }

    static inline std::unique_ptr<SecretServiceBus> bus_;
};

StoredIdentity sampleIdentity(const QString& endpoint = QStringLiteral("https://manage.example.net/orvane-management"))
{
    return StoredIdentity{DeviceIdentity{*Identifier::parse(u"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b"),
                                         QStringLiteral("dk_live_7Qm…"), QStringLiteral("tenant-42")},
                          QUrl(endpoint)};
}

QString failureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const Error& e) {
        return e.description();
    }
    return QStringLiteral("(no failure)");
}

// Items of the real store under other names, written around the identity store.
void putRaw(const QByteArray& data)
{
    ASSERT_EQ(SecretStore::system().add(IdentityStore::service, IdentityStore::account, data), SecretStore::success);
}

} // namespace

TEST_F(IdentityStoreTest, LoadSaveRemoveRoundTrip)
{
    EXPECT_EQ(IdentityStore::load(), std::nullopt);
    EXPECT_NO_THROW(IdentityStore::remove());

    const StoredIdentity identity = sampleIdentity();
    IdentityStore::save(identity);
    const auto loaded = IdentityStore::load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, identity);

    IdentityStore::remove();
    EXPECT_EQ(IdentityStore::load(), std::nullopt);
}

TEST_F(IdentityStoreTest, SavingTwiceIsADuplicate)
{
    IdentityStore::save(sampleIdentity());
    StoredIdentity other = sampleIdentity();
    other.device.tenant = QStringLiteral("tenant-43");
    EXPECT_EQ(failureOf([&] { IdentityStore::save(other); }),
              QStringLiteral("Could not access the device identity in Keychain (-25299)."));
    // The first identity is untouched.
    EXPECT_EQ(IdentityStore::load()->device.tenant, QStringLiteral("tenant-42"));
}

TEST_F(IdentityStoreTest, OtherItemsAreNotTheIdentity)
{
    ASSERT_EQ(SecretStore::system().add(IdentityStore::service, QStringLiteral("other"), "x"), SecretStore::success);
    EXPECT_EQ(IdentityStore::load(), std::nullopt);
    EXPECT_EQ(SecretStore::system().remove(IdentityStore::service, QStringLiteral("other")), SecretStore::success);
    EXPECT_EQ(SecretStore::system().remove(IdentityStore::service, QStringLiteral("other")), SecretStore::itemNotFound);
}

TEST_F(IdentityStoreTest, StoredDataIsChecked)
{
    putRaw("not json");
    EXPECT_THROW(IdentityStore::load(), json::DecodingError);
    IdentityStore::remove();

    putRaw(R"({"device":{"id":"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b","key":"k"},"endpoint":"https://a.example"})");
    EXPECT_THROW(IdentityStore::load(), json::DecodingError);
    IdentityStore::remove();

    const QByteArray device = R"({"id":"5d7e0c1a-3b2f-4e6d-9a8b-1c2d3e4f5a6b","key":"k","tenant":"t"})";
    const struct {
        const char* endpoint;
        const char* failure;
    } cases[] = {
        {"http://manage.example.net", "An HTTPS management URL is required."},
        {"HTTPS://manage.example.net", "An HTTPS management URL is required."},
        {"https://manage.example.net/a/../b", "Invalid management URL."},
        {"https://manage.example.net/x?", "Invalid management URL."},
    };
    for (const auto& c : cases) {
        putRaw(R"({"device":)" + device + R"(,"endpoint":")" + c.endpoint + "\"}");
        EXPECT_EQ(failureOf([] { (void)IdentityStore::load(); }), QString::fromUtf8(c.failure)) << c.endpoint;
        IdentityStore::remove();
    }
    // Returned as stored: the trailing slash that the check would drop stays.
    putRaw(R"({"device":)" + device + R"(,"endpoint":"https://manage.example.net/orvane-management//"})");
    EXPECT_EQ(IdentityStore::load()->endpoint.toString(), QStringLiteral("https://manage.example.net/orvane-management//"));
}

namespace {

// A store that answers with fixed statuses, for the cases a working Secret
// Service does not produce.
class FixedStore final : public SecretStore {
public:
    Lookup lookup;
    qint64 status = success;
    Lookup copy(const QString&, const QString&) override { return lookup; }
    qint64 add(const QString&, const QString&, const QByteArray&) override { return status; }
    qint64 remove(const QString&, const QString&) override { return status; }
};

} // namespace

TEST(IdentityStoreStatusTest, OtherStatusesNameTheirNumber)
{
    FixedStore store;
    store.lookup = {SecretStore::notAvailable, std::nullopt};
    store.status = SecretStore::notAvailable;
    const QString message = QStringLiteral("Could not access the device identity in Keychain (-25291).");
    EXPECT_EQ(failureOf([&] { (void)IdentityStore::load(store); }), message);
    EXPECT_EQ(failureOf([&] { IdentityStore::save(sampleIdentity(), store); }), message);
    EXPECT_EQ(failureOf([&] { IdentityStore::remove(store); }), message);

    store.lookup = {SecretStore::success, std::nullopt};
    EXPECT_EQ(failureOf([&] { (void)IdentityStore::load(store); }),
              QStringLiteral("Could not access the device identity in Keychain (0)."));
    store.status = SecretStore::itemNotFound;
    EXPECT_NO_THROW(IdentityStore::remove(store));
    EXPECT_EQ(failureOf([&] { IdentityStore::save(sampleIdentity(), store); }),
              QStringLiteral("Could not access the device identity in Keychain (-25300)."));
}

TEST(IdentityStoreStatusTest, NoSecretServiceIsNotAvailable)
{
    // A bus address nobody listens on: the store reports, the process lives.
    QTemporaryDir dir;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    EXPECT_EQ(failureOf([] { (void)IdentityStore::load(); }),
              QStringLiteral("Could not access the device identity in Keychain (-25291)."));
}
