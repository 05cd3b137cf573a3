#pragma once

#include "KerberosRealm.h"
#include "collect/windows/WinRMAuthentication.h"
#include "fakes/FakeHttpsServer.h"
#include "platform/HttpsClient.h"

#include <QTemporaryDir>

#include <memory>

namespace ov::test {

inline const QString authenticationFailed = QStringLiteral(
    "WinRM authentication did not succeed. Use Target Options → Configure WinRM HTTPS with an authorized Windows "
    "account.");
inline const QString certificateFailed = QStringLiteral(
    "macOS could not validate the WinRM HTTPS certificate. Use its certified hostname and a trusted issuing CA.");

inline HttpsConfiguration trustingTestCa()
{
    return HttpsConfiguration{TestPki::shared().caFile()};
}

// A WS-Management POST as the client sends it.
inline HttpsRequest wsmanPost(const QUrl& url, const QByteArray& body = "<s:Envelope>request</s:Envelope>")
{
    HttpsRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/soap+xml;charset=UTF-8"}};
    request.body = body;
    return request;
}

inline WinRMAuthentication alice(const char* password = "Winter-2024")
{
    return WinRMAuthentication::windows(QStringLiteral("CORP\\alice"), QString::fromUtf8(password));
}

// The NTLM users of the fake endpoint's acceptor, for the life of the object.
class NtlmUsers {
public:
    NtlmUsers();

private:
    QTemporaryDir dir_;
    std::unique_ptr<ScopedEnvironment> environment_;
};

} // namespace ov::test
