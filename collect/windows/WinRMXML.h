#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace ov {

// The few facts of one WS-Management reply that the remote-shell client needs.
// The reply comes from the network, so the reader refuses oversized and
// non-UTF-8 input and any DTD, bounds depth, stream count and every text, and
// keeps nothing else. Elements are matched by namespace URI, never by prefix:
// servers bind the same prefixes to different namespaces.
class WinRMXML {
public:
    static inline const QString soap = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
    static inline const QString addressing = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
    static inline const QString management = QStringLiteral("http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd");
    static inline const QString shell = QStringLiteral("http://schemas.microsoft.com/wbem/wsman/1/windows/shell");
    static inline const QString create = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/transfer/Create");
    static inline const QString delete_ = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/transfer/Delete");

    static constexpr qsizetype maxReplyBytes = 1048576;
    static constexpr int maxOpenElements = 35;
    static constexpr int maxStreams = 128;
    static constexpr qsizetype maxStreamTextBytes = 393216;
    static constexpr qsizetype maxTextBytes = 4096;

    struct Stream {
        QString name;
        std::optional<QString> command;
        // Trimmed; base64 of the output bytes.
        QString content;

        bool operator==(const Stream&) const = default;
    };

    // The empty reader: nothing set. Also what a successful Delete with an
    // empty body gives.
    WinRMXML() = default;

    // Throws OVError::invalid: "Invalid or oversized WinRM SOAP response." before
    // parsing, "The endpoint did not return a valid WinRM SOAP response." for
    // anything that is not a well-formed SOAP 1.2 envelope within the limits.
    // A fault parses; what it means is the caller's decision.
    static WinRMXML parse(QByteArrayView body);

    // The identifier unchanged ("uuid:" kept when sent), or OVError::invalid:
    // "WinRM did not provide its <name> ID." when absent or empty, "WinRM
    // returned an invalid <name> ID." when it is no UUID.
    static QString identifier(const std::optional<QString>& text, const QString& name);

    const std::optional<QString>& relatesTo() const { return relatesTo_; }
    const std::optional<QString>& shellID() const { return shellID_; }
    const std::optional<QString>& commandID() const { return commandID_; }
    const std::optional<QString>& responseCommand() const { return responseCommand_; }
    bool fault() const { return fault_; }
    const std::optional<QString>& faultCode() const { return faultCode_; }
    const QString& faultMessage() const { return faultMessage_; }
    bool done() const { return done_; }
    const std::optional<qint64>& exitCode() const { return exitCode_; }
    const QList<Stream>& streams() const { return streams_; }

private:
    class Parser;

    std::optional<QString> relatesTo_;
    std::optional<QString> shellID_;
    std::optional<QString> commandID_;
    std::optional<QString> responseCommand_;
    bool fault_ = false;
    std::optional<QString> faultCode_;
    QString faultMessage_;
    bool done_ = false;
    std::optional<qint64> exitCode_;
    QList<Stream> streams_;
};

} // namespace ov
