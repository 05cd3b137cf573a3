#include "fleet/model/WindowsAgentExport.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/HttpsError.h"
#include "platform/PrivateFile.h"
#include "platform/ProcessRunner.h"
#include "service/Json.h"
#include "service/OVError.h"
#include "service/StagingFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace ov::WindowsAgentExport {

namespace {

const QByteArray marker = QByteArrayLiteral("OVAGCFG1");

OVError failure(const char* text)
{
    return OVError::invalid(QString::fromUtf8(text));
}

[[noreturn]] void fileFailure(const QString& path)
{
    throw PlatformError(QStringLiteral("%1: %2").arg(path, systemErrorText(errno)));
}

// The downloaded file: open for reading, closed on every exit; a failure to
// close is ignored.
struct OpenFile {
    explicit OpenFile(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)), path(path)
    {
        if (!fd.valid())
            fileFailure(path);
    }
    qint64 size() const
    {
        const off_t end = ::lseek(fd.get(), 0, SEEK_END);
        if (end < 0)
            fileFailure(path);
        return qint64(end);
    }
    // Up to `count` bytes at `offset`; fewer only at the end of the file.
    QByteArray read(qint64 offset, qint64 count) const
    {
        QByteArray bytes(qsizetype(count), Qt::Uninitialized);
        qint64 done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd.get(), bytes.data() + done, size_t(count - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fileFailure(path);
            if (n == 0)
                break;
            done += n;
        }
        bytes.truncate(qsizetype(done));
        return bytes;
    }

    FileDescriptor fd;
    QString path;
};

// A private folder for the download, removed with all it holds on every exit.
class DownloadFolder {
public:
    explicit DownloadFolder(const QString& parent)
        : path_(QDir(parent).filePath(QStringLiteral("orvane-agent-download-") +
                                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()))
    {
        files::createPrivateFolder(path_);
    }
    ~DownloadFolder() { QDir(path_).removeRecursively(); }
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

QString mediaType(const HttpsResponse& response)
{
    const QByteArray type = response.headers.value("Content-Type").value_or(QByteArray());
    const qsizetype semicolon = type.indexOf(';');
    return QString::fromLatin1(semicolon < 0 ? type : type.first(semicolon)).trimmed().toLower();
}

QString sizeText(bool macOS)
{
    return macOS ? QStringLiteral("The server did not return a macOS agent ZIP.")
                 : QStringLiteral("Invalid Windows installer size.");
}

void checkMac(const QString& file, const HttpsResponse& response)
{
    const OpenFile opened(file);
    const qint64 size = opened.size();
    if (mediaType(response) != QStringLiteral("application/zip") || size < 22 || size > maximumSize
        || opened.read(0, 4) != QByteArrayLiteral("PK\x03\x04"))
        throw failure("The server did not return a macOS agent ZIP.");
}

void download(const QUrl& invitation, const QUrl& endpoint, const QString& destination, bool macOS,
              std::stop_token stop, const Environment& environment)
{
    const QString token = invitationToken(invitation, endpoint);

    HttpsRequest request;
    request.method = "POST";
    request.url = endpoint;
    QString path = endpoint.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    request.url.setPath(path + QStringLiteral("v1/distribution/download"));
    request.headers.set("Content-Type", "application/json");
    request.body = json::write(QJsonObject{{QStringLiteral("token"), token},
                                           {QStringLiteral("platform"), macOS ? QStringLiteral("macos")
                                                                              : QStringLiteral("windows")}});
    request.limits.idleTimeout = environment.idleTimeout;
    request.limits.totalTimeout = environment.totalTimeout;
    // The transfer ends as soon as the body passes the largest installer.
    request.limits.maxBytes = maximumSize;

    const DownloadFolder folder(environment.temporaryDirectory.isEmpty() ? QDir::tempPath()
                                                                         : environment.temporaryDirectory);
    const QString downloaded = QDir(folder.path()).filePath(macOS ? macFilename : filename);
    HttpsResponse response;
    {
        files::PrivateFileWriter writer(downloaded);
        request.bodySink = [&writer](QByteArrayView bytes) { writer.write(bytes); };
        try {
            response = HttpsClient(environment.https).send(request, stop);
        } catch (const HttpsError& e) {
            if (e.kind() == HttpsError::Kind::tooLarge)
                throw OVError::invalid(sizeText(macOS));
            throw;
        }
        if (response.status <= 0)
            response.status = 500;
        if (response.status != 200)
            throw OVError::http(response.status, QStringLiteral("The hosted agent package download failed."));
        writer.finish();
    }

    if (macOS) {
        checkMac(downloaded, response);
    } else {
        if (mediaType(response) != QStringLiteral("application/octet-stream"))
            throw failure("The server did not return a Windows installer.");
        validate(downloaded, token, endpoint);
    }

    if (stop.stop_requested())
        throw Cancelled();
    const StagingFolder staging(QFileInfo(destination).absolutePath());
    const QString staged = QDir(staging.path()).filePath(macOS ? macFilename : filename);
    {
        const OpenFile source(downloaded);
        if (!files::copyIntoPrivateFile(source.fd.get(), staged, maximumSize))
            throw OVError::invalid(sizeText(macOS));
    }
    if (::chmod(QFile::encodeName(staged).constData(), 0600) != 0)
        fileFailure(staged);
    StagingFolder::moveIntoPlace(staged, destination);
}

} // namespace

QString invitationToken(const QUrl& invitation, const QUrl& endpoint)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
    const OVError invalid = failure("Invalid agent invitation.");
    if (!invitation.isValid() || !invitation.hasFragment())
        throw invalid;
    const QString fragment = invitation.fragment(QUrl::FullyDecoded);
    if (!fragment.startsWith(QStringLiteral("invite=")))
        throw invalid;
    const QString token = fragment.sliced(7);
    if (!pattern.match(token).hasMatch() || endpoint.scheme() != QStringLiteral("https"))
        throw invalid;
    return token;
}

void save(const QUrl& invitation, const QUrl& endpoint, const QString& destination, std::stop_token stop,
          const Environment& environment)
{
    download(invitation, endpoint, destination, false, std::move(stop), environment);
}

void saveMac(const QUrl& invitation, const QUrl& endpoint, const QString& destination, std::stop_token stop,
             const Environment& environment)
{
    download(invitation, endpoint, destination, true, std::move(stop), environment);
}

void validate(const QString& file, const QString& token, const QUrl& endpoint)
{
    const OpenFile opened(file);
    const qint64 size = opened.size();
    if (size < 16 || size > maximumSize)
        throw failure("Invalid Windows installer size.");
    if (opened.read(0, 2) != QByteArrayLiteral("MZ"))
        throw failure("The download is not a Windows executable.");
    const QByteArray trailer = opened.read(size - 12, 12);
    if (trailer.size() < 12 || trailer.sliced(4) != marker)
        throw failure("The installer is missing its enrollment configuration.");
    const auto* raw = reinterpret_cast<const uchar*>(trailer.constData());
    const quint32 length = quint32(raw[0]) | quint32(raw[1]) << 8 | quint32(raw[2]) << 16 | quint32(raw[3]) << 24;
    if (length == 0 || length > maximumConfigurationLength || qint64(length) > size - 14)
        throw failure("Invalid Windows installer enrollment configuration.");
    const QByteArray configuration = opened.read(size - 12 - qint64(length), qint64(length));
    const OVError mismatch = failure("The Windows installer does not match the requested enrollment.");
    if (configuration.size() < qsizetype(length))
        throw mismatch;
    const QJsonValue parsed = json::parse(configuration);
    if (!parsed.isObject())
        throw mismatch;
    const QJsonObject object = parsed.toObject();
    const QJsonValue enrollment = object.value(u"enrollment");
    const QJsonValue boundEndpoint = object.value(u"endpoint");
    const QJsonValue support = object.value(u"support");
    if (!enrollment.isString() || enrollment.toString() != token || !boundEndpoint.isString()
        || boundEndpoint.toString() != endpoint.toString(QUrl::FullyEncoded) || !support.isBool() || !support.toBool())
        throw mismatch;
}

} // namespace ov::WindowsAgentExport
