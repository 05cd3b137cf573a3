/*
 * Runs a small HTTPS/1.1 server on the loopback address for tests. One thread accepts connections
 * and gives each its own worker, which does the TLS handshake and then reads requests one after
 * another. Each request is recorded, matched against the routes and passed to a handler, which
 * answers through a FakeReply. The flags left in that reply decide whether the connection is kept
 * for another request. Routes, recorded requests, open sockets and workers share one mutex, which
 * is not held while a handler runs.
 */
#include "fakes/FakeHttpsServer.h"

#include "service/Json.h"

#include <QJsonObject>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace ov::test {

namespace {

// 1 MiB for a request head and 64 MiB for a body. The head limit is tested before each read, so
// the buffer can pass it by up to one read of 16384 bytes.
constexpr qsizetype maxHeadBytes = 1 << 20;
constexpr qint64 maxBodyBytes = qint64(64) << 20;

SSL* asSsl(void* p)
{
    return static_cast<SSL*>(p);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QStringList segmentsOf(const QString& path)
{
    // Empty parts are kept: "/v1/devices" gives "", "v1" and "devices", and a trailing slash adds
    // one more part, so it does not match the same route.
    return path.split(u'/');
}

bool matches(const QStringList& pattern, const QStringList& path)
{
    if (pattern.size() != path.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u"*" ? path[i].isEmpty() : pattern[i] != path[i])
            return false;
    }
    return true;
}

// Appends what the next TLS read gives to `buffer`; false when the peer hung up.
bool readMore(SSL* ssl, QByteArray& buffer)
{
    // 16384 bytes is the most plaintext one TLS record carries.
    char chunk[16384];
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    buffer.append(chunk, n);
    return true;
}

SSL_CTX* makeContext(const TlsIdentity& identity)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr)
        throw std::runtime_error("fake server: TLS context");
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // The memory BIO reads straight from the PEM bytes without copying them, so the identity must
    // stay alive until the parsing below is done.
    BIO* certBio = BIO_new_mem_buf(identity.certificatePem.constData(), int(identity.certificatePem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(identity.keyPem.constData(), int(identity.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    // The checks run in order and stop at the first failure, so a certificate or key that did not
    // parse is never used. The last one makes sure the two belong together.
    const bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(ctx, cert) == 1
                    && SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
    // The context holds its own references, so both are released here whether or not the setup
    // worked; freeing null does nothing.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("fake server: certificate or key");
    }
    return ctx;
}

} // namespace

// --- FakeReply ---------------------------------------------------------------

bool FakeReply::write(QByteArrayView bytes)
{
    // Once `gone_` is set it stays set, and later writes do nothing and return false. Each call
    // offers at most 1 MiB, which keeps the length within an int, and the loop continues after
    // what was accepted.
    while (!gone_ && !bytes.isEmpty()) {
        const int n = SSL_write(asSsl(ssl_), bytes.data(), int(std::min<qsizetype>(bytes.size(), 1 << 20)));
        if (n <= 0) {
            gone_ = true;
            break;
        }
        bytes = bytes.sliced(n);
    }
    return !gone_;
}

bool FakeReply::sendHead(int status, const HttpHeaders& headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers.fields())
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    return write(head);
}

void FakeReply::send(int status, const QByteArray& body, HttpHeaders headers)
{
    // A length given by the caller is kept, so a handler can announce one that differs from the
    // body.
    if (!headers.contains("Content-Length"))
        headers.append("Content-Length", QByteArray::number(body.size()));
    // Set only when head and body went out in full; otherwise serve closes the connection instead
    // of reading another request from it.
    complete_ = sendHead(status, headers) && write(body);
}

void FakeReply::sendJson(int status, const QJsonValue& value, HttpHeaders headers)
{
    if (!headers.contains("Content-Type"))
        headers.append("Content-Type", "application/json");
    send(status, json::write(value), std::move(headers));
}

void FakeReply::sendChunked(int status, const QByteArray& body, qsizetype chunkSize, HttpHeaders headers)
{
    headers.set("Transfer-Encoding", "chunked");
    if (!sendHead(status, headers))
        return;
    // A body of 10 with a chunk size of 4 goes out as 4, 4 and 2. The chunk size must be above
    // zero, since it is the step of the loop.
    for (qsizetype at = 0; at < body.size(); at += chunkSize)
        if (!writeChunk(QByteArrayView(body).sliced(at, std::min(chunkSize, body.size() - at))))
            return;
    endChunks();
}

bool FakeReply::writeChunk(QByteArrayView bytes)
{
    // A chunk of size zero marks the end of the body, so an empty piece must not be written as
    // one.
    if (bytes.isEmpty())
        return !gone_;
    // The size line is hexadecimal: 26 bytes are announced as "1a".
    return write(QByteArray::number(bytes.size(), 16) + "\r\n") && write(bytes) && write("\r\n");
}

bool FakeReply::endChunks()
{
    complete_ = write("0\r\n\r\n");
    return complete_;
}

bool FakeReply::waitReadable(int timeoutMs)
{
    pollfd p{socket_, POLLIN, 0};
    // A timeout of -1 waits without limit. A hang-up also counts as readable, because poll reports
    // it whether or not it was asked for.
    const int r = ::poll(&p, 1, timeoutMs);
    return r > 0;
}

bool FakeReply::pause(std::chrono::milliseconds duration)
{
    if (gone_)
        return false;
    // The client sends nothing while it waits for a reply, so anything that
    // wakes the poll is its hang-up or the server's own shutdown.
    if (waitReadable(int(duration.count()))) {
        gone_ = true;
        return false;
    }
    return true;
}

void FakeReply::stall()
{
    // Whatever the client still sends is read and dropped. The loop ends when a read fails, which
    // happens when the client hangs up or the server's destructor shuts the socket down.
    while (!gone_) {
        if (waitReadable(-1)) {
            char scratch[4096];
            if (SSL_read(asSsl(ssl_), scratch, sizeof scratch) <= 0)
                gone_ = true;
        }
    }
    keepAlive_ = false;
}

void FakeReply::stallAfterHead(int status, std::optional<qint64> announcedLength)
{
    // The head promises a body that never follows, either of a stated length or in chunks, so the
    // client is left waiting in the middle of a reply.
    if (announcedLength)
        sendHead(status, {{"Content-Length", QByteArray::number(*announcedLength)}});
    else
        sendHead(status, {{"Transfer-Encoding", "chunked"}});
    stall();
}

void FakeReply::drip(int status, QByteArrayView piece, std::chrono::milliseconds interval,
                     const std::function<void()>& started)
{
    if (!sendHead(status, {{"Transfer-Encoding", "chunked"}}) || !writeChunk(piece))
        return;
    // Called once, after the first piece has been written, so a test can act knowing that the
    // reply is under way.
    if (started)
        started();
    // Repeats the piece until the client hangs up or the server stops. The closing chunk is never
    // written, so the client does not see the body end.
    while (pause(interval) && writeChunk(piece)) {
    }
}

// --- FakeHttpsServer ---------------------------------------------------------

FakeHttpsServer::FakeHttpsServer() : FakeHttpsServer(Options{}) {}

FakeHttpsServer::FakeHttpsServer(Options options) : options_(std::move(options))
{
    // A client that hangs up mid-reply must fail a write, not end the tests.
    static std::once_flag ignorePipe;
    // The signal setting belongs to the whole process, so one call serves however many servers the
    // tests create.
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });

    // Comes before the socket is opened, so if it throws there is nothing to release.
    context_ = makeContext(options_.identity ? *options_.identity : TestPki::shared().loopbackServer());

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options_.port);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 64) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the socket and the context are
        // released by hand.
        if (listener_ >= 0)
            ::close(listener_);
        SSL_CTX_free(static_cast<SSL_CTX*>(context_));
        throw std::runtime_error("fake server: listen");
    }
    // With port 0 the system picks a free port, and getsockname has read the real one back into
    // `address`.
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listener and the context at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeHttpsServer::~FakeHttpsServer()
{
    {
        // The accept loop takes this same lock after each accept. A new connection is therefore
        // either already listed and shut down here, or finds `stopping_` set and is closed there.
        // Shutting the sockets down wakes workers blocked in a read or a poll.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int socket : openSockets_)
            ::shutdown(socket, SHUT_RDWR);
    }
    ::shutdown(listener_, SHUT_RDWR);
    // After this no further worker can be added, so the list taken below is final.
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
        // The threads are moved out and joined without the lock, because each worker takes it at
        // its end to remove its socket; joining under it would deadlock.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (std::thread& worker : workers)
        worker.join();
    // Freed only after the workers are done, since they create their TLS sessions from it.
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

QUrl FakeHttpsServer::url(const QString& path) const
{
    // The path follows the port directly, so it has to bring its own leading slash.
    return QUrl(QStringLiteral("https://%1:%2%3").arg(options_.host).arg(port_).arg(path));
}

void FakeHttpsServer::on(const QByteArray& method, const QString& pattern, Handler handler)
{
    std::lock_guard lock(mutex_);
    routes_.push_back({method, segmentsOf(pattern), std::move(handler)});
}

QList<FakeRequest> FakeHttpsServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

FakeHttpsServer::Handler FakeHttpsServer::handlerFor(const FakeRequest& request) const
{
    const QStringList path = segmentsOf(request.path);
    std::lock_guard lock(mutex_);
    // Searched from the newest route back, so a later registration overrides an earlier one that
    // matches the same request. The handler is returned as a copy and runs without the lock, which
    // lets it call on() or requests() itself.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
        if ((it->method == "*" || it->method == request.method) && matches(it->segments, path))
            return it->handler;
    return [](const FakeRequest&, FakeReply& reply) {
        reply.sendJson(404, QJsonObject{{QStringLiteral("error"), QStringLiteral("No such route.")}});
    };
}

void FakeHttpsServer::acceptLoop()
{
    for (;;) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (socket >= 0)
                ::close(socket);
            return;
        }
        if (socket < 0) {
            // An interrupted call or a client that gave up before being accepted does not end the
            // loop; other errors do.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        const int number = ++connections_;
        // The socket is listed before its worker starts, so the destructor can reach it and the
        // worker's own removal finds it.
        openSockets_.push_back(socket);
        workers_.emplace_back([this, socket, number] { serve(socket, number); });
    }
}

void FakeHttpsServer::serve(int socket, int number)
{
    // A reply goes out as head and body: without this, the body waits for the
    // client's delayed acknowledgement of the head, 40 ms a reply.
    const int noDelay = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, socket);
    // Lives as long as the connection: bytes read past the end of one request are the start of the
    // next.
    QByteArray buffer;
    bool open = ssl != nullptr && SSL_accept(ssl) == 1;
    while (open) {
        qsizetype headEnd;
        while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0 && buffer.size() < maxHeadBytes)
            if (!readMore(ssl, buffer))
                break;
        // The client hung up, or the head reached its limit without a blank line; the connection
        // closes without a reply.
        if (headEnd < 0)
            break;

        FakeRequest request;
        request.connection = number;
        const QList<QByteArray> lines = buffer.first(headEnd).split('\n');
        buffer.remove(0, headEnd + 4);
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3)
            break;
        request.method = requestLine[0];
        request.target = requestLine[1];
        // For "/a?x=1" the path is "/a" and the query "x=1". Percent escapes are left as they were
        // sent.
        const qsizetype question = request.target.indexOf('?');
        request.path = QString::fromUtf8(question < 0 ? request.target : request.target.first(question));
        if (question >= 0)
            request.query = request.target.sliced(question + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            // Lines with no colon or with nothing before it are skipped rather than refused.
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            // Leading blanks are not part of the value; trailing ones are kept,
            // so a client's exact value can be checked.
            QByteArray value = line.sliced(colon + 1);
            while (value.startsWith(' ') || value.startsWith('\t'))
                value.remove(0, 1);
            request.headers.append(line.first(colon), value);
        }

        // Created before the body is read, because a client that sent "Expect: 100-continue" may
        // hold its body back until it gets the interim answer.
        FakeReply reply(ssl, socket);
        if (request.headers.value("Expect").value_or(QByteArray()).compare("100-continue", Qt::CaseInsensitive) == 0)
            reply.write("HTTP/1.1 100 Continue\r\n\r\n");
        bool lengthOk = true;
        // No length header means no body. A length that is not a number, is negative or is over
        // the limit ends the connection unanswered, as does a request with a transfer encoding.
        const qint64 length = request.headers.value("Content-Length").value_or("0").trimmed().toLongLong(&lengthOk);
        if (!lengthOk || length < 0 || length > maxBodyBytes || request.headers.contains("Transfer-Encoding"))
            break;
        while (buffer.size() < length)
            if (!readMore(ssl, buffer))
                break;
        if (buffer.size() < length)
            break;
        request.body = buffer.first(length);
        buffer.remove(0, length);

        {
            // Recorded before the handler runs, so a test can see a request while its reply is
            // still stalled.
            std::lock_guard lock(mutex_);
            requests_.append(request);
        }
        try {
            handlerFor(request)(request, reply);
        } catch (const std::exception& e) {
            qWarning("fake server: handler failed: %s", e.what());
            break;
        }
        const bool clientCloses =
            request.headers.value("Connection").value_or(QByteArray()).compare("close", Qt::CaseInsensitive) == 0;
        // Another request is read only after a complete reply. One that stalled, broke off or
        // never wrote its last chunk closes the connection, as does a client that asked for that.
        open = reply.complete_ && reply.keepAlive_ && !reply.gone_ && !clientCloses;
    }
    if (ssl != nullptr)
        SSL_free(ssl);
    // Closing and removing happen under one lock. Otherwise the destructor could shut down a
    // descriptor number that had already been reused for something else.
    std::lock_guard lock(mutex_);
    ::close(socket);
    std::erase(openSockets_, socket);
}

} // namespace ov::test
