#pragma once

// The support-session routes of the fake management service. The test sets
// what each route answers through update(); handlers read it under a lock, so
// tests may change it while the viewer polls.
//
//     FakeManagementService service;
//     FakeSupportService support(service);
//     support.update([](FakeSupportService::Script& s) { s.poll["state"] = "declined"; });
//
// Requests are checked the way the service would: the session request needs
// the operator's token, the ticket exchange no token at all and the right
// ticket, and every later route the viewer token; anything else gets 401.

#include "fakes/FakeManagementService.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace ov::test {

class FakeSupportService {
public:
    static inline const QString sessionId = QStringLiteral("3c9d5e7f-1a2b-4c3d-8e9f-0a1b2c3d4e5f");
    static inline const QString route = QStringLiteral("/v1/support/") + sessionId;
    static inline const QString operatorToken = QStringLiteral("operator-token");
    static inline const QString ticket = QStringLiteral("vt_ticket");
    static inline const QString viewerToken = QStringLiteral("viewer-token");

    struct Frame {
        int status = 200;
        QByteArray body; // the test puts a picture here
        std::optional<QByteArray> revision = QByteArray("3");
        std::optional<QByteArray> time = QByteArray("t1");
    };

    struct Script {
        QJsonObject first; // reply of POST /v1/support
        QJsonObject poll;  // reply of GET <route>
        Frame frame;
        QJsonObject settingsReply; // reply of POST <route>/settings
        int settingsStatus = 200;
        QJsonArray messages; // the chat transcript
        int chatStatus = 200;
        int chatSendStatus = 200;
        int inputStatus = 200;
        int annotationStatus = 200;
        QString notes;
        int notesStatus = 200;
        // Replies to the input route with this status for a "button" message.
        int buttonStatus = 200;
    };

    explicit FakeSupportService(FakeManagementService& service);

    void update(const std::function<void(Script&)>& change);
    Script script() const;

    // A session record as the service reports it: active, control, protocol 2,
    // display revision 3, a host with two monitors.
    static QJsonObject sessionJson();
    // Requests the service received with this method and path.
    static int count(const FakeManagementService& service, const QByteArray& method, const QString& path);

private:
    // Shared with the handlers, which may outlive this object until the server stops.
    struct State {
        std::mutex mutex;
        Script script;
        Script copy()
        {
            std::lock_guard lock(mutex);
            return script;
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace ov::test
