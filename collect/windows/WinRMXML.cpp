/*
 * Turns the raw bytes of one reply into a filled WinRMXML, or throws. parse() checks size,
 * encoding and DTD markers on the whole input first, then hands the decoded text to Parser, which
 * pulls events from a QXmlStreamReader and keeps one Frame per open element. Attributes are read
 * when an element opens, text is gathered while it is open, and most fields are written when it
 * closes, since its text is complete only then. Any refusal inside Parser makes parse() throw, so
 * a half-filled reply does not reach the caller. identifier() is a separate check that callers
 * apply to the IDs afterwards.
 */
#include "collect/windows/WinRMXML.h"

#include "platform/XmlMarkup.h"
#include "service/OVError.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <vector>

namespace ov {

using namespace Qt::StringLiterals;

namespace {

// UTF-8 length of UTF-16 text; a lone surrogate counts as the three bytes of
// its replacement.
qsizetype utf8Length(QStringView text)
{
    // Counts without encoding: "a€" gives 1 + 3 = 4, and a surrogate pair gives 4 for its two
    // units.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> decimal(const QString& text)
{
    // The pattern is needed because toLongLong() also accepts surrounding white space. It says
    // nothing about range, so "9223372036854775808" matches and is then turned into nullopt by the
    // ok flag.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Keeps a missing attribute (nullopt) apart from an empty one (empty string). The name is compared
// with the qualified name, so a prefixed attribute does not match.
std::optional<QString> attribute(const QXmlStreamAttributes& attributes, QLatin1StringView name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    return attributes.value(name).toString();
}

[[noreturn]] void notSoap()
{
    throw OVError::invalid(QStringLiteral("The endpoint did not return a valid WinRM SOAP response."));
}

} // namespace

// Walks the reader's events and fills a WinRMXML; false when a limit stops it.
class WinRMXML::Parser {
public:
    explicit Parser(WinRMXML& reply) : reply_(reply) {}

    bool run(const QString& text)
    {
        QXmlStreamReader xml(text);
        xml.setNamespaceProcessing(true);
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!start(xml))
                    return false;
                break;
            case QXmlStreamReader::Characters:
                // CDATA sections carry no text for this reader.
                if (!xml.isCDATA() && !characters(xml.text()))
                    return false;
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            default:
                break;
            }
        }
        // atEnd() also becomes true on a parse error, so the loop ends there and hasError() tells
        // malformed or truncated input from a complete document.
        return !xml.hasError() && envelope_;
    }

private:
    struct Frame {
        QString name;
        QString namespaceURI;
        QXmlStreamAttributes attributes;
        QString text;
        qsizetype textBytes = 0;
    };

    bool start(const QXmlStreamReader& xml)
    {
        // Copied into strings because the reader's views are valid only until the next readNext(),
        // while the frame lives until the element closes.
        const QString name = xml.name().toString();
        const QString namespaceURI = xml.namespaceUri().toString();
        if (frames_.empty())
            envelope_ = name == u"Envelope" && namespaceURI == soap;
        // Tested before the push, so 35 elements may be open at once and a 36th is refused.
        if (frames_.size() >= size_t(maxOpenElements) || reply_.streams_.size() >= maxStreams)
            return false;
        frames_.push_back({name, namespaceURI, xml.attributes(), {}, 0});
        const Frame& frame = frames_.back();
        if (!namespaceURI.isEmpty() && namespaceURI == soap && name == u"Fault")
            reply_.fault_ = true;
        // Depends on document order: fault_ is set when the enclosing SOAP Fault opens, so a
        // WSManFault element outside a fault leaves no code.
        if (reply_.fault_ && name == u"WSManFault")
            reply_.faultCode_ = attribute(frame.attributes, "Code"_L1);
        if (namespaceURI == shell && name == u"CommandState") {
            reply_.responseCommand_ = attribute(frame.attributes, "CommandId"_L1);
            reply_.done_ = frame.attributes.value("State"_L1) == QString(shell + "/CommandState/Done"_L1);
        }
        return true;
    }

    bool characters(QStringView text)
    {
        if (frames_.empty())
            return true;
        Frame& frame = frames_.back();
        // Text can arrive in several pieces, so the limit applies to the running sum of the frame,
        // not to one piece. The larger limit of 393,216 base64 characters allows for 294,912
        // output bytes.
        const qsizetype limit = frame.name == u"Stream" && frame.namespaceURI == shell ? maxStreamTextBytes : maxTextBytes;
        const qsizetype bytes = utf8Length(text);
        if (frame.textBytes + bytes > limit)
            return false;
        frame.textBytes += bytes;
        frame.text += text;
        return true;
    }

    void end()
    {
        if (frames_.empty())
            return;
        // Moved out before the pop, which destroys the stack's element; the rest of the method
        // works on this copy.
        const Frame frame = std::move(frames_.back());
        frames_.pop_back();
        const QString value = frame.text.trimmed();
        const QString& name = frame.name;
        if (frame.namespaceURI == addressing && name == u"RelatesTo")
            reply_.relatesTo_ = value;
        if (frame.namespaceURI == management && name == u"Selector"
            && frame.attributes.value("Name"_L1).compare(u"shellid", Qt::CaseInsensitive) == 0)
            reply_.shellID_ = value;
        // The first non-empty text to close wins. Text and Message match in any namespace, so a
        // SOAP reason that closes before the provider's detail is the one kept.
        if (reply_.fault_ && (name == u"Text" || name == u"Message") && !value.isEmpty() && reply_.faultMessage_.isEmpty())
            reply_.faultMessage_ = value;
        if (frame.namespaceURI != shell)
            return;
        if (name == u"ShellId") {
            // A Selector overwrites the shell ID while ShellId only fills a gap, so the Selector's
            // value wins whichever comes first.
            if (!reply_.shellID_)
                reply_.shellID_ = value;
        } else if (name == u"CommandId") {
            reply_.commandID_ = value;
        } else if (name == u"ExitCode") {
            reply_.exitCode_ = decimal(value);
        } else if (name == u"Stream") {
            // A stream without a Name is dropped; one with a Name but no text is kept with empty
            // content.
            if (const std::optional<QString> streamName = attribute(frame.attributes, "Name"_L1))
                reply_.streams_.append({*streamName, attribute(frame.attributes, "CommandId"_L1), value});
        }
    }

    WinRMXML& reply_;
    std::vector<Frame> frames_;
    bool envelope_ = false;
};

WinRMXML WinRMXML::parse(QByteArrayView body)
{
    const auto refuse = [] {
        return OVError::invalid(QStringLiteral("Invalid or oversized WinRM SOAP response."));
    };
    if (body.size() > maxReplyBytes)
        throw refuse();
    // Stateless: a sequence cut off at the end is an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw refuse();
    // A plain search of the whole text, so these markers also cause a refusal inside a comment or
    // a CDATA section.
    if (text.contains(u"<!DOCTYPE") || text.contains(u"<!ENTITY"))
        throw refuse();
    if (!xmlmarkup::attributesWithin(body))
        notSoap();
    WinRMXML reply;
    // The text is parsed as the UTF-8 it was checked to be, whatever encoding
    // its XML declaration names.
    if (!Parser(reply).run(text))
        notSoap();
    return reply;
}

QString WinRMXML::identifier(const std::optional<QString>& text, const QString& name)
{
    if (!text || text->isEmpty())
        throw OVError::invalid(QStringLiteral("WinRM did not provide its %1 ID.").arg(name));
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    // Only the exact lower-case prefix is removed, and just for the check: "uuid:" is five
    // characters, and the 36 that follow must have the 8-4-4-4-12 shape.
    const QStringView bare = text->startsWith(u"uuid:") ? QStringView(*text).mid(5) : QStringView(*text);
    if (!uuid.match(bare).hasMatch())
        throw OVError::invalid(QStringLiteral("WinRM returned an invalid %1 ID.").arg(name));
    return *text;
}

} // namespace ov
