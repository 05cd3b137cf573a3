#pragma once

#include "platform/Clock.h"
#include "service/API.h"
#include "service/Json.h"
#include "support/model/SupportJob.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ov {

// The chat of one support session: the transcript read about once a second
// and the technician's messages posted to the session's chat route. Lives on
// the GUI thread.
class SupportChat final : public QObject {
    Q_OBJECT

public:
    struct Message {
        qint64 id = 0;
        QString sender; // "user" is the person at the device
        QString name;
        QString text;

        static Message decodeJson(const json::Object& o);
        bool operator==(const Message&) const = default;
    };

    static constexpr int maxMessageLength = 2000;

    explicit SupportChat(const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~SupportChat() override;

    const QList<Message>& messages() const { return messages_; }
    bool connected() const { return connected_; }
    bool sending() const { return sending_; }
    const std::optional<QString>& sendError() const { return sendError_; }
    const std::optional<QString>& receiveError() const { return receiveError_; }

    // Binds the chat to <sessionPath>/chat and starts the transcript poll;
    // nothing when already connected.
    void connect(const API& api, const QString& sessionPath);
    // Stops the poll and unbinds; the transcript stays readable.
    void disconnect();
    // Posts `text` trimmed. `finished` runs on the GUI thread with true when the
    // service took it and no disconnect came meanwhile. Returns false, without
    // calling `finished`, when nothing is sent at all.
    bool send(const QString& text, std::function<void(bool)> finished = {});

    // A sendable message: 1 to 2000 UTF-16 units once trimmed, and no control
    // character other than tab, line feed and carriage return.
    static bool accepts(const QString& text);

signals:
    void messagesChanged();
    // connected, sending, sendError or receiveError changed.
    void statusChanged();

private:
    struct Channel {
        API api;
        QString path;
    };

    void startPoll(const API& api, const QString& path);
    void setReceiveError(std::optional<QString> error);

    const Clock& clock_;
    QList<Message> messages_;
    bool connected_ = false;
    bool sending_ = false;
    std::optional<QString> sendError_;
    std::optional<QString> receiveError_;
    std::optional<SupportJob> poll_;
    std::optional<Channel> channel_;
    QUuid generation_ = QUuid::createUuid();
};

} // namespace ov
