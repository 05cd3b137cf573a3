/*
 * Runs one blocking HTTPS exchange with curl. HttpsConnection::send() sets the options, then loops
 * between letting curl work, looking for its result and sleeping until there is data, a stop or a
 * deadline. Within that loop curl calls onHeader, onBody and onProgress, which share a Transfer on
 * send()'s stack: they collect the reply there and note why they broke off. Afterwards send()
 * turns those notes and curl's code into an exception, or returns the response. HttpsClient does
 * the same over a connection made for one request.
 */
#include "platform/HttpsClient.h"

#include "platform/HttpsError.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

namespace ov {

namespace {

using Clock = std::chrono::steady_clock;

// Curl's global set-up has to come before the first handle; the flag lets connections be
// constructed on several threads at once.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void appendLine(Slist& list, const QByteArray& line)
{
    // Curl copies the line and returns the head of the list, which for a list already begun is the
    // pointer held here. Ownership is released first because reset() would otherwise free the list
    // it has just taken.
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown == nullptr)
        throw HttpsError(HttpsError::Kind::transport, QStringLiteral("Out of memory."));
    (void)list.release();
    list.reset(grown);
}

// State of one running transfer, shared with the callbacks.
struct Transfer {
    const HttpsRequest& request;
    HttpsResponse response;
    qint64 received = 0;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
    bool tooLarge = false;
    std::exception_ptr sinkError;
    std::stop_token stop;
};

bool parseLength(QByteArrayView text, qint64& out)
{
    text = text.trimmed();
    // Eighteen digits give at most 999999999999999999, which fits in 63 bits, so the sum below
    // cannot overflow. A longer number counts as unreadable, which leaves the limit to onBody.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

// Curl hands over one header line per call. Returning n goes on with the transfer; a different
// number ends it.
size_t onHeader(char* data, size_t size, size_t count, void* context)
{
    auto& t = *static_cast<Transfer*>(context);
    const size_t n = size * count;
    t.lastActivity = Clock::now();
    QByteArrayView line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new status line: an interim reply (1xx) is forgotten.
        t.response.headers = {};
        return n;
    }
    if (line.isEmpty())
        return n;
    // Obsolete folded continuation lines carry no field of their own.
    if (line.front() == ' ' || line.front() == '\t')
        return n;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return n;
    const QByteArray name = line.first(colon).trimmed().toByteArray();
    const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
    t.response.headers.append(name, value);
    qint64 announced = 0;
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 && parseLength(value, announced)
        && announced > t.request.limits.maxBytes) {
        // Refused before a single byte of the body is read.
        t.tooLarge = true;
        return 0;
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* context)
{
    auto& t = *static_cast<Transfer*>(context);
    const size_t n = size * count;
    t.lastActivity = Clock::now();
    // Tested before the bytes are passed on: with maxBytes 100 and 90 received, 10 more are taken,
    // while 11 are refused as a whole.
    if (t.received + qint64(n) > t.request.limits.maxBytes) {
        t.tooLarge = true;
        return 0;
    }
    t.received += qint64(n);
    if (t.request.bodySink) {
        // An exception must not travel through curl's C frames, so it is kept for send() to
        // rethrow.
        try {
            t.request.bodySink(QByteArrayView(data, qsizetype(n)));
        } catch (...) {
            t.sinkError = std::current_exception();
            return 0;
        }
    } else {
        t.response.body.append(data, qsizetype(n));
    }
    return n;
}

// Curl calls this also while nothing moves, so the activity time advances only when a counter has
// changed; otherwise the idle limit could not expire. A non-zero return ends the transfer.
int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& t = *static_cast<Transfer*>(context);
    if (downloaded != t.downloaded || uploaded != t.uploaded) {
        t.downloaded = downloaded;
        t.uploaded = uploaded;
        t.lastActivity = Clock::now();
    }
    return t.stop.stop_requested() ? 1 : 0;
}

HttpsError::Kind kindOf(CURLcode code)
{
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpsError::Kind::certificate;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpsError::Kind::timedOut;
    default:
        return HttpsError::Kind::transport;
    }
}

[[noreturn]] void throwTimedOut()
{
    throw HttpsError(HttpsError::Kind::timedOut, QStringLiteral("The request timed out."));
}

// curl_easy_setopt is variadic and does not convert its argument, so T must be the type the option
// reads: long for switches, curl_off_t for large sizes.
template <class T>
void setOption(CURL* easy, CURLoption option, T value)
{
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
        throw HttpsError(HttpsError::Kind::transport,
                         QStringLiteral("The HTTPS transport does not support option %1.").arg(int(option)));
}

} // namespace

struct HttpsConnection::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    Handles()
    {
        initialiseCurl();
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (multi == nullptr || easy == nullptr) {
            // No destructor runs for an object whose constructor throws, so a handle that did open
            // is freed here.
            cleanup();
            throw HttpsError(HttpsError::Kind::transport, QStringLiteral("The HTTPS transport could not start."));
        }
    }
    ~Handles() { cleanup(); }

    void cleanup()
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        easy = nullptr;
        multi = nullptr;
    }
};

HttpsConnection::HttpsConnection(HttpsConfiguration configuration)
    : configuration_(std::move(configuration)), handles_(std::make_unique<Handles>())
{
}

// Defaulted here, where Handles is complete, because unique_ptr must be able to delete it.
HttpsConnection::~HttpsConnection() = default;
HttpsConnection::HttpsConnection(HttpsConnection&&) noexcept = default;
HttpsConnection& HttpsConnection::operator=(HttpsConnection&&) noexcept = default;

// Curl is given pointers to locals of this call and to the request; they hold because the transfer
// is detached before send() returns. A moved-from connection has no handles and must not send.
HttpsResponse HttpsConnection::send(const HttpsRequest& request, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();

    CURL* easy = handles_->easy;
    CURLM* multi = handles_->multi;
    // Keeps the handle's connection cache, drops every option of the last request.
    curl_easy_reset(easy);

    Transfer t{request, {}, 0, Clock::now(), 0, 0, false, nullptr, stop};
    char errorText[CURL_ERROR_SIZE] = {};

    const QByteArray url = request.url.toEncoded();
    setOption(easy, CURLOPT_URL, url.constData());
    setOption(easy, CURLOPT_PROTOCOLS_STR, "https");
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    setOption(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = configuration_.caFile.toLocal8Bit();
    if (!caFile.isEmpty()) {
        setOption(easy, CURLOPT_CAINFO, caFile.constData());
        // Clears curl's default certificate directory, whose roots would otherwise be accepted
        // beside those of the file.
        setOption(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    setOption(easy, CURLOPT_ERRORBUFFER, errorText);
    setOption(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(easy, CURLOPT_HEADERDATA, &t);
    setOption(easy, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(easy, CURLOPT_WRITEDATA, &t);
    setOption(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    setOption(easy, CURLOPT_XFERINFODATA, &t);
    // Curl calls the progress function only when this option is 0.
    setOption(easy, CURLOPT_NOPROGRESS, 0L);

    const bool hasBody = request.method != "GET" && request.method != "HEAD";
    if (request.method == "GET") {
        setOption(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        setOption(easy, CURLOPT_NOBODY, 1L);
    } else {
        // Methods other than POST travel as a POST with the method word replaced, so a PUT sends
        // its body the same way.
        if (request.method != "POST")
            setOption(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
        setOption(easy, CURLOPT_POST, 1L);
        // With the length given, the body may contain zero bytes. Curl does not copy it but reads
        // the request's own buffer.
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        setOption(easy, CURLOPT_POSTFIELDS, request.body.constData());
    }

    Slist headers;
    for (const auto& [name, value] : request.headers.fields()) {
        // A line break in a field would start a header, or a request, of its own.
        const auto unsafe = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
        if (name.isEmpty() || name.contains(':') || std::any_of(name.begin(), name.end(), unsafe)
            || std::any_of(value.begin(), value.end(), unsafe))
            throw HttpsError(HttpsError::Kind::transport, QStringLiteral("The request has an invalid header field."));
        // To curl, "X-Note:" means leave this header out and "X-Note;" means send it with an empty
        // value. The lines added below use the first form.
        appendLine(headers, value.isEmpty() ? name + ';' : name + ": " + value);
    }
    // Nothing but what the caller gave: no guessed form type, and no
    // "Expect: 100-continue" pause before large bodies.
    if (hasBody && !request.headers.contains("Content-Type"))
        appendLine(headers, "Content-Type:");
    if (!request.headers.contains("Expect"))
        appendLine(headers, "Expect:");
    setOption(easy, CURLOPT_HTTPHEADER, headers.get());

    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        throw HttpsError(HttpsError::Kind::transport, QStringLiteral("The HTTPS transport could not start."));
    // Declared after the header list, errorText and t, and so destroyed before them: curl lets go
    // of the handle while what it points to still exists.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi, easy};
    // curl_multi_wakeup may be called from another thread and ends a curl_multi_poll that is
    // waiting.
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });

    const Clock::time_point start = Clock::now();
    const auto idle = request.limits.idleTimeout;
    const auto total = request.limits.totalTimeout;
    std::optional<CURLcode> result;
    while (!result) {
        int running = 0;
        const CURLMcode status = curl_multi_perform(multi, &running);
        if (status != CURLM_OK)
            throw HttpsError(HttpsError::Kind::transport, QString::fromUtf8(curl_multi_strerror(status)));
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        // A finished transfer wins over a stop or a deadline noticed in the same round.
        if (result)
            break;
        if (stop.stop_requested())
            throw Cancelled();
        const Clock::time_point now = Clock::now();
        // The nearer limit counts. With a total of 60 s and an idle limit of 10 s, last activity
        // at 20 s gives 30 s, and at 55 s gives 60 s, not 65 s.
        const Clock::time_point deadline = std::min(start + total, t.lastActivity + idle);
        if (now >= deadline)
            throwTimedOut();
        // Rounded up, so that a remaining 0.4 ms becomes 1 ms instead of a wait of nothing. The
        // upper bound keeps the value within int; after it the loop just comes round again.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        curl_multi_poll(multi, nullptr, 0, int(std::clamp<qint64>(wait.count(), 1, 1000)), nullptr);
    }

    // A callback that breaks off leaves curl with a mere write error, so the reasons noted in t
    // are looked at before curl's code.
    if (t.tooLarge)
        throw HttpsError(HttpsError::Kind::tooLarge,
                         QStringLiteral("The response is larger than %1 bytes.").arg(request.limits.maxBytes));
    if (t.sinkError)
        std::rethrow_exception(t.sinkError);
    if (*result == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested())
        throw Cancelled();
    if (*result == CURLE_OUT_OF_MEMORY && errorText[0] == '\0') {
        // The transport gives this code, and no text, for a reply line over
        // its header limit; once the request is out that is what it means.
        long sent = 0;
        if (curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0)
            throw HttpsError(HttpsError::Kind::transport,
                             QStringLiteral("The reply has a header line longer than the transport accepts."));
    }
    if (*result != CURLE_OK) {
        const QString message = errorText[0] != '\0' ? QString::fromUtf8(errorText)
                                                      : QString::fromUtf8(curl_easy_strerror(*result));
        throw HttpsError(kindOf(*result), message);
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = int(status);
    // A plain return would copy, since t.response is a member and not itself a local variable.
    return std::move(t.response);
}

HttpsClient::HttpsClient(HttpsConfiguration configuration) : configuration_(std::move(configuration)) {}

HttpsResponse HttpsClient::send(const HttpsRequest& request, std::stop_token stop) const
{
    HttpsConnection connection(configuration_);
    return connection.send(request, std::move(stop));
}

} // namespace ov
