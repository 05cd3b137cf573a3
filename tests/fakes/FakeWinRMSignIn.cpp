/*
 * Guards one route with a sign-in and hands accepted requests to the configured handler. Basic is
 * settled within a single request, whereas Negotiate and NTLM may take several on the same
 * connection, with the acceptor kept in handshakes_ between them. A completed handshake leaves
 * that map and marks its connection, after which requests without an Authorization header pass on
 * it. The mutex covers both maps and the list of names, and is released before a reply is sent or
 * the handler runs.
 */
#include "fakes/FakeWinRMSignIn.h"

#include "platform/Text.h"

#include <gssapi/gssapi.h>

namespace ov::test {

namespace {

// The first member is the number of bytes and must match the literal. The cast is needed because
// gss_OID_desc holds a non-const pointer.
const gss_OID_desc ntlmMechanism{10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

bool sameOid(gss_const_OID a, gss_const_OID b)
{
    // Lengths are compared before the bytes, so memcmp cannot read past the shorter identifier. A
    // null identifier matches nothing, not even another null.
    return a != nullptr && b != nullptr && a->length == b->length
           && std::memcmp(a->elements, b->elements, a->length) == 0;
}

} // namespace

// One acceptor-side handshake, on one connection.
struct FakeWinRMSignIn::Acceptor {
    // The first gss_accept_sec_context call creates the context and later calls continue it, so
    // one Acceptor must last for the whole handshake.
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;

    // Runs when the entry is erased from handshakes_ or the whole fake is destroyed, which also
    // covers handshakes the client abandoned.
    ~Acceptor()
    {
        OM_uint32 minor = 0;
        if (context != GSS_C_NO_CONTEXT)
            gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    }

    enum class Result { continued, complete, failed };

    // Feeds the client's token; `out` gets the token for the client, `name`
    // the signed-in name once complete.
    Result step(const QByteArray& in, bool ntlmOnly, QByteArray& out, QString& name)
    {
        gss_buffer_desc input{size_t(in.size()), const_cast<char*>(in.constData())};
        gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
        gss_name_t source = GSS_C_NO_NAME;
        gss_OID mechanism = GSS_C_NO_OID;
        OM_uint32 minor = 0;
        // Without explicit credentials the library uses its default acceptor credentials, which is
        // why the environment decides which accounts and keys count.
        const OM_uint32 major = gss_accept_sec_context(&minor, &context, GSS_C_NO_CREDENTIAL, &input,
                                                       GSS_C_NO_CHANNEL_BINDINGS, &source, &mechanism, &output,
                                                       nullptr, nullptr, nullptr);
        // The output buffer belongs to the GSS library, so its bytes are copied before it is
        // released.
        out = QByteArray(static_cast<const char*>(output.value), qsizetype(output.length));
        gss_release_buffer(&minor, &output);
        Result result = Result::failed;
        if (!GSS_ERROR(major))
            result = major == GSS_S_COMPLETE ? Result::complete : Result::continued;
        // The scheme "NTLM" takes NTLM only; the mechanism is known at the end.
        if (result == Result::complete && ntlmOnly && !sameOid(mechanism, &ntlmMechanism))
            result = Result::failed;
        if (result == Result::complete) {
            gss_buffer_desc display = GSS_C_EMPTY_BUFFER;
            if (!GSS_ERROR(gss_display_name(&minor, source, &display, nullptr))) {
                QByteArray text(static_cast<const char*>(display.value), qsizetype(display.length));
                // gss-ntlmssp counts the terminating NUL in the length.
                while (text.endsWith('\0'))
                    text.chop(1);
                name = QString::fromUtf8(text);
            }
            gss_release_buffer(&minor, &display);
        }
        // Released on every outcome, since a name may have been returned even where the result was
        // turned into a failure above.
        if (source != GSS_C_NO_NAME)
            gss_release_name(&minor, &source);
        return result;
    }
};

FakeWinRMSignIn::FakeWinRMSignIn(FakeHttpsServer& server, Options options) : options_(std::move(options))
{
    if (!options_.signedInHandler)
        options_.signedInHandler = [](const FakeRequest&, FakeReply& reply) {
            reply.send(200, "<s:Envelope/>", {{"Content-Type", "application/soap+xml;charset=UTF-8"}});
        };
    // The route keeps a pointer to this object, so it must stay alive for as long as the server
    // may still handle requests here.
    server.on("*", options_.path, [this](const FakeRequest& request, FakeReply& reply) { handle(request, reply); });
}

// Defined here because the map's unique_ptr can only delete an Acceptor where its full type is
// known.
FakeWinRMSignIn::~FakeWinRMSignIn() = default;

QStringList FakeWinRMSignIn::signedIn() const
{
    std::lock_guard lock(mutex_);
    return signedIn_;
}

void FakeWinRMSignIn::challenge(FakeReply& reply, const QByteArray& continuation)
{
    HttpHeaders headers;
    // In the middle of a handshake the 401 carries only the next token, not the offers, so the
    // client continues instead of choosing a scheme again.
    if (!continuation.isEmpty()) {
        headers.append("WWW-Authenticate", continuation);
    } else {
        for (const QByteArray& value : options_.offered)
            headers.append("WWW-Authenticate", value);
    }
    reply.send(401, {}, headers);
}

void FakeWinRMSignIn::handle(const FakeRequest& request, FakeReply& reply)
{
    const QByteArray authorization = request.headers.value("Authorization").value_or(QByteArray());
    // Splits at the first blank: "Basic dTpw" gives the scheme "Basic" and the credentials "dTpw".
    // Without a blank the credentials are empty.
    const qsizetype blank = authorization.indexOf(' ');
    const QByteArray scheme = blank < 0 ? authorization : authorization.first(blank);
    const QByteArray credentials = blank < 0 ? QByteArray() : authorization.sliced(blank + 1);
    const auto offers = [this](const QByteArray& name) {
        // Only the first word of an offer counts, so "Basic realm=\"WSMAN\"" offers Basic.
        for (const QByteArray& value : options_.offered)
            if (value.split(' ').first().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };

    if (authorization.isEmpty()) {
        bool alreadyIn = false;
        {
            std::lock_guard lock(mutex_);
            alreadyIn = signedInConnections_[request.connection];
        }
        if (alreadyIn)
            return options_.signedInHandler(request, reply);
        return challenge(reply);
    }

    if (scheme.compare("Basic", Qt::CaseInsensitive) == 0 && offers("Basic")) {
        const std::optional<QByteArray> pair = text::decodeBase64Strict(credentials);
        // An empty account turns Basic off even when it is offered.
        if (!pair || options_.basicAccount.isEmpty() || *pair != options_.basicAccount)
            return challenge(reply);
        {
            std::lock_guard lock(mutex_);
            // The name is the part before the first colon, so the configured account must contain
            // one. Basic does not mark the connection: each request must bring the header again
            // and adds another name.
            signedIn_.append(QString::fromUtf8(pair->first(pair->indexOf(':'))));
        }
        return options_.signedInHandler(request, reply);
    }

    const bool ntlm = scheme.compare("NTLM", Qt::CaseInsensitive) == 0;
    if ((!ntlm && scheme.compare("Negotiate", Qt::CaseInsensitive) != 0) || !offers(scheme))
        return challenge(reply);
    const std::optional<QByteArray> token = text::decodeBase64Strict(credentials);
    if (!token || token->isEmpty())
        return challenge(reply);

    // Held throughout the step, so handshakes run one at a time and the reference into the map
    // stays valid.
    std::unique_lock lock(mutex_);
    std::unique_ptr<Acceptor>& acceptor = handshakes_[request.connection];
    if (!acceptor)
        acceptor = std::make_unique<Acceptor>();
    QByteArray out;
    QString name;
    const Acceptor::Result result = acceptor->step(*token, ntlm, out, name);
    // Destroys the Acceptor, so the reference above must not be used from here on; the result,
    // token and name are separate copies.
    if (result != Acceptor::Result::continued)
        handshakes_.erase(request.connection);
    if (result == Acceptor::Result::failed) {
        lock.unlock();
        return challenge(reply);
    }
    if (result == Acceptor::Result::continued) {
        lock.unlock();
        return challenge(reply, scheme + ' ' + out.toBase64());
    }
    signedIn_.append(name);
    signedInConnections_[request.connection] = true;
    // Unlocked first so that the handler can call signedIn(), which takes the same mutex.
    lock.unlock();
    options_.signedInHandler(request, reply);
}

} // namespace ov::test
