/*
 * Makes a throwaway certificate authority with OpenSSL and issues server certificates from it. The
 * constructor builds a self-signed CA and writes its certificate to a temporary PEM file for
 * clients to trust; issue() signs a fresh key's certificate with the CA key. Both start from
 * newCertificate and then add issuer, extensions and signature, with the signature last because it
 * covers everything before it. The OpenSSL objects stay inside, and callers get PEM copies.
 * Failures caught by check() surface as exceptions.
 */
#include "fakes/TestPki.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace ov::test {

namespace {

// These deleters let unique_ptr own OpenSSL objects, so they are freed even when check() throws
// halfway.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test PKI: ") + what);
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // The context names issuer and subject, which values such as "hash" and "keyid:always" need to
    // work out their identifiers.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, value);
    check(X509_add_ext(cert, ext, -1) == 1, value);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

Cert newCertificate(EVP_PKEY* key, const char* commonName, std::chrono::seconds notBefore,
                    std::chrono::seconds notAfter)
{
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    unsigned char serial[12];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clears the top bit, for example 0xf3 becomes 0x73, so the DER integer needs no extra zero
    // byte in front to stay positive.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr, "serial");
    BN_free(number);
    // Both times are offsets in seconds from now; a negative one lies in the past, so -3600 means
    // an hour ago.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), long(notBefore.count()));
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(notAfter.count()));
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0)
              == 1,
          "subject");
    return cert;
}

QByteArray pem(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the QByteArray has to copy the bytes before
    // the BIO is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

QByteArray pem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is passed, so the key is written unencrypted and can be loaded without a
    // passphrase.
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

} // namespace

struct TestPki::Keys {
    Key key;
    Cert cert;
};

TestPki::TestPki() : keys_(std::make_unique<Keys>())
{
    keys_->key = newKey();
    keys_->cert = newCertificate(keys_->key.get(), "Orvane Test CA", std::chrono::hours(-1), std::chrono::hours(24 * 30));
    X509* cert = keys_->cert.get();
    // Issuer and subject are the same here, which makes this a root. issue() copies this subject
    // as the issuer of its certificates, and clients link the two by it.
    check(X509_set_issuer_name(cert, X509_get_subject_name(cert)) == 1, "issuer");
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Added before the authority key identifier, which is taken from the issuer's certificate,
    // here this very one.
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    addExtension(cert, cert, NID_authority_key_identifier, "keyid:always");
    // X509_sign returns the signature's size, so success is any value above zero, not 1.
    check(X509_sign(cert, keys_->key.get(), EVP_sha256()) > 0, "CA signature");
    ca_ = {pem(cert), pem(keys_->key.get())};

    check(dir_.isValid(), "temporary folder");
    // The file goes away with dir_, so the path is good only while this object lives.
    caFile_ = dir_.filePath(QStringLiteral("ca.pem"));
    QFile file(caFile_);
    check(file.open(QIODevice::WriteOnly) && file.write(ca_.certificatePem) == ca_.certificatePem.size(), "CA file");
}

TestPki::~TestPki() = default;

const TestPki& TestPki::shared()
{
    // Initialised once even when several threads arrive together. If the constructor throws, the
    // next call tries again.
    static const TestPki pki;
    return pki;
}

TlsIdentity TestPki::issue(const Leaf& leaf) const
{
    Key key = newKey();
    // Takes the first DNS name, else the first IP address, else "server". The loopback certificate
    // is thus named "localhost".
    const QByteArray commonName =
        (leaf.dnsNames.isEmpty() ? (leaf.ipAddresses.isEmpty() ? QStringLiteral("server") : leaf.ipAddresses.first())
                                 : leaf.dnsNames.first())
            .toUtf8();
    Cert cert = newCertificate(key.get(), commonName.constData(), leaf.notBefore, leaf.notAfter);
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(keys_->cert.get())) == 1, "issuer");
    QStringList names;
    for (const QString& dns : leaf.dnsNames)
        names << QStringLiteral("DNS:") + dns;
    for (const QString& ip : leaf.ipAddresses)
        names << QStringLiteral("IP:") + ip;
    addExtension(cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), keys_->cert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), keys_->cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), keys_->cert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), keys_->cert.get(), NID_authority_key_identifier, "keyid:always");
    if (!names.isEmpty())
        addExtension(cert.get(), keys_->cert.get(), NID_subject_alt_name, names.join(u',').toUtf8().constData());
    // Signed with the CA's key, while the certificate carries the new key returned beside it.
    check(X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) > 0, "signature");
    return {pem(cert.get()), pem(key.get())};
}

const TlsIdentity& TestPki::loopbackServer() const
{
    // Only the names are given, so the validity keeps its defaults. If issue() throws, the flag
    // stays unset and the next call tries again.
    std::call_once(loopbackOnce_, [this] {
        loopback_ = issue({{QStringLiteral("localhost")}, {QStringLiteral("127.0.0.1")}});
    });
    return loopback_;
}

} // namespace ov::test
