#include "collect/windows/WinRMSecurityContext.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

#include <cstring>

namespace ov {

namespace {

// 1.3.6.1.4.1.311.2.2.10, the NTLM security support provider.
gss_OID_desc ntlmMechanism{10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, size_t(bytes.size()));
    bytes.clear();
}

gss_buffer_desc bufferOf(const QByteArray& bytes)
{
    return gss_buffer_desc{size_t(bytes.size()), const_cast<char*>(bytes.constData())};
}

gss_name_t importName(const QString& text, gss_OID type, const char* what)
{
    const QByteArray utf8 = text.toUtf8();
    gss_buffer_desc buffer = bufferOf(utf8);
    gss_name_t name = GSS_C_NO_NAME;
    OM_uint32 minor = 0;
    if (GSS_ERROR(gss_import_name(&minor, &buffer, type, &name)))
        throw WinRMSecurityContext::Failure(what);
    return name;
}

gss_name_t serviceName(const QString& host)
{
    return importName(QStringLiteral("HTTP@") + host, GSS_C_NT_HOSTBASED_SERVICE,
                      "The PC's host name is not usable for the sign-in.");
}

} // namespace

struct WinRMSecurityContext::Handles {
    gss_OID mechanism = GSS_C_NO_OID;
    gss_name_t target = GSS_C_NO_NAME;
    gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;

    ~Handles()
    {
        OM_uint32 minor = 0;
        if (context != GSS_C_NO_CONTEXT)
            gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
        if (credential != GSS_C_NO_CREDENTIAL)
            gss_release_cred(&minor, &credential);
        if (target != GSS_C_NO_NAME)
            gss_release_name(&minor, &target);
    }
};

WinRMSecurityContext::WinRMSecurityContext(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

WinRMSecurityContext::~WinRMSecurityContext() = default;

std::unique_ptr<WinRMSecurityContext> WinRMSecurityContext::ntlm(const QString& username, const QString& password,
                                                                 const QString& host)
{
    auto handles = std::make_unique<Handles>();
    handles->mechanism = &ntlmMechanism;
    handles->target = serviceName(host);
    gss_name_t user = importName(username, GSS_C_NT_USER_NAME, "The Windows user name is not usable for NTLM.");
    QByteArray secret = password.toUtf8();
    gss_buffer_desc secretBuffer = bufferOf(secret);
    gss_OID_set_desc mechanisms{1, &ntlmMechanism};
    OM_uint32 minor = 0;
    const OM_uint32 major = gss_acquire_cred_with_password(&minor, user, &secretBuffer, GSS_C_INDEFINITE, &mechanisms,
                                                           GSS_C_INITIATE, &handles->credential, nullptr, nullptr);
    wipe(secret);
    gss_release_name(&minor, &user);
    if (GSS_ERROR(major))
        throw Failure("NTLM credentials could not be prepared.");
    return std::unique_ptr<WinRMSecurityContext>(new WinRMSecurityContext(std::move(handles)));
}

std::unique_ptr<WinRMSecurityContext> WinRMSecurityContext::kerberos(const QString& host)
{
    auto handles = std::make_unique<Handles>();
    handles->mechanism = const_cast<gss_OID>(gss_mech_krb5);
    handles->target = serviceName(host);
    return std::unique_ptr<WinRMSecurityContext>(new WinRMSecurityContext(std::move(handles)));
}

QByteArray WinRMSecurityContext::step(const QByteArray& peerToken)
{
    if (complete_)
        return {};
    gss_buffer_desc input = bufferOf(peerToken);
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0;
    // No delegation and no mutual-authentication round: the verified TLS
    // connection already authenticates the PC.
    const OM_uint32 major = gss_init_sec_context(&minor, handles_->credential, &handles_->context, handles_->target,
                                                 handles_->mechanism, 0, GSS_C_INDEFINITE,
                                                 GSS_C_NO_CHANNEL_BINDINGS, peerToken.isEmpty() ? GSS_C_NO_BUFFER : &input,
                                                 nullptr, &output, nullptr, nullptr);
    QByteArray token(static_cast<const char*>(output.value), qsizetype(output.length));
    gss_release_buffer(&minor, &output);
    if (GSS_ERROR(major))
        throw Failure("The sign-in mechanism refused the exchange.");
    complete_ = major == GSS_S_COMPLETE;
    return token;
}

} // namespace ov
