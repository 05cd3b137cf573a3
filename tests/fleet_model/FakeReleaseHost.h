#pragma once

// The maker's release host on loopback: the signed release document at the
// feed path, packages under the release root, and a bundle whose trust file
// holds the test key. Documents are signed at test time.
//
//     FakeReleaseHost host;
//     host.publish(host.release());                  // version 2.1.0, sequence 7
//     auto candidate = OnlineUpdates::check("2.0.0", 0, host.environment(), {});

#include "fakes/FakeHttpsServer.h"
#include "fakes/TestPki.h"
#include "fakes/TestSigningKey.h"
#include "fleet/model/OnlineUpdates.h"
#include "service/Json.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QTemporaryDir>

#include <mutex>

namespace ov::test {

// The moment every test stands at.
inline QDateTime testNow()
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
}

class FakeReleaseHost {
public:
    static constexpr const char* feedPath = "/products/software/downloads/stable-macos.json";

    FakeReleaseHost()
    {
        trustFile(trustDocument(key().trustKey()));
        server.on("GET", QString::fromLatin1(feedPath), [this](const FakeRequest&, FakeReply& reply) {
            const std::lock_guard lock(mutex_);
            reply.send(feedStatus_, document_);
        });
        server.on("GET", QStringLiteral("/orvane/downloads/*"), [this](const FakeRequest&, FakeReply& reply) {
            const std::lock_guard lock(mutex_);
            reply.send(200, package_);
        });
    }

    static const TestSigningKey& key() { return TestSigningKey::shared(2048); }

    // The trust file's text for `update`.
    static QByteArray trustDocument(const TrustKey& update)
    {
        const QJsonObject key{{QStringLiteral("keyId"), update.keyId}, {QStringLiteral("xml"), update.xml}};
        return json::write(QJsonObject{{QStringLiteral("update"), key}});
    }

    QUrl root() const { return server.url(QStringLiteral("/orvane")); }

    // A valid release record of `version`, its package `bytes` under the root.
    QJsonObject release(const QString& version = QStringLiteral("2.1.0"), qint64 sequence = 7,
                        const QByteArray& bytes = "package") const
    {
        const QString fileName = QStringLiteral("OrvaneConsole-") + version + QStringLiteral(".pkg");
        const QJsonObject package{
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("downloadUrl"), root().toString() + QStringLiteral("/downloads/") + fileName},
            {QStringLiteral("size"), bytes.size()},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}};
        return QJsonObject{{QStringLiteral("schema"), 1},
                           {QStringLiteral("kind"), QStringLiteral("update")},
                           {QStringLiteral("product"), QStringLiteral("orvane")},
                           {QStringLiteral("platform"), QStringLiteral("darwin")},
                           {QStringLiteral("arch"), QStringLiteral("universal")},
                           {QStringLiteral("version"), version},
                           {QStringLiteral("sequence"), sequence},
                           {QStringLiteral("issuedAt"), QStringLiteral("2023-11-14T22:00:00Z")},
                           {QStringLiteral("expiresAt"), QStringLiteral("2023-11-21T22:00:00Z")},
                           {QStringLiteral("macos"), QJsonObject{{QStringLiteral("console"), package}}}};
    }

    // The envelope text of a record, signed by the test key.
    static QByteArray document(const QJsonObject& release, const QString& keyId = QStringLiteral("update-2026"))
    {
        return json::write(json::encode(key().envelope(json::write(release), keyId)));
    }

    void publish(const QJsonObject& release) { serve(200, document(release)); }
    void serve(int status, const QByteArray& body)
    {
        const std::lock_guard lock(mutex_);
        feedStatus_ = status;
        document_ = body;
    }
    void servePackage(const QByteArray& bytes)
    {
        const std::lock_guard lock(mutex_);
        package_ = bytes;
    }
    // Replaces the bundle's trust file; an empty text removes it.
    void trustFile(const QByteArray& bytes)
    {
        const QString path = bundle_.filePath(QStringLiteral("Contents/Resources/signing-keys.json"));
        QFile::remove(path);
        if (!bytes.isEmpty())
            writeFile(path, bytes);
    }

    OnlineUpdates::Environment environment(const Clock* clock, UpdateInstaller::Environment installer = {}) const
    {
        OnlineUpdates::Environment e;
        e.feed = server.url(QString::fromLatin1(feedPath));
        e.releaseRoot = root();
        e.transport = std::make_shared<const API::Transport>(HttpsConfiguration{TestPki::shared().caFile()});
        e.downloadHttps = HttpsConfiguration{TestPki::shared().caFile()};
        e.bundlePath = bundle_.path();
        e.clock = clock;
        e.installer = std::move(installer);
        return e;
    }

private:
    std::mutex mutex_;
    int feedStatus_ = 404;
    QByteArray document_;
    QByteArray package_;
    QTemporaryDir bundle_;

public:
    // Last, so that its threads stop before what the handlers use goes.
    FakeHttpsServer server;
};

} // namespace ov::test
