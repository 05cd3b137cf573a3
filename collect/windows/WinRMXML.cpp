#include "collect/windows/WinRMXML.h"

#include "platform/Utf8.h"
#include "platform/XmlMarkup.h"
#include "platform/XmlParser.h"
#include "service/OVError.h"

#include <QRegularExpression>

#include <array>
#include <string_view>

namespace ov {

using namespace Qt::StringLiterals;

namespace {

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> decimal(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> attribute(const xml::Attributes& attributes, std::string_view name)
{
    const char* value = attributes.value(name);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

[[noreturn]] void notSoap()
{
    throw OVError::invalid(QStringLiteral("The endpoint did not return a valid WinRM SOAP response."));
}

} // namespace

// Takes the parser's events and fills a WinRMXML; false when a limit stops it.
class WinRMXML::Parser final : public xml::Handler {
public:
    explicit Parser(WinRMXML& reply) : reply_(reply) {}

    bool run(QByteArrayView body)
    {
        // Namespaces resolved, and the bytes read as the UTF-8 they were
        // checked to be, whatever encoding their XML declaration names.
        xml::Parser parser(*this, {.namespaces = true, .utf8 = true, .maxAttributes = xmlmarkup::maxAttributes});
        return parser.parse(body) == xml::Parser::Status::done && envelope_;
    }

private:
    // The elements this reader takes something from.
    enum class Kind { other, relatesTo, selector, shellId, commandId, exitCode, stream, text };

    struct Frame {
        Kind kind = Kind::other;
        bool shellNamespace = false;
        std::optional<QString> name;      // the Name attribute of a selector or stream
        std::optional<QString> commandId; // the CommandId attribute of a stream
        QByteArray text;                  // kept only for the kinds above
        qsizetype textBytes = 0;
    };

    static constexpr std::string_view soapURI = "http://www.w3.org/2003/05/soap-envelope";
    static constexpr std::string_view addressingURI = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
    static constexpr std::string_view managementURI = "http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd";
    static constexpr std::string_view shellURI = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell";
    static constexpr std::string_view doneState = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell/CommandState/Done";

    bool startElement(const xml::Name& name, const xml::Attributes& attributes) override
    {
        if (depth_ == 0)
            envelope_ = name.is(soapURI, "Envelope");
        if (depth_ >= maxOpenElements || reply_.streams_.size() >= maxStreams)
            return false;
        Frame& frame = frames_[size_t(depth_++)];
        frame.kind = Kind::other;
        frame.shellNamespace = name.uri == shellURI;
        frame.name.reset();
        frame.commandId.reset();
        frame.text.resize(0);
        frame.textBytes = 0;

        if (name.is(soapURI, "Fault"))
            reply_.fault_ = true;
        if (reply_.fault_ && name.local == "WSManFault")
            reply_.faultCode_ = attribute(attributes, "Code");
        if (name.is(shellURI, "CommandState")) {
            reply_.responseCommand_ = attribute(attributes, "CommandId");
            const char* state = attributes.value("State");
            reply_.done_ = state && state == doneState;
        }

        if (name.is(addressingURI, "RelatesTo")) {
            frame.kind = Kind::relatesTo;
        } else if (name.is(managementURI, "Selector")) {
            frame.kind = Kind::selector;
            frame.name = attribute(attributes, "Name");
        } else if (frame.shellNamespace && name.local == "ShellId") {
            frame.kind = Kind::shellId;
        } else if (frame.shellNamespace && name.local == "CommandId") {
            frame.kind = Kind::commandId;
        } else if (frame.shellNamespace && name.local == "ExitCode") {
            frame.kind = Kind::exitCode;
        } else if (frame.shellNamespace && name.local == "Stream") {
            frame.kind = Kind::stream;
            frame.name = attribute(attributes, "Name");
            frame.commandId = attribute(attributes, "CommandId");
        }
        if (frame.kind == Kind::other && (name.local == "Text" || name.local == "Message"))
            frame.kind = Kind::text;
        return true;
    }

    bool characters(std::string_view text, bool cdata) override
    {
        // CDATA sections carry no text for this reader.
        if (cdata || depth_ == 0)
            return true;
        Frame& frame = frames_[size_t(depth_ - 1)];
        const qsizetype limit = frame.kind == Kind::stream ? maxStreamTextBytes : maxTextBytes;
        if (frame.textBytes + qsizetype(text.size()) > limit)
            return false;
        frame.textBytes += qsizetype(text.size());
        if (frame.kind != Kind::other)
            frame.text.append(text.data(), qsizetype(text.size()));
        return true;
    }

    bool endElement() override
    {
        if (depth_ == 0)
            return true;
        Frame& frame = frames_[size_t(--depth_)];
        if (frame.kind == Kind::other)
            return true;
        const QString value = QString::fromUtf8(frame.text).trimmed();
        switch (frame.kind) {
        case Kind::relatesTo:
            reply_.relatesTo_ = value;
            break;
        case Kind::selector:
            if (frame.name && frame.name->compare(u"shellid", Qt::CaseInsensitive) == 0)
                reply_.shellID_ = value;
            break;
        case Kind::shellId:
            if (!reply_.shellID_)
                reply_.shellID_ = value;
            break;
        case Kind::commandId:
            reply_.commandID_ = value;
            break;
        case Kind::exitCode:
            reply_.exitCode_ = decimal(value);
            break;
        case Kind::stream:
            if (frame.name)
                reply_.streams_.append({*frame.name, frame.commandId, value});
            break;
        case Kind::text:
            if (reply_.fault_ && !value.isEmpty() && reply_.faultMessage_.isEmpty())
                reply_.faultMessage_ = value;
            break;
        case Kind::other:
            break;
        }
        return true;
    }

    WinRMXML& reply_;
    std::array<Frame, maxOpenElements> frames_;
    int depth_ = 0;
    bool envelope_ = false;
};

WinRMXML WinRMXML::parse(QByteArrayView body)
{
    const auto refuse = [] {
        return OVError::invalid(QStringLiteral("Invalid or oversized WinRM SOAP response."));
    };
    if (body.size() > maxReplyBytes)
        throw refuse();
    // A sequence cut off at the end is an error too.
    if (!text::isStrictUtf8(body))
        throw refuse();
    if (body.contains("<!DOCTYPE") || body.contains("<!ENTITY"))
        throw refuse();
    WinRMXML reply;
    if (!Parser(reply).run(body))
        notSoap();
    return reply;
}

QString WinRMXML::identifier(const std::optional<QString>& text, const QString& name)
{
    if (!text || text->isEmpty())
        throw OVError::invalid(QStringLiteral("WinRM did not provide its %1 ID.").arg(name));
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    const QStringView bare = text->startsWith(u"uuid:") ? QStringView(*text).mid(5) : QStringView(*text);
    if (!uuid.match(bare).hasMatch())
        throw OVError::invalid(QStringLiteral("WinRM returned an invalid %1 ID.").arg(name));
    return *text;
}

} // namespace ov
