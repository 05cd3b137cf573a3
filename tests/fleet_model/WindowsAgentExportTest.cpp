/*
 * Drives the agent package export against a fake management service and checks what reaches the
 * disk, the wire and the caller. Tests register a reply for the download path, call save or
 * saveMac, and compare the error text and the files left afterwards; validate is run directly on
 * files built here. The fixture keeps three folders apart, for the export's temporary files, for
 * the destination and for files the tests build, so whatever is left in the first two comes from
 * the export. Installers are assembled byte by byte, which lets a test make one field wrong and
 * leave the others good.
 */
#include "fleet/model/WindowsAgentExport.h"

#include "fakes/FakeManagementService.h"
#include "fakes/TestPki.h"
#include "service/Json.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

using namespace ov;
namespace agent = ov::WindowsAgentExport;

namespace {

// 43 characters long: cutting it to 42 or adding one more gives a token whose length is wrong by
// one.
const QString token = QStringLiteral("Qm9vdHN0cmFwLXRva2VuLWZvci1hZ2VudC10ZXN0czA");

// A Windows installer of `size` bytes with `configuration` in its trailer;
// the middle is a hole, so the largest sizes cost no disk.
void writeInstaller(const QString& path, qint64 size, const QByteArray& configuration,
                    const QByteArray& marker = "OVAGCFG1", std::optional<quint32> length = std::nullopt)
{
    // The mode passed to open counts only when the file is created, so an earlier file has to go
    // first for 0600 to apply.
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ASSERT_EQ(::pwrite(fd, "MZ", 2, 0), 2);
    const quint32 l = length.value_or(quint32(configuration.size()));
    // Counted from the end there are 8 marker bytes, 4 length bytes and then the configuration,
    // which ends at size - 12. The 2 header bytes leave size - 14 for it, so 4082 bytes in a file
    // of 4096. A longer one is not written, since its offset would fall below 2 and overwrite the
    // header.
    if (configuration.size() <= size - 14) {
        ASSERT_EQ(::pwrite(fd, configuration.constData(), size_t(configuration.size()),
                           off_t(size - 12 - configuration.size())),
                  configuration.size());
    }
    // Low byte first: 32769 is 0x8001 and is written as 01 80 00 00. The number need not match the
    // configuration's real length.
    const char trailer[4] = {char(l & 0xff), char(l >> 8 & 0xff), char(l >> 16 & 0xff), char(l >> 24 & 0xff)};
    ASSERT_EQ(::pwrite(fd, trailer, 4, off_t(size - 12)), 4);
    ASSERT_EQ(::pwrite(fd, marker.constData(), 8, off_t(size - 8)), 8);
    ::close(fd);
}

// The extra name key shows that unknown keys are tolerated wherever this object is accepted. An
// undefined `support` leaves the key out, which is a different case from false.
QByteArray configurationFor(const QString& endpoint, const QJsonValue& support = true,
                            const QString& enrollment = token)
{
    QJsonObject object{{QStringLiteral("enrollment"), enrollment}, {QStringLiteral("endpoint"), endpoint},
                       {QStringLiteral("name"), QStringLiteral("ignored")}};
    if (!support.isUndefined())
        object.insert(QStringLiteral("support"), support);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Turns an Error into its text, so one comparison covers refusal and success. Exceptions of
// unrelated types pass through to the test.
QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.description();
    }
    return QStringLiteral("no error");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a text that no test body equals, so a missing file is not
    // taken for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

int modeOf(const QString& path)
{
    struct stat st {};
    // The mask keeps the set-ID and sticky bits too, so 0600 means exactly that. A failed stat
    // gives -1, which equals no mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class WindowsAgentExportTest : public ::testing::Test {
protected:
    WindowsAgentExportTest()
    {
        environment.https.caFile = test::TestPki::shared().caFile();
        environment.temporaryDirectory = temporary.path();
        destination = QDir(target.path()).filePath(QStringLiteral("Setup.exe"));
    }

    QUrl endpoint() const { return service.base(); }
    QUrl link(const QString& fragment = QStringLiteral("invite=") + token) const
    {
        QUrl url(endpoint().toString() + QStringLiteral("/download"));
        url.setFragment(fragment);
        return url;
    }
    // Answers the download with `body` of the media type.
    void serve(const QByteArray& body, const QByteArray& type, int status = 200)
    {
        // Captured by value, because the handler runs after serve() has returned. Tests register
        // the same path again to change the answer.
        service.on("POST", QStringLiteral("/v1/distribution/download"),
                   [body, type, status](const test::FakeRequest&, test::FakeReply& reply) {
                       reply.send(status, body, HttpHeaders{{"Content-Type", type}});
                   });
    }
    QByteArray installer(qint64 size, const QByteArray& configuration)
    {
        const QString path = QDir(scratch.path()).filePath(QStringLiteral("built.exe"));
        writeInstaller(path, size, configuration);
        return readAll(path);
    }
    QByteArray goodInstaller() { return installer(4096, configurationFor(endpoint().toString(QUrl::FullyEncoded))); }

    QTemporaryDir temporary;
    QTemporaryDir target;
    QTemporaryDir scratch;
    test::FakeManagementService service;
    agent::Environment environment;
    QString destination;
};

} // namespace

TEST_F(WindowsAgentExportTest, InvitationTokenIsCheckedBeforeAnyRequest)
{
    serve(goodInstaller(), "application/octet-stream");
    const QString fortyTwo = token.left(42);
    // The first five vary the token: 42 characters, 44, a 43rd that is + or /, and a trailing line
    // break. Then come another key, no fragment at all, and a good link with an http endpoint.
    const struct {
        QUrl invitation;
        QUrl endpoint;
    } cases[] = {
        {link(QStringLiteral("invite=") + fortyTwo), endpoint()},
        {link(QStringLiteral("invite=") + token + u'A'), endpoint()},
        {link(QStringLiteral("invite=") + fortyTwo + u'+'), endpoint()},
        {link(QStringLiteral("invite=") + fortyTwo + u'/'), endpoint()},
        {link(QStringLiteral("invite=") + token + u'\n'), endpoint()},
        {link(QStringLiteral("token=") + token), endpoint()},
        {QUrl(endpoint().toString() + QStringLiteral("/download")), endpoint()},
        {link(), QUrl(endpoint().toString().replace(QStringLiteral("https:"), QStringLiteral("http:")))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { agent::save(c.invitation, c.endpoint, destination, {}, environment); }),
                  u"Invalid agent invitation.")
            << c.invitation.toString().toStdString();
    }
    // A valid installer was ready to be served, so an empty list proves that the refusals came
    // before any traffic.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(agent::invitationToken(link(), endpoint()), token);
}

TEST_F(WindowsAgentExportTest, SavesTheVerifiedInstallerPrivately)
{
    const QByteArray body = goodInstaller();
    serve(body, "application/octet-stream");
    agent::save(link(), endpoint(), destination, {}, environment);
    EXPECT_EQ(readAll(destination), body);
    EXPECT_EQ(modeOf(destination), 0600);
    ASSERT_EQ(service.requests().size(), 1);
    const test::FakeRequest request = service.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, u"/v1/distribution/download");
    EXPECT_EQ(request.headers.value("Content-Type"), QByteArray("application/json"));
    // The token in the body has to be enough; no credentials of the console may travel with it.
    EXPECT_FALSE(request.headers.contains("Authorization"));
    EXPECT_FALSE(request.headers.contains("Cookie"));
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("platform"), QStringLiteral("windows")}}));

    // An existing file is replaced; its wider mode does not survive.
    test::writeFile(destination, "old", 0644);
    agent::save(link(), endpoint(), destination, {}, environment);
    EXPECT_EQ(readAll(destination), body);
    EXPECT_EQ(modeOf(destination), 0600);
    EXPECT_EQ(leftovers(target.path()), QStringList{u"Setup.exe"_qs});
    EXPECT_TRUE(leftovers(temporary.path()).isEmpty());
}

TEST_F(WindowsAgentExportTest, SavesTheMacPackage)
{
    QByteArray zip("PK\x03\x04", 4);
    zip += QByteArray(18, 'z');
    // Any platform other than macos gets an empty body, which would make the save below fail.
    service.on("POST", QStringLiteral("/v1/distribution/download"), [zip](const test::FakeRequest& request, test::FakeReply& reply) {
        const bool mac = QJsonDocument::fromJson(request.body).object().value(u"platform").toString() == u"macos";
        reply.send(200, mac ? zip : QByteArray(), HttpHeaders{{"Content-Type", "application/zip"}});
    });
    const QString zipDestination = QDir(target.path()).filePath(QStringLiteral("Agent.ZIP"));
    agent::saveMac(link(), endpoint(), zipDestination, {}, environment);
    EXPECT_EQ(readAll(zipDestination), zip);
    EXPECT_EQ(modeOf(zipDestination), 0600);

    // The good package has 4 + 18 = 22 bytes. The first bad body is that package cut to 21; the
    // second has all 22 but other signature bytes, so its length cannot be what refuses it.
    const QByteArray bad[] = {zip.left(21), QByteArray("PK\x05\x06", 4) + QByteArray(18, 'z')};
    for (const QByteArray& body : bad) {
        serve(body, "application/zip");
        EXPECT_EQ(errorOf([&] { agent::saveMac(link(), endpoint(), zipDestination, {}, environment); }),
                  u"The server did not return a macOS agent ZIP.");
    }
    // These bytes were accepted above, so here the media type alone is at fault.
    serve(zip, "application/octet-stream");
    EXPECT_EQ(errorOf([&] { agent::saveMac(link(), endpoint(), zipDestination, {}, environment); }),
              u"The server did not return a macOS agent ZIP.");
    EXPECT_EQ(readAll(zipDestination), zip);
    EXPECT_EQ(leftovers(target.path()), QStringList{u"Agent.ZIP"_qs});
    EXPECT_TRUE(leftovers(temporary.path()).isEmpty());
}

TEST_F(WindowsAgentExportTest, RefusedRepliesLeaveNothingBehind)
{
    test::writeFile(destination, "kept", 0600);
    // The first four rows carry a complete installer, so the status or the media type has to
    // refuse them. The last body is 19 bytes and starts with MZ: it is long enough, has the right
    // header and fails at the marker.
    const struct {
        QByteArray body;
        QByteArray type;
        int status;
        const char16_t* error;
    } cases[] = {
        {goodInstaller(), "application/octet-stream", 302, u"The hosted agent package download failed. (HTTP 302)"},
        {goodInstaller(), "application/octet-stream", 404, u"The hosted agent package download failed. (HTTP 404)"},
        {goodInstaller(), "application/x-msdownload", 200, u"The server did not return a Windows installer."},
        {goodInstaller(), "", 200, u"The server did not return a Windows installer."},
        {QByteArray("MZ not an installer"), "application/octet-stream", 200,
         u"The installer is missing its enrollment configuration."},
    };
    for (const auto& c : cases) {
        service.on("POST", QStringLiteral("/v1/distribution/download"),
                   [c](const test::FakeRequest&, test::FakeReply& reply) {
                       HttpHeaders headers;
                       if (!c.type.isEmpty())
                           headers.append("Content-Type", c.type);
                       // If the redirect were followed, the error would no longer be the expected
                       // text with HTTP 302.
                       if (c.status == 302)
                           headers.append("Location", "https://127.0.0.1:1/elsewhere.exe");
                       reply.send(c.status, c.body, headers);
                   });
        EXPECT_EQ(errorOf([&] { agent::save(link(), endpoint(), destination, {}, environment); }),
                  QString::fromUtf16(c.error));
        EXPECT_EQ(readAll(destination), "kept");
        EXPECT_EQ(leftovers(target.path()), QStringList{u"Setup.exe"_qs});
        EXPECT_TRUE(leftovers(temporary.path()).isEmpty());
    }
}

TEST_F(WindowsAgentExportTest, ABodyPastTheLimitIsCutOffWithTheSizeText)
{
    // Announced too long: refused before the body.
    service.on("POST", QStringLiteral("/v1/distribution/download"), [](const test::FakeRequest&, test::FakeReply& reply) {
        // The body does not follow, so the refusal has to rest on the announced length, here one
        // byte over the limit.
        reply.stallAfterHead(200, agent::maximumSize + 1);
    });
    EXPECT_EQ(errorOf([&] { agent::save(link(), endpoint(), destination, {}, environment); }),
              u"Invalid Windows installer size.");
    EXPECT_EQ(errorOf([&] { agent::saveMac(link(), endpoint(), destination, {}, environment); }),
              u"The server did not return a macOS agent ZIP.");

    // Streamed without a length: cut off as soon as it passes the limit.
    std::atomic<qint64> sent = 0;
    service.on("POST", QStringLiteral("/v1/distribution/download"), [&sent](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendHead(200, HttpHeaders{{"Content-Type", "application/octet-stream"}, {"Transfer-Encoding", "chunked"}});
        // The pieces do not start with MZ, yet the size text is expected: the limit applies before
        // the header is judged.
        const QByteArray piece(1 << 20, 'x');
        // The write comes first and fails once the client has hung up. Twice the limit is the stop
        // for a client that does not, so the loop ends either way.
        while (reply.writeChunk(piece) && sent < 2 * agent::maximumSize)
            sent += piece.size();
    });
    EXPECT_EQ(errorOf([&] { agent::save(link(), endpoint(), destination, {}, environment); }),
              u"Invalid Windows installer size.");
    // `sent` counts what the server handed over, not what the export read, so 64 MiB are allowed
    // for data still buffered between them.
    EXPECT_LT(sent.load(), agent::maximumSize + 64 * (1 << 20));
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_TRUE(leftovers(target.path()).isEmpty());
    EXPECT_TRUE(leftovers(temporary.path()).isEmpty());
}

TEST_F(WindowsAgentExportTest, ABodyThatNeverEndsEndsWithTheTransport)
{
    service.on("POST", QStringLiteral("/v1/distribution/download"), [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.drip(200, "MZ", std::chrono::milliseconds(20));
    });
    // Stays in force for the cancelled download further down, which therefore has 600 ms to reach
    // its stop request.
    environment.totalTimeout = std::chrono::milliseconds(600);
    const QString error = errorOf([&] { agent::save(link(), endpoint(), destination, {}, environment); });
    // The exact text is left open. It must not be one of the installer refusals, because the
    // transfer failed before any content was judged.
    EXPECT_NE(error, u"no error");
    EXPECT_FALSE(error.contains(u"installer"));
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_TRUE(leftovers(temporary.path()).isEmpty());

    // Cancelled: before placement nothing is written.
    std::stop_source stop;
    const QByteArray body = goodInstaller();
    service.on("POST", QStringLiteral("/v1/distribution/download"), [&stop, body](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendHead(200, HttpHeaders{{"Content-Type", "application/octet-stream"},
                                        {"Content-Length", QByteArray::number(body.size())}});
        // The last byte is held back until the stop has been requested, so the download cannot
        // have completed before it. The body is then whole and valid, and only the stop can keep
        // it from being placed.
        reply.write(body.first(body.size() - 1));
        stop.request_stop();
        reply.write(body.last(1));
    });
    EXPECT_THROW(agent::save(link(), endpoint(), destination, stop.get_token(), environment), Cancelled);
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_TRUE(leftovers(target.path()).isEmpty());
    EXPECT_TRUE(leftovers(temporary.path()).isEmpty());
}

TEST_F(WindowsAgentExportTest, ValidateChecksSizeHeaderTrailerAndBinding)
{
    const QString base = QStringLiteral("https://manage.example.test/orvane-management");
    const QByteArray good = configurationFor(base);
    const QString file = QDir(scratch.path()).filePath(QStringLiteral("check.exe"));
    const struct {
        // 2 header bytes, 2 of configuration and 12 of trailer make 16: that file passes the size
        // check and fails on its empty object, while 15 is refused for its size. The limit itself
        // is accepted, one byte more is not.
        qint64 size;
        QByteArray configuration;
        QByteArray marker;
        // Without a value the true length is written. The false ones are 0, then 32769, which
        // would fit into 40000 bytes and so is refused for the length itself, and 4096 - 13 =
        // 4083, one more than the file has room for. A file of exactly the configuration plus 14
        // bytes is accepted.
        std::optional<quint32> length;
        // The binding failures share one text: a slash after the endpoint, a support value of
        // false, 1 or none, a changed last token character, and an array in place of the object.
        const char16_t* error; // none: accepted
    } cases[] = {
        {15, QByteArray("{"), "OVAGCFG1", std::nullopt, u"Invalid Windows installer size."},
        {16, QByteArray("{}"), "OVAGCFG1", std::nullopt, u"The Windows installer does not match the requested enrollment."},
        {agent::maximumSize, good, "OVAGCFG1", std::nullopt, nullptr},
        {agent::maximumSize + 1, good, "OVAGCFG1", std::nullopt, u"Invalid Windows installer size."},
        {4096, good, "OVAGCFG2", std::nullopt, u"The installer is missing its enrollment configuration."},
        {4096, good, "ovagcfg1", std::nullopt, u"The installer is missing its enrollment configuration."},
        {4096, good, "OVAGCFG1", 0u, u"Invalid Windows installer enrollment configuration."},
        {40000, good, "OVAGCFG1", 32769u, u"Invalid Windows installer enrollment configuration."},
        {4096, good, "OVAGCFG1", quint32(4096 - 13), u"Invalid Windows installer enrollment configuration."},
        {qint64(good.size()) + 14, good, "OVAGCFG1", std::nullopt, nullptr},
        {4096, configurationFor(base + u'/'), "OVAGCFG1", std::nullopt, u"The Windows installer does not match the requested enrollment."},
        {4096, configurationFor(base, false), "OVAGCFG1", std::nullopt, u"The Windows installer does not match the requested enrollment."},
        {4096, configurationFor(base, 1), "OVAGCFG1", std::nullopt, u"The Windows installer does not match the requested enrollment."},
        {4096, configurationFor(base, QJsonValue::Undefined), "OVAGCFG1", std::nullopt, u"The Windows installer does not match the requested enrollment."},
        {4096, configurationFor(base, true, token.left(42) + u'B'), "OVAGCFG1", std::nullopt, u"The Windows installer does not match the requested enrollment."},
        {4096, QByteArray("[\"") + token.toLatin1() + "\"]", "OVAGCFG1", std::nullopt, u"The Windows installer does not match the requested enrollment."},
    };
    for (const auto& c : cases) {
        writeInstaller(file, c.size, c.configuration, c.marker, c.length);
        const QString error = errorOf([&] { agent::validate(file, token, QUrl(base)); });
        EXPECT_EQ(error, c.error ? QString::fromUtf16(c.error) : QStringLiteral("no error")) << c.size;
    }
    // The header: "MZ" exactly.
    writeInstaller(file, 4096, good);
    {
        // ReadWrite does not truncate, so only the first two bytes change and the trailer stays
        // valid. The block closes the file before it is validated.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("ZM");
    }
    EXPECT_EQ(errorOf([&] { agent::validate(file, token, QUrl(base)); }), u"The download is not a Windows executable.");

    // Not JSON: the reader's own error, not one of ours.
    writeInstaller(file, 4096, "{not json");
    // Handlers are tried in order, so OVError stands first: an OVError caught as an Error would
    // pass unnoticed.
    try {
        agent::validate(file, token, QUrl(base));
        ADD_FAILURE() << "accepted";
    } catch (const OVError&) {
        ADD_FAILURE() << "an own error";
    } catch (const Error&) {
    }
    EXPECT_NE(errorOf([&] { agent::validate(QDir(scratch.path()).filePath(u"missing.exe"_qs), token, QUrl(base)); }),
              u"no error");
}
