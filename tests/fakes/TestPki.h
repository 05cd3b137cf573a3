#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace ov::test {

// A certificate and its private key, both PEM.
struct TlsIdentity {
    QByteArray certificatePem;
    QByteArray keyPem;
};

// A certificate authority made at test time (EC P-256, SHA-256), so that
// clients under test keep every TLS check on and trust only this CA.
//
//     HttpsClient client(HttpsConfiguration{TestPki::shared().caFile()});
//
// A second TestPki is a CA that client does not trust.
class TestPki {
public:
    struct Leaf {
        QStringList dnsNames;
        QStringList ipAddresses;
        // Validity relative to now.
        std::chrono::seconds notBefore{-3600};
        std::chrono::seconds notAfter{7 * 24 * 3600};
    };

    TestPki();
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // The CA that test clients trust; made once per test process.
    static const TestPki& shared();

    // PEM file of the CA certificate, inside a private temporary folder.
    const QString& caFile() const { return caFile_; }
    const QByteArray& caPem() const { return ca_.certificatePem; }

    // A server certificate issued by this CA.
    TlsIdentity issue(const Leaf& leaf) const;
    // The certificate for 127.0.0.1 and localhost, issued once.
    const TlsIdentity& loopbackServer() const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    TlsIdentity ca_;
    QTemporaryDir dir_;
    QString caFile_;
    mutable std::once_flag loopbackOnce_;
    mutable TlsIdentity loopback_;
};

} // namespace ov::test
