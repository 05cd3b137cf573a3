/*
 * Fetches a signed release document, decides whether it offers a newer version, and downloads and
 * checks the package it names. The blocking check() passes the fetched bytes, the bundled trust
 * key, the clock and the caller's sequence minimum to verifiedRelease(), which returns a
 * Candidate, returns nullopt or throws. download() turns a Candidate into a checked file in a
 * private folder, and install() feeds that file to UpdateInstaller::prepareOpen(). The overloads
 * that take a receiver run the same work as jobs, each with its own copy of the Environment.
 */
#include "fleet/model/OnlineUpdates.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/HttpsError.h"
#include "platform/IsoDate.h"
#include "platform/PrivateFile.h"
#include "platform/ProcessRunner.h"
#include "service/BuildConfig.h"
#include "service/OVError.h"
#include "service/SignedEnvelope.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace ov::OnlineUpdates {

namespace {

OVError failure(const char* text)
{
    return OVError::invalid(QString::fromUtf8(text));
}

QUrl builtIn(const char* path)
{
    // StrictMode yields an invalid URL for malformed text instead of correcting it. The assertion
    // after it is compiled out when Qt's asserts are disabled.
    QUrl url(QStringLiteral("https://" ORVANE_SERVICE_HOST) + QString::fromLatin1(path), QUrl::StrictMode);
    Q_ASSERT(url.isValid() && url.scheme() == u"https" && !url.host().isEmpty());
    return url;
}

[[noreturn]] void readFailure(const QString& path, const QString& reason)
{
    throw PlatformError(QStringLiteral("Couldn’t read “%1”: %2.").arg(path, reason));
}

struct TrustFile {
    TrustKey update;
    static TrustFile decodeJson(const json::Object& o) { return TrustFile{o.get<TrustKey>(u"update")}; }
};

// Reads the file again on each call. A missing file has a message of its own, while open and read
// errors carry the path and the system's reason.
TrustKey updateTrustKey(const Bundle& bundle)
{
    const QString path = bundle.resource(QStringLiteral("signing-keys.json"));
    if (!QFileInfo::exists(path))
        throw failure("Update signature trust data is missing.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        readFailure(path, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so the error state is tested before the
    // bytes reach the decoder.
    if (file.error() != QFileDevice::NoError)
        readFailure(path, file.errorString());
    // Drops a UTF-8 byte order mark, which is not part of the JSON text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return json::decodeBytes<TrustFile>(bytes).update;
}

// Over a mapping of the file where it can be made, else read in chunks.
QString sha256Hex(const QString& path, int fd)
{
    QFile file;
    // The caller keeps ownership of the descriptor, and DontCloseHandle makes QFile leave it open.
    // Hashing through the descriptor instead of reopening the path ties the digest to the file the
    // caller has already measured.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        readFailure(path, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qint64 size = file.size();
    // A size of 0 is never mapped. It takes the chunked branch, as a failed mapping does, and
    // yields the digest of no bytes.
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(mapped), size));
        file.unmap(mapped);
    } else if (!hash.addData(&file)) {
        readFailure(path, file.errorString());
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

const QUrl& feed()
{
    // Built on the first call, so the default members of Environment can use it whatever the order
    // of static initialisation.
    static const QUrl url = builtIn("/products/software/downloads/stable-macos.json");
    return url;
}

const QUrl& releaseRoot()
{
    static const QUrl url = builtIn("/orvane");
    return url;
}

Package Package::decodeJson(const json::Object& o)
{
    // The values are matched to the members of Package by position. Three of the four are strings,
    // so a changed order would still compile.
    return Package{o.get<QString>(u"fileName"), o.get<QString>(u"downloadUrl"), o.get<qint64>(u"size"),
                   o.get<QString>(u"sha256")};
}

void Package::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("fileName"), fileName)
        .set(QStringLiteral("downloadUrl"), downloadUrl)
        .set(QStringLiteral("size"), size)
        .set(QStringLiteral("sha256"), sha256);
}

Release::Mac Release::Mac::decodeJson(const json::Object& o)
{
    return Mac{o.get<Package>(u"console")};
}

void Release::Mac::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("console"), console);
}

Release Release::decodeJson(const json::Object& o)
{
    Release r;
    r.schema = o.get<qint64>(u"schema");
    r.kind = o.get<QString>(u"kind");
    r.product = o.get<QString>(u"product");
    r.platform = o.get<QString>(u"platform");
    r.arch = o.get<QString>(u"arch");
    r.version = o.get<QString>(u"version");
    r.sequence = o.get<qint64>(u"sequence");
    r.issuedAt = o.get<QString>(u"issuedAt");
    r.expiresAt = o.get<QString>(u"expiresAt");
    // Read as optional, so a document without this member still decodes and verifiedRelease() can
    // answer with its own compatibility error.
    r.macos = o.optional<Mac>(u"macos");
    return r;
}

void Release::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("schema"), schema)
        .set(QStringLiteral("kind"), kind)
        .set(QStringLiteral("product"), product)
        .set(QStringLiteral("platform"), platform)
        .set(QStringLiteral("arch"), arch)
        .set(QStringLiteral("version"), version)
        .set(QStringLiteral("sequence"), sequence)
        .set(QStringLiteral("issuedAt"), issuedAt)
        .set(QStringLiteral("expiresAt"), expiresAt)
        .set(QStringLiteral("macos"), macos);
}

Bundle Environment::bundle() const
{
    return bundlePath.isEmpty() ? Bundle::main() : Bundle(bundlePath);
}

std::optional<Candidate> verifiedRelease(const QByteArray& document, const TrustKey& key, const QString& installed,
                                         qint64 minimumSequence, const QDateTime& now, const QUrl& releaseRoot)
{
    // The signature comes first. Release is decoded from the verified payload and not from the
    // envelope around it, so the rules below judge the signed fields.
    const auto payload = json::decodeBytes<SignedEnvelope>(document).verifiedPayload(key);
    if (!payload)
        throw failure("Could not verify the Orvane update signature.");
    const Release release = json::decodeBytes<Release>(*payload);

    const auto issued = parseInternetDateTime(release.issuedAt);
    const auto expires = parseInternetDateTime(release.expiresAt);
    const auto installedParts = UpdateInstaller::versionParts(installed);
    const auto releaseParts = UpdateInstaller::versionParts(release.version);
    // The tests for empty optionals must stay ahead of the dereferences, which rely on
    // short-circuiting. An issue time may lie up to 300 seconds ahead of now, but expiry has no
    // such margin. At 12:00:00, an issue time of 12:05:00 passes and 12:05:01 fails, and an expiry
    // of exactly 12:00:00 counts as expired.
    if (release.schema != 1 || release.kind != u"update" || release.product != u"orvane" || release.sequence <= 0
        || !issued || !expires || *issued > now.addSecs(300) || *expires <= now || !installedParts || !releaseParts)
        throw failure("The signed update manifest is invalid or expired.");

    if (release.platform != u"darwin" || release.arch != u"universal" || !release.macos)
        throw failure("The signed update feed did not contain a compatible macOS release.");

    // An equal sequence passes, so a release whose sequence is already stored can be offered
    // again. With a minimum of 7, sequences 7 and 8 pass and 6 throws, even when its version is
    // newer than the installed one.
    if (release.sequence < minimumSequence)
        throw failure("The Mac release sequence moved backwards.");

    // Lower case is required because sha256Hex() produces lower case and download() compares the
    // two texts exactly.
    static const QRegularExpression digest(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    const Package& package = release.macos->console;
    // versionParts() has already accepted the version as three runs of digits, so it cannot bring
    // a slash into the name. Version 1.4.0 gives “OrvaneConsole-1.4.0.pkg”, and the address must
    // then end in “/downloads/OrvaneConsole-1.4.0.pkg” directly below the release root.
    const QString fileName = QStringLiteral("OrvaneConsole-") + release.version + QStringLiteral(".pkg");
    // Compared as the complete text: no other host, port, path, query or spelling.
    const QString address = releaseRoot.toString(QUrl::FullyEncoded) + QStringLiteral("/downloads/") + fileName;
    // The size may be 1 up to and including 157286400 bytes (150 MiB). download() later uses this
    // signed size as its transfer limit.
    if (package.fileName != fileName || package.downloadUrl != address || package.size < 1
        || package.size > maximumPackageSize || !digest.match(package.sha256).hasMatch())
        throw failure("The signed Mac installer metadata is invalid.");

    // Comes last, so an invalid document is an error even when its version would not have been
    // offered.
    if (!UpdateInstaller::isNewer(*releaseParts, *installedParts))
        return std::nullopt;
    return Candidate{release.version, release.sequence, package};
}

std::optional<Candidate> check(const QString& installed, qint64 minimumSequence, const Environment& environment,
                               std::stop_token stop)
{
    HttpsRequest request;
    request.url = environment.feed;
    request.limits.idleTimeout = std::chrono::seconds(60);
    request.limits.totalTimeout = std::chrono::seconds(60);
    // The document is held in memory as the response body, so it is capped at 131072 bytes (128
    // KiB).
    request.limits.maxBytes = maximumDocumentSize;
    HttpsResponse response;
    try {
        response = environment.transport->send(request, stop);
    } catch (const HttpsError& e) {
        // The size limit gets a message of its own. Other transport errors are rethrown with their
        // type intact.
        if (e.kind() == HttpsError::Kind::tooLarge)
            throw failure("The update manifest is too large.");
        throw;
    }
    // Tested before the comparison with 200, so a status that is no HTTP code is not reported as
    // one.
    if (response.status <= 0)
        throw failure("Invalid update feed response.");
    if (response.status != 200)
        throw OVError::http(response.status, QStringLiteral("The macOS update feed is unavailable. Try again later."));

    const TrustKey key = updateTrustKey(environment.bundle());
    return verifiedRelease(response.body, key, installed, minimumSequence, environment.clock->currentDateTime(),
                           environment.releaseRoot);
}

Download::~Download()
{
    // A moved-from Download has an empty folder_ and removes nothing. QDir treats an empty path as
    // the current directory, so this test must stay ahead of the removal.
    if (!folder_.isEmpty() && QDir::isAbsolutePath(folder_))
        QDir(folder_).removeRecursively();
}

Download download(const Candidate& candidate, const Environment& environment, std::stop_token stop)
{
    const Package& package = candidate.package;
    // The name comes from a verified document; still, it must stay one name.
    if (package.fileName.isEmpty() || package.fileName.contains(u'/') || package.fileName.startsWith(u'.'))
        throw failure("The signed Mac installer metadata is invalid.");

    // A fresh random name for each call keeps repeated or parallel downloads apart.
    const QString folder = QDir(environment.installer.temporaryPath())
                               .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    files::createPrivateFolder(folder);
    // The Download owns the folder from here on, so a throw further down also removes the partial
    // file.
    Download result(folder, QDir(folder).filePath(package.fileName));

    {
        // The inner block destroys the writer before the file is opened again for checking. The
        // request is declared after the writer, so its sink, which refers to the writer, is gone
        // first.
        files::PrivateFileWriter writer(result.file());
        HttpsRequest request;
        request.url = QUrl(package.downloadUrl, QUrl::StrictMode);
        request.limits.idleTimeout = std::chrono::seconds(45);
        request.limits.totalTimeout = std::chrono::seconds(180);
        // Ends the transfer as soon as it passes the signed size.
        request.limits.maxBytes = package.size;
        // Writes the body to the file as it arrives instead of collecting a whole installer in
        // memory.
        request.bodySink = [&writer](QByteArrayView bytes) { writer.write(bytes); };
        HttpsResponse response;
        try {
            response = HttpsClient(environment.downloadHttps).send(request, stop);
        } catch (const HttpsError& e) {
            // The limit is the signed size, so this means too many bytes arrived. With a signed
            // size of 1000, a longer body ends here, while one of 999 bytes is caught by the size
            // comparison further down.
            if (e.kind() == HttpsError::Kind::tooLarge)
                throw failure("The download size did not match the signed release.");
            throw;
        }
        if (response.status != 200)
            throw failure("The Mac installer could not be downloaded.");
        writer.finish();
    }

    // One descriptor serves the type, size and digest checks, so all three describe the same file.
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
    FileDescriptor file(::open(QFile::encodeName(result.file()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0)
        readFailure(result.file(), systemErrorText(errno));
    if (!S_ISREG(st.st_mode) || qint64(st.st_size) != package.size)
        throw failure("The download size did not match the signed release.");
    if (sha256Hex(result.file(), file.get()) != package.sha256)
        throw failure("The download checksum did not match the signed release.");
    return result;
}

TaskHandle check(QObject* receiver, const QString& installed, qint64 minimumSequence, const Environment& environment,
                 std::function<void(std::optional<Candidate>)> done, JobFailed failed)
{
    // The lambda holds copies because the job may outlive the caller's references. The clock is
    // copied as a plain pointer, so the clock itself must outlive the job.
    return runJob<std::optional<Candidate>>(
        receiver,
        [installed, minimumSequence, environment](std::stop_token stop) {
            return check(installed, minimumSequence, environment, stop);
        },
        std::move(done), std::move(failed));
}

void install(QObject* receiver, const Candidate& candidate, const Environment& environment,
             std::function<void()> done, JobFailed failed)
{
    UpdateInstaller::openPrepared(
        receiver,
        [candidate, environment](std::stop_token stop) {
            // A local of the worker function, so its folder is removed on return or on a throw. By
            // then prepareOpen() has made its own staged copy and no longer needs this file.
            const Download package = download(candidate, environment, stop);
            // Runs on the worker, so the environment's signingTeam callback must be callable away
            // from the GUI thread.
            const QString team = UpdateInstaller::signingTeam(environment.installer);
            return UpdateInstaller::prepareOpen(package.file(), team, UpdateInstaller::Product::console,
                                                candidate.version, environment.installer, stop);
        },
        environment.installer, std::move(done), std::move(failed));
}

} // namespace ov::OnlineUpdates
