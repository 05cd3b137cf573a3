#include "service/FleetClient.h"
#include "service/FleetInvitation.h"
#include "service/MacAgentInvitation.h"
#include "service/ModuleValues.h"
#include "service/OVError.h"
#include "service/StagingFolder.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ov;

namespace {

const QString kInvite = QStringLiteral("aB3_-0123456789abcdefghijklmnopqrstuvwxyzAB"); // 43 characters
const QUrl kBase(QStringLiteral("https://manage.example.net/orvane-management"));

QString invitationFailure(const QString& url, const QUrl& base = kBase)
{
    try {
        const QUrl result = FleetInvitation{url}.validatedURL(base);
        return QStringLiteral("ok ") + result.toString(QUrl::FullyEncoded);
    } catch (const OVError& e) {
        return e.description();
    }
}

int modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The process umask for one scope, so modes are shown to come from the code.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

QString hosted()
{
    return hostedEndpoint().toString(QUrl::FullyEncoded);
}

const MacAgentInvitation kMacInvitation{QStringLiteral("Zm9yLXRlc3Rpbmctb25seS0xMjM0NTY3ODkwYWJjZGU"), 3600};

} // namespace

TEST(FleetClientTest, DecodesTheClientList)
{
    const auto clients = json::decodeBytes<QList<FleetClient>>(
        R"([{"id":"6F1C2A34-9B1E-4C5D-8E7F-0A1B2C3D4E5F","name":"Harbour Dental","type":"business","extra":1},
            {"id":"0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9","name":"Ng family","type":"Home "}])");
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(clients[0].id.raw(), QStringLiteral("6f1c2a34-9b1e-4c5d-8e7f-0a1b2c3d4e5f"));
    EXPECT_EQ(clients[0].name, QStringLiteral("Harbour Dental"));
    EXPECT_EQ(clients[1].type, QStringLiteral("Home "));
    for (const char* reply : {R"([{"id":"0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9","name":"A"}])",
                              R"([{"id":"0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9","name":"A","type":null}])",
                              R"([{"id":"not-a-uuid","name":"A","type":"b"}])",
                              R"([{"id":"0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9","name":"A","type":"b"},null])"})
        EXPECT_THROW(json::decodeBytes<QList<FleetClient>>(reply), json::DecodingError) << reply;
    EXPECT_EQ(json::decodeBytes<FleetInvitation>(R"({"url":"x"})").url, QStringLiteral("x"));
    EXPECT_THROW(json::decodeBytes<FleetInvitation>(R"({"url":1})"), json::DecodingError);
    EXPECT_EQ(json::decodeBytes<MacAgentInvitation>(R"({"token":"t","expiresInSeconds":60})").expiresInSeconds, 60);
    EXPECT_THROW(json::decodeBytes<MacAgentInvitation>(R"({"token":"t","expiresInSeconds":60.5})"),
                 json::DecodingError);
}

TEST(FleetInvitationTest, ValidatedURL)
{
    const QString invalid = QStringLiteral("The management service returned an invalid invitation.");
    const QString mismatch = QStringLiteral("The invitation does not match the management service.");
    const QString download = kBase.toString() + QStringLiteral("/download");
    const QString good = download + QStringLiteral("#invite=") + kInvite;
    const struct {
        QString url;
        QString expected;
    } cases[] = {
        {good, QStringLiteral("ok ") + good},
        {download + QStringLiteral("?#invite=") + kInvite, invalid},
        {download + QStringLiteral("?a=1#invite=") + kInvite, invalid},
        {download, invalid},
        {download + u'#', invalid},
        {download + QStringLiteral("#invite=") + kInvite.left(42), invalid},
        {download + QStringLiteral("#invite=") + kInvite + u'x', invalid},
        {download + QStringLiteral("#invite=") + kInvite.left(42) + u'+', invalid},
        {download + QStringLiteral("#invite=") + kInvite.left(42) + u'=', invalid},
        {download + QStringLiteral("#invite=") + kInvite.left(40) + QStringLiteral("%41"), invalid},
        {download + QStringLiteral("#invite=") + kInvite.left(42) + QStringLiteral("%41"), invalid},
        {download + QStringLiteral("#token=") + kInvite, invalid},
        {download + QStringLiteral("#xinvite=") + kInvite, invalid},
        {download + QStringLiteral("#invite=") + kInvite + QStringLiteral("&x=1"), invalid},
        {QStringLiteral("https://[::1/download#invite=") + kInvite, invalid},
        {QString(), invalid},
        {download + QStringLiteral("/#invite=") + kInvite, mismatch},
        {QStringLiteral("http://manage.example.net/orvane-management/download#invite=") + kInvite, mismatch},
        {QStringLiteral("https://manage.example.net:8443/orvane-management/download#invite=") + kInvite, mismatch},
        {QStringLiteral("https://manage.example.net:443/orvane-management/download#invite=") + kInvite, mismatch},
        {QStringLiteral("https://evil.example.net/orvane-management/download#invite=") + kInvite, mismatch},
        {QStringLiteral("https://user@manage.example.net/orvane-management/download#invite=") + kInvite, mismatch},
        {QStringLiteral("https://manage.example.net/orvane-management/downloads#invite=") + kInvite, mismatch},
        {QStringLiteral("https://manage.example.net/orvane-management/../download#invite=") + kInvite, mismatch},
        {QStringLiteral("/orvane-management/download#invite=") + kInvite, mismatch},
        {QStringLiteral("HTTPS://manage.example.net/orvane-management/download#invite=") + kInvite, mismatch},
        {QStringLiteral("https://Manage.example.net/orvane-management/download#invite=") + kInvite, mismatch},
        {QStringLiteral("https://manage.example.net/orvane-management/%64ownload#invite=") + kInvite, mismatch},
        {QStringLiteral("https://manage.example.net/%6Frvane-management/download#invite=") + kInvite, mismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(invitationFailure(c.url), c.expected) << c.url.toStdString();

    // A base that ends in a slash gets "download" appended without a second one.
    EXPECT_EQ(invitationFailure(good, QUrl(kBase.toString() + u'/')), QStringLiteral("ok ") + good);
    const QUrl returned = FleetInvitation{good}.validatedURL(kBase);
    EXPECT_EQ(returned.fragment(), QStringLiteral("invite=") + kInvite);
}

TEST(MacAgentInvitationTest, ExportsTheExactEnrollmentFile)
{
    const QByteArray host = hostedEndpoint().host().toUtf8();
    const QByteArray expected = "{\n"
                                "    \"endpoint\": \"https://" + host + "/orvane-management\",\n"
                                "    \"enrollment\": \"Zm9yLXRlc3Rpbmctb25seS0xMjM0NTY3ODkwYWJjZGU\",\n"
                                "    \"supportCompany\": \"Harbour IT\"\n"
                                "}\n";
    EXPECT_EQ(kMacInvitation.exportData(hosted(), QStringLiteral("Harbour IT")), expected);

    const QString provider = QStringLiteral("Nørd “IT” \\ \"Co\"\n");
    const QByteArray data = kMacInvitation.exportData(hosted(), provider);
    const QJsonObject back = json::decodeBytes<QJsonObject>(data);
    EXPECT_EQ(back.size(), 3);
    EXPECT_EQ(back.value(u"supportCompany").toString(), provider);
    EXPECT_EQ(json::decodeBytes<QJsonObject>(kMacInvitation.exportData(hosted(), QString()))
                  .value(u"supportCompany"),
              QJsonValue(QString()));
}

TEST(MacAgentInvitationTest, RefusesInvalidInvitations)
{
    const QString host = hostedEndpoint().toString();
    const struct {
        const char* name;
        MacAgentInvitation invitation;
        QString endpoint;
        bool valid;
    } cases[] = {
        {"one second", {kMacInvitation.token, 1}, hosted(), true},
        {"one day", {kMacInvitation.token, 86'400}, hosted(), true},
        {"zero seconds", {kMacInvitation.token, 0}, hosted(), false},
        {"a day and a second", {kMacInvitation.token, 86'401}, hosted(), false},
        {"negative", {kMacInvitation.token, -5}, hosted(), false},
        {"slash in token", {kMacInvitation.token.left(42) + u'/', 60}, hosted(), false},
        {"42 characters", {kMacInvitation.token.left(42), 60}, hosted(), false},
        {"44 characters", {kMacInvitation.token + u'a', 60}, hosted(), false},
        {"non-ASCII", {kMacInvitation.token.left(42) + u'é', 60}, hosted(), false},
        {"padded", {kMacInvitation.token.left(42) + u'=', 60}, hosted(), false},
        {"trailing slash", kMacInvitation, host + u'/', false},
        {"http", kMacInvitation, QString(host).replace(QStringLiteral("https:"), QStringLiteral("http:")), false},
        {"other host", kMacInvitation, QStringLiteral("https://manage.example.net/orvane-management"), false},
        {"upper-case scheme", kMacInvitation, QString(host).replace(QStringLiteral("https:"), QStringLiteral("HTTPS:")), false},
        {"upper-case host", kMacInvitation,
         QStringLiteral("https://") + hostedEndpoint().host().toUpper() + hostedEndpoint().path(), false},
        {"escaped path", kMacInvitation, QString(host).replace(QStringLiteral("/orvane-"), QStringLiteral("/%6Frvane-")), false},
    };
    for (const auto& c : cases) {
        try {
            (void)c.invitation.exportData(c.endpoint, QStringLiteral("Harbour IT"));
            EXPECT_TRUE(c.valid) << c.name;
        } catch (const OVError& e) {
            EXPECT_FALSE(c.valid) << c.name;
            EXPECT_EQ(e.description(), QStringLiteral("The service returned an invalid Mac enrollment invitation."));
        }
    }
}

TEST(MacAgentInvitationTest, SavesAPrivateFileAndLeavesNoStaging)
{
    const ScopedUmask permissive(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString destination = dir.filePath(QStringLiteral("Harbour Enrollment.json"));
    kMacInvitation.save(destination, hosted(), QStringLiteral("Harbour IT"));
    EXPECT_EQ(readAll(destination), kMacInvitation.exportData(hosted(), QStringLiteral("Harbour IT")));
    EXPECT_EQ(modeOf(destination), 0600);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Harbour Enrollment.json")});
}

TEST(MacAgentInvitationTest, ReplacesAnExistingFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString destination = dir.filePath(MacAgentInvitation::filename);
    test::writeFile(destination, QByteArray(4096, 'x'), 0644);
    ASSERT_EQ(modeOf(destination), 0644);
    kMacInvitation.save(destination, hosted(), QString());
    EXPECT_EQ(readAll(destination), kMacInvitation.exportData(hosted(), QString()));
    EXPECT_EQ(modeOf(destination), 0600);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

TEST(MacAgentInvitationTest, FailuresLeaveNothingBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto entries = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // An invalid invitation creates nothing at all.
    EXPECT_THROW(MacAgentInvitation({kMacInvitation.token, 0})
                     .save(dir.filePath(QStringLiteral("a.json")), hosted(), QString()),
                 OVError);
    EXPECT_TRUE(entries().isEmpty());
    // A destination folder that does not exist is the file system's error.
    EXPECT_THROW(kMacInvitation.save(dir.filePath(QStringLiteral("missing/a.json")), hosted(), QString()),
                 PlatformError);
    EXPECT_TRUE(entries().isEmpty());
    // A folder in the way cannot be replaced; the staging folder still goes.
    test::writeFile(dir.filePath(QStringLiteral("taken/inside")), "keep");
    try {
        kMacInvitation.save(dir.filePath(QStringLiteral("taken")), hosted(), QString());
        ADD_FAILURE() << "saved over a folder";
    } catch (const PlatformError& e) {
        EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("taken")});
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("taken/inside"))), QByteArray("keep"));
}

TEST(StagingFolderTest, ModesComeFromTheCodeNotTheUmask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        const ScopedUmask scoped(mask);
        QString folder;
        {
            const StagingFolder staging(dir.path());
            folder = staging.path();
            EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral(".orvane-")));
            const QString uuid = QFileInfo(folder).fileName().mid(8);
            EXPECT_EQ(uuid, uuid.toUpper());
            EXPECT_FALSE(QUuid::fromString(uuid).isNull());
            EXPECT_EQ(modeOf(folder), 0700) << mask;
            const QString file = staging.writePrivateFile(MacAgentInvitation::filename, "secret");
            EXPECT_EQ(modeOf(file), 0600) << mask;
            EXPECT_EQ(readAll(file), QByteArray("secret"));
            // A second file of the same name is never written through.
            EXPECT_THROW(staging.writePrivateFile(MacAgentInvitation::filename, "other"), PlatformError);
            EXPECT_EQ(readAll(file), QByteArray("secret"));
        }
        EXPECT_FALSE(QFileInfo::exists(folder)) << mask;
    }
}
