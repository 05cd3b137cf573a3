#pragma once

#include "fleet/model/UpdateInstaller.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "service/API.h"
#include "service/Json.h"
#include "service/TrustKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace ov::OnlineUpdates {

// The console updates itself from a signed release document on the release
// host. A release is offered only when its signature verifies against the
// trust key in the bundle, every release rule holds, and it is newer than the
// running console; its package is then downloaded, checked against the signed
// size and digest, and handed to the installer verification.

// The release document, and the folder every package must come from; both
// on the built-in service host.
const QUrl& feed();
const QUrl& releaseRoot();

inline constexpr qint64 maximumDocumentSize = 131072;
inline constexpr qint64 maximumPackageSize = 157286400;

struct Package {
    QString fileName;
    QString downloadUrl;
    qint64 size = 0;
    QString sha256;

    static Package decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const Package&) const = default;
};

struct Release {
    struct Mac {
        Package console;

        static Mac decodeJson(const json::Object& o);
        void encodeJson(json::Writer& w) const;
    };

    qint64 schema = 0;
    QString kind;
    QString product;
    QString platform;
    QString arch;
    QString version;
    qint64 sequence = 0;
    QString issuedAt;
    QString expiresAt;
    std::optional<Mac> macos;

    static Release decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
};

struct Candidate {
    QString version;
    qint64 sequence = 0;
    Package package;
    bool operator==(const Candidate&) const = default;
};

// Where the operations reach out. Production uses the defaults; only tests
// point them at loopback fakes and a bundle of their own.
struct Environment {
    QUrl feed = OnlineUpdates::feed();
    QUrl releaseRoot = OnlineUpdates::releaseRoot();
    // The feed goes through the service's shared session.
    std::shared_ptr<const API::Transport> transport = API::sharedTransport();
    // What the download's own session trusts.
    HttpsConfiguration downloadHttps;
    // Holds the trust file; empty: the running console's bundle.
    QString bundlePath;
    const Clock* clock = &Clock::system();
    UpdateInstaller::Environment installer;

    Bundle bundle() const;
};

// Fetches and verifies the release document; the candidate, or nullopt when
// the verified release is not newer than `installed`. Blocking.
std::optional<Candidate> check(const QString& installed, qint64 minimumSequence, const Environment& environment,
                               std::stop_token stop);

// The document's rules, in order; the first that fails decides the error.
std::optional<Candidate> verifiedRelease(const QByteArray& document, const TrustKey& key, const QString& installed,
                                         qint64 minimumSequence, const QDateTime& now,
                                         const QUrl& releaseRoot = OnlineUpdates::releaseRoot());

// A downloaded package in a private folder of its own, which goes with it.
class Download {
public:
    Download(QString folder, QString file) : folder_(std::move(folder)), file_(std::move(file)) {}
    ~Download();
    Download(Download&& other) noexcept : folder_(std::exchange(other.folder_, {})), file_(other.file_) {}
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;
    Download& operator=(Download&&) = delete;

    const QString& folder() const { return folder_; }
    const QString& file() const { return file_; }

private:
    QString folder_;
    QString file_;
};

// Downloads the candidate's package over a session of its own, stopping as
// soon as more than the signed size arrives, and checks its size and SHA-256
// digest against the signed values. Blocking.
Download download(const Candidate& candidate, const Environment& environment, std::stop_token stop);

// The GUI-thread entry points; the work runs on workers and `done` or
// `failed` is called back on the receiver's thread.
TaskHandle check(QObject* receiver, const QString& installed, qint64 minimumSequence, const Environment& environment,
                 std::function<void(std::optional<Candidate>)> done, JobFailed failed);
// Download, checks and the installer's staged copy (whose version must be the
// release version) on a worker; the download folder is gone before the staged
// copy is opened.
void install(QObject* receiver, const Candidate& candidate, const Environment& environment,
             std::function<void()> done, JobFailed failed);

} // namespace ov::OnlineUpdates
