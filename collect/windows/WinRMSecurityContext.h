#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

namespace ov {

// One GSS-API initiator exchange of the WinRM sign-in: the tokens of a
// Negotiate or NTLM handshake. Nothing of it outlives the object: the
// credential, the context and every token buffer are released with it.
class WinRMSecurityContext {
public:
    // A step the mechanism refused. Its text names the step, never a
    // password, a token or a library message that could carry either.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // NTLM (gss-ntlmssp) with a Windows account's name and password; raw
    // NTLMSSP tokens, which a PC accepts under "NTLM" and "Negotiate" alike.
    static std::unique_ptr<WinRMSecurityContext> ntlm(const QString& username, const QString& password,
                                                      const QString& host);
    // Kerberos with the user's own default credentials, for the service
    // "HTTP@<host>". No delegation, and no other mechanism to fall back to.
    static std::unique_ptr<WinRMSecurityContext> kerberos(const QString& host);

    ~WinRMSecurityContext();
    WinRMSecurityContext(const WinRMSecurityContext&) = delete;
    WinRMSecurityContext& operator=(const WinRMSecurityContext&) = delete;

    // The next token for the peer, given the peer's last one (empty at the
    // start). Empty when the mechanism has nothing more to send.
    QByteArray step(const QByteArray& peerToken);
    bool isComplete() const { return complete_; }

private:
    struct Handles;
    explicit WinRMSecurityContext(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> handles_;
    bool complete_ = false;
};

} // namespace ov
