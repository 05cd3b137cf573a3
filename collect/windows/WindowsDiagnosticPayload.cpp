#include "collect/windows/WindowsDiagnosticPayload.h"

#include "platform/Text.h"
#include "platform/Utf8.h"
#include "collect/windows/WindowsDiagnosticLayout.h"
#include "service/OVError.h"

#include <QByteArrayView>
#include <QSet>
#include <QStringList>
#include "platform/XmlParser.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <optional>

namespace ov::WindowsDiagnosticPayload {

namespace {

QString startFailure()
{
    return QStringLiteral("Could not start Windows diagnostic decompression.");
}
QString sizeFailure()
{
    return QStringLiteral("The expanded Windows diagnostic exceeded 32 MB.");
}
QString streamFailure()
{
    return QStringLiteral("The Windows diagnostic gzip stream was incomplete or invalid.");
}
QString documentFailure()
{
    return QStringLiteral("Invalid Windows diagnostic document.");
}
QString structureFailure()
{
    return QStringLiteral("The Windows diagnostic result is not valid or exceeded the CLIXML structure limit.");
}

// One gzip member, inflated chunk by chunk. The size cap is checked on every
// chunk as it comes out, so a bomb stops at the cap.
class Inflater {
public:
    explicit Inflater(const QByteArray& input)
    {
        std::memset(&stream_, 0, sizeof stream_);
        // Window bits 31: a gzip wrapper only, with the largest window. zlib
        // compares only the major number of the version text.
        if (inflateInit2_(&stream_, 31, "1.2.12", static_cast<int>(sizeof(z_stream))) != Z_OK)
            throw OVError::invalid(startFailure());
        started_ = true;
        if (static_cast<quint64>(input.size()) > UINT_MAX) {
            failure_ = streamFailure();
            return;
        }
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream_.avail_in = static_cast<uInt>(input.size());
    }
    ~Inflater()
    {
        if (started_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The next chunk of output, or an empty view once the stream ended or failed.
    QByteArrayView next()
    {
        while (!done()) {
            stream_.next_out = reinterpret_cast<Bytef*>(chunk_);
            stream_.avail_out = sizeof chunk_;
            const uInt inputBefore = stream_.avail_in;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            const qsizetype produced = static_cast<qsizetype>(sizeof chunk_ - stream_.avail_out);
            if (produced > kExpandedLimit - total_) {
                failure_ = sizeFailure();
                return {};
            }
            total_ += produced;
            if (result == Z_STREAM_END) {
                // A second member or stray bytes after the first are refused.
                if (stream_.avail_in != 0) {
                    failure_ = streamFailure();
                    return {};
                }
                ended_ = true;
            } else if (result != Z_OK || (produced == 0 && stream_.avail_in == inputBefore)) {
                failure_ = streamFailure();
                return {};
            }
            if (produced > 0)
                return QByteArrayView(chunk_, produced);
        }
        return {};
    }

    bool done() const { return ended_ || !failure_.isEmpty(); }
    const QString& failure() const { return failure_; }

private:
    z_stream stream_;
    bool started_ = false;
    bool ended_ = false;
    qsizetype total_ = 0;
    QString failure_;
    char chunk_[kChunkSize];
};

// The inflated document as the XML parser sees it. Each chunk is screened
// before the parser gets it: the parser never receives bytes that are not
// UTF-8 or that hold a document type or entity declaration; it sees an early
// end instead, and the screen's verdict decides the message.
class ScreenedDocument {
public:
    explicit ScreenedDocument(const QByteArray& payload) : inflater_(payload) {}

    // The next screened chunk; empty at the end of the stream or once the
    // document is known to be refused.
    QByteArrayView next()
    {
        if (blocked_ || inflater_.done())
            return {};
        const QByteArrayView chunk = inflater_.next();
        if (!screen(chunk)) {
            blocked_ = true;
            return {};
        }
        return chunk;
    }

    // The stream ended whole and every byte passed the screen.
    bool complete() const { return !blocked_ && inflater_.done() && inflater_.failure().isEmpty() && utf8_.complete(); }

    // Inflates and screens whatever the parser left unread.
    void finish()
    {
        while (!inflater_.done())
            screen(inflater_.next());
        if (!inflater_.failure().isEmpty())
            throw OVError::invalid(inflater_.failure());
        if (!utf8_.complete() || declaration_)
            throw OVError::invalid(documentFailure());
    }

private:
    // False once the document is known to be refused.
    bool screen(QByteArrayView chunk)
    {
        if (chunk.isEmpty())
            return utf8_.complete() && !declaration_ && inflater_.failure().isEmpty();
        utf8_.feed(chunk);
        if (!declaration_) {
            // A declaration may straddle two chunks: look at the seam too.
            char seam[2 * kSeam];
            const qsizetype head = std::min<qsizetype>(chunk.size(), kSeam);
            std::memcpy(seam, tail_, static_cast<size_t>(tailSize_));
            std::memcpy(seam + tailSize_, chunk.data(), static_cast<size_t>(head));
            const QByteArrayView joined(seam, tailSize_ + head);
            declaration_ = hasDeclaration(joined) || hasDeclaration(chunk);
            const qsizetype keep = std::min<qsizetype>(kSeam, chunk.size());
            if (keep == kSeam) {
                std::memcpy(tail_, chunk.data() + chunk.size() - keep, static_cast<size_t>(keep));
                tailSize_ = keep;
            } else {
                const QByteArrayView last = joined.last(std::min<qsizetype>(kSeam, joined.size()));
                std::memmove(tail_, last.data(), static_cast<size_t>(last.size()));
                tailSize_ = last.size();
            }
        }
        return utf8_.valid() && !declaration_;
    }

    static bool hasDeclaration(QByteArrayView bytes)
    {
        return bytes.contains("<!DOCTYPE") || bytes.contains("<!ENTITY");
    }

    static constexpr qsizetype kSeam = 8; // one less than the longest marker
    Inflater inflater_;
    text::Utf8Check utf8_;
    bool declaration_ = false;
    bool blocked_ = false;
    char tail_[kSeam] = {};
    qsizetype tailSize_ = 0;
};

// The RefId values that the references (`<Ref .../>`) of the inflated
// document name, from a quick look at its bytes; nullopt when a reference is
// written in a way this look does not follow (an escaped value, a tag cut by
// the look's window), and then the reader keeps every item. A "<Ref" inside
// a comment or text only adds an id, which keeps one object more.
std::optional<QSet<QByteArray>> referencedIds(const QByteArray& payload)
{
    QSet<QByteArray> ids;
    Inflater inflater(payload);
    // Room for the end of one chunk and the next, so that a tag across the
    // seam is seen whole.
    constexpr qsizetype kCarry = 1024;
    QByteArray window;
    window.reserve(kChunkSize + kCarry);
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!inflater.done()) {
        const QByteArrayView chunk = inflater.next();
        if (chunk.isEmpty())
            break;
        window.append(chunk.data(), chunk.size());
        const bool last = inflater.done();
        qsizetype from = 0;
        while (true) {
            const qsizetype at = window.indexOf("<Ref", from);
            if (at < 0)
                break;
            qsizetype i = at + 4;
            if (i >= window.size())
                break;
            if (!space(window[i]) && window[i] != '/' && window[i] != '>') {
                from = i;
                continue;
            }
            const qsizetype close = window.indexOf('>', i);
            if (close < 0) {
                // Seen whole with the next chunk, unless it is longer than
                // the carry.
                if (last || at < window.size() - kCarry)
                    return std::nullopt;
                break;
            }
            // name = "value" pairs up to the end of the tag.
            while (i < close) {
                while (i < close && (space(window[i]) || window[i] == '/'))
                    ++i;
                if (i >= close)
                    break;
                const qsizetype nameStart = i;
                while (i < close && !space(window[i]) && window[i] != '=')
                    ++i;
                const QByteArrayView attribute(window.constData() + nameStart, i - nameStart);
                while (i < close && space(window[i]))
                    ++i;
                if (i >= close || window[i] != '=')
                    return std::nullopt;
                ++i;
                while (i < close && space(window[i]))
                    ++i;
                if (i >= close || (window[i] != '"' && window[i] != '\''))
                    return std::nullopt;
                const char quote = window[i++];
                const qsizetype end = window.indexOf(quote, i);
                if (end < 0 || end > close) {
                    // A '>' inside the value: the tag goes on past it.
                    return std::nullopt;
                }
                const QByteArrayView value(window.constData() + i, end - i);
                if (attribute == "RefId") {
                    if (value.contains('&'))
                        return std::nullopt;
                    ids.insert(value.toByteArray());
                }
                i = end + 1;
            }
            from = close + 1;
        }
        // Tags in the carried bytes are looked at again; the set keeps each id once.
        window.remove(0, std::max<qsizetype>(0, window.size() - kCarry));
    }
    return ids;
}

} // namespace

WindowsDiagnosticDocument parse(const QByteArray& payload)
{
    // Late list items are kept only when a reference may name them, so the
    // references are looked up first.
    const std::optional<QSet<QByteArray>> referenced = referencedIds(payload);
    ScreenedDocument input(payload);
    WindowsDiagnosticDocument document;
    bool read = false;
    {
        WindowsDiagnosticDocument::Reader reader(document, referenced ? &*referenced : nullptr);
        // Read as the UTF-8 the screen checked; no element ever carries
        // many attributes, so none are refused for their number.
        xml::Parser parser(reader, {.namespaces = true, .utf8 = true, .maxAttributes = INT_MAX});
        while (parser.status() == xml::Parser::Status::reading) {
            const QByteArrayView chunk = input.next();
            if (chunk.isEmpty()) {
                if (input.complete())
                    parser.feed({}, true);
                break;
            }
            parser.feed(chunk, false);
        }
        read = reader.finish(parser.status() == xml::Parser::Status::done);
    }
    input.finish();
    const auto* root = document.document();
    if (!read || !root || root->type() != u"Objs" || root->children().isEmpty())
        throw OVError::invalid(structureFailure());
    return document;
}

QList<DiagnosticBlock> blocks(const QByteArray& payload, DiagnosticPage page)
{
    const WindowsDiagnosticDocument document = parse(payload);
    return WindowsDiagnosticLayout::blocks(page, document);
}

QString text(const QByteArray& payload)
{
    const WindowsDiagnosticDocument document = parse(payload);
    QStringList lines;
    for (const auto& member : document.root()->values())
        lines.append(member.label + QStringLiteral(": ") + document.display(member.node, 0));
    QString result = lines.join(u'\n');
    if (result.size() > kTextLimit) {
        const QString kept = text::graphemePrefix(result, kTextLimit);
        if (kept.size() < result.size())
            result = kept + QStringLiteral("\nOutput truncated.");
    }
    if (result.isEmpty())
        return QStringLiteral("No diagnostic entries returned.");
    return result;
}

} // namespace ov::WindowsDiagnosticPayload
