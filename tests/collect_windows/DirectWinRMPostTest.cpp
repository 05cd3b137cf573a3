/*
 * Drives DirectWinRM::post against a local HTTPS server and pins what a single HTTP reply becomes:
 * a parsed reply, the operation-timeout fault or an error text. The test sets the status and body
 * first; the server's handler then takes the message ID from the request that arrives and puts it
 * into the body where {relatesTo} stands. What the client makes of that reply is folded into one
 * comparable value. Handler and test share the scripted reply, so it sits behind a mutex and has
 * to be set before the request is posted.
 */
#include "TestBundle.h"
#include "WinRMHTTPSTestSupport.h"
#include "collect/windows/DirectWinRM.h"
#include "collect/windows/WinRMFault.h"
#include "fakes/FakeHttpsServer.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <mutex>

namespace ov {
namespace {

using namespace test;

// A recorded reply whose RelatesTo is made to answer the request.
QByteArray echoing(const char* fixtureName)
{
    QString text = QString::fromUtf8(fixture(QStringLiteral("winrm/") + QLatin1StringView(fixtureName)));
    // Only the text between the tags is matched, so a recording keeps its own namespace prefix. An
    // opening tag with attributes would not match and would keep its recorded ID.
    static const QRegularExpression relatesTo(QStringLiteral("(RelatesTo>)[^<]*(</)"));
    // The ID to answer with is unknown until a request arrives, so a placeholder goes in here and
    // ScriptedPC fills it for each request.
    text.replace(relatesTo, QStringLiteral("\\1{relatesTo}\\2"));
    return text.toUtf8();
}

QByteArray faultWithText(const QString& reason, const QString& message = {})
{
    // Both texts are inserted without XML escaping, so callers must pass text free of markup
    // characters. The reason and the detail message are separate so that a test can leave the
    // first empty and see the second used.
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"><s:Header><a:RelatesTo>{relatesTo}"
           "</a:RelatesTo></s:Header><s:Body><s:Fault><s:Reason><s:Text>"
        + reason.toUtf8()
        + "</s:Text></s:Reason><s:Detail><f:WSManFault xmlns:f=\"http://schemas.microsoft.com/wbem/wsman/1/wsmanfault\" "
          "Code=\"1\"><f:Message>"
        + message.toUtf8() + "</f:Message></f:WSManFault></s:Detail></s:Fault></s:Body></s:Envelope>";
}

// A PC whose replies the test chooses, one per request.
class ScriptedPC {
public:
    ScriptedPC()
    {
        // The handler captures this and reads status_, body_ and transform_, the same fields that
        // answer() writes, hence the lock in both places.
        server_.on("POST", "/wsman", [this](const FakeRequest& request, FakeReply& reply) {
            std::lock_guard lock(mutex_);
            static const QRegularExpression id(QStringLiteral("<a:MessageID>([^<]*)</a:MessageID>"));
            // Without a match this is an empty string, and the reply then relates to nothing.
            const QString messageID = id.match(QString::fromUtf8(request.body)).captured(1);
            // The replacement works on a copy because QByteArray::replace changes its object. Done
            // on body_ itself, the placeholder would be gone after the first request and a second
            // one would get the first one's ID.
            reply.send(status_, QByteArray(body_).replace("{relatesTo}", transform_(messageID).toUtf8()));
        });
    }

    void answer(int status, QByteArray body, std::function<QString(const QString&)> transform = {})
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        // Calling an empty std::function throws, so a missing transform becomes one that returns
        // the ID unchanged.
        transform_ = transform ? std::move(transform) : [](const QString& id) { return id; };
    }

    const DirectWinRM& winrm() const { return winrm_; }
    QList<FakeRequest> requests() const { return server_.requests(); }

private:
    TestBundle bundle_{{QStringLiteral("DirectDiagnostics.ps1")}};
    std::mutex mutex_;
    int status_ = 200;
    QByteArray body_;
    std::function<QString(const QString&)> transform_ = [](const QString& id) { return id; };
    // Declared after the state its handler uses, so it is destroyed before that state, and ahead
    // of winrm_, whose initializer asks it for the port.
    FakeHttpsServer server_;
    DirectWinRM winrm_{WinRMTarget(QStringLiteral("127.0.0.1"), server_.port()), WinRMAuthentication::integrated(),
                       trustingTestCa()};
};

// How one post ended. The order of the fields matters, since the table fills them by position:
// {{}, true} means no error text and an operation timeout.
struct Outcome {
    QString error;
    bool operationTimeout = false;
    std::optional<WinRMXML> reply;
};

Outcome post(const DirectWinRM& winrm, const QString& action)
{
    Outcome outcome;
    try {
        // The values sent besides the action do not matter to the result, as ScriptedPC looks at
        // nothing in the request but its message ID.
        outcome.reply = winrm.post(action, QStringLiteral("4283CBDC-3706-415B-88BD-B385F3E51A53"), {}, {}, 25, {});
    } catch (const WinRMFault& fault) {
        // Any other WinRMFault leaves all three fields at their defaults. No row of the table
        // expects that, so such a fault cannot pass unnoticed.
        outcome.operationTimeout = fault == WinRMFault::operationTimeout();
    } catch (const OVError& error) {
        outcome.error = error.description();
    }
    return outcome;
}

const QString receive = QStringLiteral("http://schemas.microsoft.com/wbem/wsman/1/windows/shell/Receive");
const QString notSoap = QStringLiteral("The endpoint did not return a valid WinRM SOAP response.");
const QString unrelated = QStringLiteral("WinRM returned an unrelated SOAP response.");

// Pins the order in which a reply is judged. Status 401, 403 and 404 win over any envelope; next
// comes whether the body is SOAP, then whether it relates to the request, then a fault, and only
// then a remaining bad status. Swapping two of these steps changes the text that some row expects.
TEST(DirectWinRMPostTest, HandlesRepliesInOrder)
{
    ScriptedPC pc;
    const QString longFault = QString(1000, u'x');
    // 800 user-perceived characters of two code units each.
    QString combined;
    // The fault text is cut at 700 characters as a reader counts them. Here that is 700 pairs, so
    // the row expects combined.left(1400); a cut at 700 code units would keep only 350 characters.
    for (int i = 0; i < 800; ++i)
        combined += QStringLiteral("e\u0301");
    // The client must compare message IDs without regard to letter case, so an ID sent back in
    // lower case is still accepted.
    const auto lower = [](const QString& id) { return id.toLower(); };
    // Well formed but never the request's own ID, so a reply with it must be refused even when it
    // carries a fault.
    const auto other = [](const QString&) { return QStringLiteral("uuid:00000000-0000-0000-0000-000000000000"); };

    struct Case {
        const char* what;
        QString action;
        int status;
        QByteArray body;
        std::function<QString(const QString&)> transform;
        Outcome expected;
    };
    // Some rows differ in one detail only. An empty body succeeds for Delete with 200 or 204, yet
    // fails for Delete with 500 and for Receive with 200. A fault with no relates-to is still
    // reported, while one with a wrong relates-to is called unrelated. A fault counts with status
    // 200 as well as 500.
    const std::vector<Case> cases = {
        {"401 before anything in the body", receive, 401, echoing("fault-invalid-selectors-command-id.1.xml"), {},
         {QStringLiteral("WinRM rejected this Windows account or its remote-shell permissions (HTTP 401).")}},
        {"403 with an empty body", receive, 403, {}, {},
         {QStringLiteral("WinRM rejected this Windows account or its remote-shell permissions (HTTP 403).")}},
        {"404 with an envelope", receive, 404, echoing("send-response.1.xml"), {},
         {QStringLiteral("The PC does not expose WinRM at /wsman over HTTPS.")}},
        {"Delete with 200 and no body", WinRMXML::delete_, 200, {}, {}, {{}, false, WinRMXML()}},
        {"Delete with 204 and no body", WinRMXML::delete_, 204, {}, {}, {{}, false, WinRMXML()}},
        {"Delete with 500 and no body", WinRMXML::delete_, 500, {}, {}, {notSoap}},
        {"Receive with 200 and no body", receive, 200, {}, {}, {notSoap}},
        {"an HTML error page", receive, 500, "<html><body>Server Error</body></html>", {}, {notSoap}},
        {"a document type", receive, 400, "<!DOCTYPE html><html/>", {},
         {QStringLiteral("Invalid or oversized WinRM SOAP response.")}},
        {"a recorded reply to another message", receive, 200, fixture(QStringLiteral("winrm/receive-done-exit0.1.xml")),
         {}, {unrelated}},
        {"relates-to of another message before the fault", receive, 500, echoing("fault-operation-timeout.1.xml"),
         other, {unrelated}},
        {"the malformed relates-to of an old client", receive, 500,
         fixture(QStringLiteral("winrm/fault-schema-validation.1.xml")), {}, {unrelated}},
        {"relates-to in other letter case", receive, 200, echoing("receive-done-exit0.1.xml"), lower,
         {{}, false, WinRMXML::parse(fixture(QStringLiteral("winrm/receive-done-exit0.1.xml")))}},
        {"the operation-timeout fault", receive, 500, echoing("fault-operation-timeout.1.xml"), {}, {{}, true}},
        {"the operation-timeout fault with 200", receive, 200, echoing("fault-operation-timeout.2.xml"), {}, {{}, true}},
        {"another fault", receive, 500, echoing("fault-invalid-selectors-command-id.1.xml"), {},
         {QStringLiteral("The WS-Management service cannot process the request because the request contained "
                         "invalid selectors for the resource.")}},
        {"a fault with 200", receive, 200, echoing("fault-invalid-parameter-provider.1.xml"), {},
         {QStringLiteral("The parameter is incorrect.")}},
        {"a fault without relates-to", receive, 500, fixture(QStringLiteral("winrm/fault-quota-limit-wmierror.1.xml")),
         {},
         {QStringLiteral("The WS-Management service cannot process the request. The maximum number of concurrent "
                         "shells for this user has been exceeded. Close existing shells or raise the quota for this "
                         "user.")}},
        {"a fault of another server", receive, 500, echoing("fault-internal-error-omi.1.xml"), {},
         {QStringLiteral("get-instance: instance name parameter is missing")}},
        {"a fault of 1,000 characters", receive, 500, faultWithText(longFault), {}, {QString(700, u'x')}},
        {"a fault of combined characters", receive, 500, faultWithText(combined), {}, {combined.left(1400)}},
        {"a fault whose reason is empty", receive, 500, faultWithText({}, QStringLiteral(" Access is denied. ")), {},
         {QStringLiteral("Access is denied.")}},
        {"a fault without any text", receive, 500, faultWithText(QStringLiteral("  ")), {},
         {QStringLiteral("WinRM reported a SOAP fault.")}},
        {"500 with an envelope and no fault", receive, 500, echoing("send-response.1.xml"), {},
         {QStringLiteral("WinRM request failed (HTTP 500).")}},
        {"a redirect with an envelope", receive, 302, echoing("send-response.1.xml"), {},
         {QStringLiteral("WinRM request failed (HTTP 302).")}},
        {"Delete with a recorded envelope", WinRMXML::delete_, 200, echoing("delete-response.1.xml"), {},
         {{}, false, WinRMXML::parse(echoing("delete-response.1.xml"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one server, and a reply stays in force until the next answer(), so this
        // has to come before the post.
        pc.answer(c.status, c.body, c.transform);
        const Outcome outcome = post(pc.winrm(), c.action);
        EXPECT_EQ(outcome.error, c.expected.error);
        EXPECT_EQ(outcome.operationTimeout, c.expected.operationTimeout);
        // Fatal, because the lines below dereference both replies. It leaves the whole test, so
        // later rows do not run after it fails.
        ASSERT_EQ(outcome.reply.has_value(), c.expected.reply.has_value());
        if (outcome.reply) {
            EXPECT_EQ(outcome.reply->streams(), c.expected.reply->streams());
            EXPECT_EQ(outcome.reply->done(), c.expected.reply->done());
            EXPECT_EQ(outcome.reply->fault(), false);
        }
    }
}

TEST(DirectWinRMPostTest, PostsTheEnvelopeWithANewMessageIDEachTime)
{
    ScriptedPC pc;
    // Set once for both posts; each still gets its own ID back, because the placeholder is filled
    // per request.
    pc.answer(200, echoing("send-response.1.xml"));
    const WinRMOptions options = {{QStringLiteral("WINRS_NOPROFILE"), QStringLiteral("TRUE")}};
    pc.winrm().post(WinRMXML::create, std::nullopt, options, QStringLiteral("<rsp:Shell/>"), 25, {});
    pc.winrm().post(WinRMXML::create, std::nullopt, options, QStringLiteral("<rsp:Shell/>"), 25, {});

    const QList<FakeRequest> requests = pc.requests();
    ASSERT_EQ(requests.size(), 2);
    QStringList ids;
    for (const FakeRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, QStringLiteral("/wsman"));
        EXPECT_EQ(request.headers.value("Content-Type"), QByteArray("application/soap+xml;charset=UTF-8"));
        // The capture includes the uuid: prefix, since the whole value is passed to
        // WinRMRequest::envelope below. Only upper-case hex digits are accepted.
        static const QRegularExpression id(QStringLiteral(
            "<a:MessageID>(uuid:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})</a:MessageID>"));
        const QString messageID = id.match(QString::fromUtf8(request.body)).captured(1);
        ASSERT_FALSE(messageID.isEmpty()) << request.body.toStdString();
        ids.append(messageID);
        // The message ID is the one part a test cannot predict. With the captured ID put in, the
        // rest of the envelope has to match byte for byte.
        EXPECT_EQ(request.body, WinRMRequest::envelope(pc.winrm().target().endpointText(), WinRMXML::create,
                                                       std::nullopt, options, QStringLiteral("<rsp:Shell/>"), 25,
                                                       messageID)
                                    .toUtf8());
    }
    EXPECT_NE(ids[0], ids[1]);
}

} // namespace
} // namespace ov
