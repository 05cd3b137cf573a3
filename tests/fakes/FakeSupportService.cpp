/*
 * Plays the support-session routes from a script that the test can change while the server runs.
 * Three credentials link the steps: the operator token opens a session, whose JSON carries a
 * ticket; the ticket is exchanged for the viewer token; and the viewer token opens the routes
 * wrapped in viewerOnly. Those handlers are given the script anew at each request, so an update
 * shows from the next request on. Posted chat, drawings, settings and notes are not stored; a test
 * finds them among the requests recorded by the management service.
 */
#include "fakes/FakeSupportService.h"

#include "service/Json.h"


namespace ov::test {

namespace {

// A missing header gives an empty optional, which equals no string, so it is refused like a wrong
// token.
bool bearer(const FakeRequest& request, const QString& token)
{
    return request.headers.value("Authorization") == "Bearer " + token.toUtf8();
}

// The reply, or the refusal when the script says so.
void answer(FakeReply& reply, int status, const QString& refusal, const QJsonObject& body = {})
{
    // 200 is the one success here; another status, even 204, sends the refusal text as a JSON
    // error.
    if (status != 200)
        return FakeManagementService::sendError(reply, status, refusal);
    reply.sendJson(200, body);
}

} // namespace

FakeSupportService::FakeSupportService(FakeManagementService& service)
{
    // The opening reply and the polls start out equal but are separate fields, so a test can let
    // the session change between them.
    state_->script.first = sessionJson();
    state_->script.poll = sessionJson();
    state_->script.settingsReply = sessionJson().value(QStringLiteral("settings")).toObject();

    const auto state = state_;
    // Puts the token check before the handler: a wrong token gets 401 whatever statuses the script
    // holds. The returned lambda keeps its own copies of the state pointer and the handler,
    // because it outlives this constructor's locals.
    const auto viewerOnly = [state](auto&& handler) {
        return [state, handler](const FakeRequest& request, FakeReply& reply) {
            if (!bearer(request, viewerToken))
                return FakeManagementService::sendError(reply, 401, QStringLiteral("Viewer token required."));
            handler(state->copy(), request, reply);
        };
    };

    service.on("POST", QStringLiteral("/v1/support"), [state](const FakeRequest& request, FakeReply& reply) {
        if (!bearer(request, operatorToken))
            return FakeManagementService::sendError(reply, 401, QStringLiteral("Sign in again."));
        reply.sendJson(200, state->copy().first);
    });
    service.on("POST", QStringLiteral("/v1/support/*/viewer"), [](const FakeRequest& request, FakeReply& reply) {
        const QJsonObject body = json::parse(request.body).toObject();
        // An Authorization header is refused even with the right ticket: at this step the ticket
        // alone must identify the viewer.
        if (request.headers.contains("Authorization") || body.value(QStringLiteral("ticket")) != ticket)
            return FakeManagementService::sendError(reply, 401, QStringLiteral("Bad ticket."));
        reply.sendJson(200, QJsonObject{{QStringLiteral("token"), viewerToken}});
    });
    // A "*" stands for one segment, so this pattern matches /v1/support/x but not
    // /v1/support/x/frame, and it cannot shadow the longer routes.
    service.on("GET", QStringLiteral("/v1/support/*"), viewerOnly([](const Script& s, const FakeRequest&, FakeReply& reply) {
        reply.sendJson(200, s.poll);
    }));
    service.on("GET", QStringLiteral("/v1/support/*/frame"),
                viewerOnly([](const Script& s, const FakeRequest&, FakeReply& reply) {
                    HttpHeaders headers{{"Content-Type", "image/png"}};
                    if (s.frame.revision)
                        headers.append("X-Display-Revision", *s.frame.revision);
                    if (s.frame.time)
                        headers.append("X-Frame-Time", *s.frame.time);
                    // A 204 reply has no content by definition, so a scripted body is dropped for
                    // it.
                    reply.send(s.frame.status, s.frame.status == 204 ? QByteArray() : s.frame.body, headers);
                }));
    service.on("POST", QStringLiteral("/v1/support/*/end"), [](const FakeRequest&, FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{QStringLiteral("ok"), true}});
    });
    service.on("POST", QStringLiteral("/v1/support/*/input"),
                viewerOnly([](const Script& s, const FakeRequest& request, FakeReply& reply) {
                    const QJsonObject body = json::parse(request.body).toObject();
                    // Clicks have their own status: with buttonStatus 403 and inputStatus 200, a
                    // body of kind "button" is refused while other kinds pass.
                    const int status = body.value(QStringLiteral("kind")).toString() == u"button" ? s.buttonStatus : s.inputStatus;
                    if (status != 200)
                        return FakeManagementService::sendError(reply, status, QStringLiteral("Input refused."));
                    reply.sendJson(200, QJsonObject{});
                }));
    service.on("POST", QStringLiteral("/v1/support/*/settings"),
                viewerOnly([](const Script& s, const FakeRequest&, FakeReply& reply) {
                    answer(reply, s.settingsStatus, QStringLiteral("Settings refused."), s.settingsReply);
                }));
    service.on("GET", QStringLiteral("/v1/support/*/chat"),
                viewerOnly([](const Script& s, const FakeRequest&, FakeReply& reply) {
                    answer(reply, s.chatStatus, QStringLiteral("Chat unavailable."), QJsonObject{{QStringLiteral("messages"), s.messages}});
                }));
    service.on("POST", QStringLiteral("/v1/support/*/chat"),
                viewerOnly([](const Script& s, const FakeRequest&, FakeReply& reply) {
                    answer(reply, s.chatSendStatus, QStringLiteral("Chat refused."), QJsonObject{});
                }));
    service.on("POST", QStringLiteral("/v1/support/*/annotations"),
                viewerOnly([](const Script& s, const FakeRequest&, FakeReply& reply) {
                    answer(reply, s.annotationStatus, QStringLiteral("Drawing refused."), QJsonObject{});
                }));
    service.on("GET", QStringLiteral("/v1/support/*/notes"),
                viewerOnly([](const Script& s, const FakeRequest&, FakeReply& reply) {
                    answer(reply, s.notesStatus, QStringLiteral("Notes unavailable."), QJsonObject{{QStringLiteral("text"), s.notes}});
                }));
    // Shares notesStatus with the GET above, so a scripted refusal hits both reading and writing,
    // unlike chat, which has a status for each. The posted text does not change what the GET
    // returns.
    service.on("POST", QStringLiteral("/v1/support/*/notes"),
                viewerOnly([](const Script& s, const FakeRequest&, FakeReply& reply) {
                    answer(reply, s.notesStatus, QStringLiteral("Notes refused."), QJsonObject{});
                }));
}

void FakeSupportService::update(const std::function<void(Script&)>& change)
{
    // The callback runs under this lock, so it must not call update() again.
    std::lock_guard lock(state_->mutex);
    change(state_->script);
}

FakeSupportService::Script FakeSupportService::script() const
{
    return state_->copy();
}

// Compares the path exactly, without mount or query, so "*" is no wildcard here; refused requests
// count as well.
int FakeSupportService::count(const FakeManagementService& service, const QByteArray& method, const QString& path)
{
    int n = 0;
    for (const FakeRequest& r : service.requests())
        n += r.method == method && r.path == path;
    return n;
}

// The values must agree with the handlers and with each other: viewerTicket is what the viewer
// route compares with, and selectedMonitor names the id of a listed monitor. The "settings" part
// also serves as the default settings reply.
QJsonObject FakeSupportService::sessionJson()
{
    const QJsonObject monitorA{{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("name"), QStringLiteral("Left")},
                               {QStringLiteral("primary"), true}};
    const QJsonObject monitorB{{QStringLiteral("id"), QStringLiteral("B")}, {QStringLiteral("name"), QStringLiteral("Right")}};
    return QJsonObject{
        {QStringLiteral("id"), sessionId},
        {QStringLiteral("technicianName"), QStringLiteral("Sam Ruiz")},
        {QStringLiteral("companyName"), QStringLiteral("Ruiz IT")},
        {QStringLiteral("reason"), QStringLiteral("Printer will not print")},
        {QStringLiteral("state"), QStringLiteral("active")},
        {QStringLiteral("mode"), QStringLiteral("control")},
        {QStringLiteral("expires"), 1717175317000.0},
        {QStringLiteral("protocol"), 2},
        {QStringLiteral("unattended"), false},
        {QStringLiteral("viewerTicket"), ticket},
        {QStringLiteral("settings"),
         QJsonObject{{QStringLiteral("displayRevision"), 3}, {QStringLiteral("quality"), QStringLiteral("normal")},
                     {QStringLiteral("monitor"), QStringLiteral("primary")}, {QStringLiteral("revision"), 1}}},
        {QStringLiteral("host"),
         QJsonObject{{QStringLiteral("monitors"), QJsonArray{monitorA, monitorB}},
                     {QStringLiteral("drawingTools"), 2},
                     {QStringLiteral("secondaryClick"), true},
                     {QStringLiteral("pointerControl"), true},
                     {QStringLiteral("selectedMonitor"), QStringLiteral("A")},
                     {QStringLiteral("blockAllowed"), true},
                     {QStringLiteral("blocked"), false}}},
    };
}

} // namespace ov::test
