#include "collect/windows/WindowsDiagnosticPayload.h"

#include "platform/Text.h"
#include "collect/windows/WindowsDiagnosticLayout.h"
#include "service/OVError.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

#include <zlib.h>

#include <climits>
#include <cstring>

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

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF),
// fed in pieces that may split a sequence.
class Utf8Check {
public:
    bool feed(QByteArrayView bytes)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = p + bytes.size();
        while (p < end && valid_) {
            if (need_ == 0) {
                while (end - p >= 8) {
                    quint64 word;
                    std::memcpy(&word, p, 8);
                    if (word & 0x8080808080808080ULL)
                        break;
                    p += 8;
                }
                if (p == end)
                    break;
                const unsigned char b = *p++;
                if (b < 0x80)
                    continue;
                low_ = 0x80;
                high_ = 0xBF;
                if (b >= 0xC2 && b <= 0xDF) {
                    need_ = 1;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    need_ = 2;
                    if (b == 0xE0)
                        low_ = 0xA0;
                    else if (b == 0xED)
                        high_ = 0x9F;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    need_ = 3;
                    if (b == 0xF0)
                        low_ = 0x90;
                    else if (b == 0xF4)
                        high_ = 0x8F;
                } else {
                    valid_ = false;
                }
            } else {
                const unsigned char b = *p++;
                if (b < low_ || b > high_) {
                    valid_ = false;
                } else {
                    --need_;
                    low_ = 0x80;
                    high_ = 0xBF;
                }
            }
        }
        return valid_;
    }
    bool valid() const { return valid_; }
    bool complete() const { return valid_ && need_ == 0; }

private:
    bool valid_ = true;
    int need_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

// The inflated document as the XML reader sees it. Each chunk is screened
// before the reader gets it: the reader never receives bytes that are not
// UTF-8 or that hold a document type or entity declaration; it sees an early
// end instead, and the screen's verdict decides the message.
class ScreenedDocument : public QIODevice {
public:
    explicit ScreenedDocument(const QByteArray& payload) : inflater_(payload)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    // Inflates and screens whatever the reader left unread.
    void finish()
    {
        while (!inflater_.done())
            screen(inflater_.next());
        if (!inflater_.failure().isEmpty())
            throw OVError::invalid(inflater_.failure());
        if (!utf8_.complete() || declaration_)
            throw OVError::invalid(documentFailure());
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 copied = 0;
        while (copied < maxSize) {
            if (pending_.isEmpty()) {
                if (blocked_ || inflater_.done())
                    break;
                const QByteArrayView chunk = inflater_.next();
                if (!screen(chunk)) {
                    blocked_ = true;
                    break;
                }
                pending_ = chunk;
                continue;
            }
            const qint64 step = std::min<qint64>(maxSize - copied, pending_.size());
            std::memcpy(data + copied, pending_.data(), static_cast<size_t>(step));
            pending_ = pending_.sliced(step);
            copied += step;
        }
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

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
    Utf8Check utf8_;
    bool declaration_ = false;
    bool blocked_ = false;
    QByteArrayView pending_;
    char tail_[kSeam] = {};
    qsizetype tailSize_ = 0;
};

} // namespace

WindowsDiagnosticDocument parse(const QByteArray& payload)
{
    ScreenedDocument input(payload);
    WindowsDiagnosticDocument document;
    bool read = false;
    {
        QXmlStreamReader reader(&input);
        reader.setNamespaceProcessing(true);
        read = document.read(reader);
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
