#include "fakes/FakeWinRM.h"

#include "platform/Text.h"

#include <QRegularExpression>
#include <QUuid>
#include <QXmlStreamReader>

#include <deque>
#include <set>
#include <vector>

namespace ov::test {

namespace {

const QString soapNS = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
const QString addressingNS = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
const QString wsmanNS = QStringLiteral("http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd");
const QString msWsmanNS = QStringLiteral("http://schemas.microsoft.com/wbem/wsman/1/wsman.xsd");
const QString shellNS = QStringLiteral("http://schemas.microsoft.com/wbem/wsman/1/windows/shell");
const QString xmlNS = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString transferNS = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/transfer");
const QString anonymous = addressingNS + QStringLiteral("/role/anonymous");
const QString bootstrapPrefix = QStringLiteral("-NoLogo -NoProfile -NonInteractive -EncodedCommand ");
const QString bootstrapScript = QStringLiteral(
    "& ([ScriptBlock]::Create([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String([Console]::In."
    "ReadToEnd()))))");
constexpr qsizetype sendPiece = 32768;

// A parsed request, namespaces resolved.
struct Node {
    QString ns;
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    std::vector<Node> children;

    const Node* child(const QString& childNS, const char* childName) const
    {
        for (const Node& node : children)
            if (node.ns == childNS && node.name == QLatin1StringView(childName))
                return &node;
        return nullptr;
    }
    QList<const Node*> all(const QString& childNS, const char* childName) const
    {
        QList<const Node*> found;
        for (const Node& node : children)
            if (node.ns == childNS && node.name == QLatin1StringView(childName))
                found.append(&node);
        return found;
    }
    std::optional<QString> attribute(const char* attributeName, const QString& attributeNS = {}) const
    {
        for (const QXmlStreamAttribute& attribute : attributes)
            if (attribute.name() == QLatin1StringView(attributeName) && attribute.namespaceUri() == attributeNS)
                return attribute.value().toString();
        return std::nullopt;
    }
};

std::optional<Node> parseXml(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    std::vector<Node> open;
    std::optional<Node> root;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            open.push_back({xml.namespaceUri().toString(), xml.name().toString(), xml.attributes(), {}, {}});
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back().text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            Node done = std::move(open.back());
            open.pop_back();
            if (open.empty())
                root = std::move(done);
            else
                open.back().children.push_back(std::move(done));
            break;
        }
        default:
            break;
        }
    }
    if (xml.hasError())
        return std::nullopt;
    return root;
}

QString textOf(const Node* node)
{
    return node ? node->text.trimmed() : QString();
}

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray replace(QByteArray text, const QByteArray& placeholder, const QString& value)
{
    return text.replace(placeholder, value.toUtf8());
}

// What a step needs to answer the PC's way.
struct Answer {
    int status = 200;
    QByteArray body;
    FakeWinRM::Step step;
};

} // namespace

struct FakeWinRM::State {
    explicit State(Options options) : options(std::move(options)) {}

    const Options options;

    struct CommandState {
        Command command;
        bool ran = false;
        Output output;
        qsizetype stdoutSent = 0;
        qsizetype stderrSent = 0;
        bool done = false;
        bool signalled = false;
        // The size of the last Send piece, to check that only the last is short.
        std::optional<qsizetype> lastPiece;
    };

    std::mutex mutex;
    QList<Request> requests;
    QStringList problems;
    std::map<QString, std::deque<Step>> scripts;
    std::set<QString> shells;
    std::map<QString, CommandState> commands;
    QStringList commandOrder;
    std::set<QString> messageIDs;
};

FakeWinRM::FakeWinRM(FakeHttpsServer& server, Options options) : state_(std::make_shared<State>(std::move(options)))
{
    server.on("POST", state_->options.path, handler());
}

FakeHttpsServer::Handler FakeWinRM::handler()
{
    // The state, not this object: a handler may still run while the fake goes.
    return [state = state_](const FakeRequest& request, FakeReply& reply) { handle(*state, request, reply); };
}

void FakeWinRM::script(const QString& request, QList<Step> steps)
{
    std::lock_guard lock(state_->mutex);
    for (Step& step : steps)
        state_->scripts[request].push_back(std::move(step));
}

QByteArray FakeWinRM::envelope(const QString& action, const QString& relatesTo, const QByteArray& body)
{
    return "<s:Envelope xml:lang=\"en-US\" xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:x=\"http://schemas.xmlsoap.org/ws/2004/09/transfer\" "
           "xmlns:w=\"http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd\" "
           "xmlns:rsp=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell\" "
           "xmlns:p=\"http://schemas.microsoft.com/wbem/wsman/1/wsman.xsd\"><s:Header><a:Action>"
        + escaped(action) + "</a:Action><a:MessageID>uuid:" + newID().toUtf8()
        + "</a:MessageID><a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:To><a:RelatesTo>"
        + escaped(relatesTo) + "</a:RelatesTo></s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

QByteArray FakeWinRM::fault(const QString& relatesTo, const QByteArray& subcode, const QByteArray& code,
                            const QString& reason, const QString& detail)
{
    const QByteArray value = subcode == "w:TimedOut" ? "s:Receiver" : "s:Sender";
    return envelope(QStringLiteral("http://schemas.dmtf.org/wbem/wsman/1/wsman/fault"), relatesTo,
                            "<s:Fault><s:Code><s:Value>" + value + "</s:Value><s:Subcode><s:Value>" + subcode
                                + "</s:Value></s:Subcode></s:Code><s:Reason><s:Text xml:lang=\"en-US\">"
                                + escaped(reason)
                                + " </s:Text></s:Reason><s:Detail><f:WSManFault "
                                  "xmlns:f=\"http://schemas.microsoft.com/wbem/wsman/1/wsmanfault\" Code=\""
                                + code + "\" Machine=\"127.0.0.1\"><f:Message>" + escaped(detail)
                                + " </f:Message></f:WSManFault></s:Detail></s:Fault>");
}

FakeWinRM::Step FakeWinRM::timedOut(std::function<void()> before)
{
    return [before = std::move(before)](const Exchange& exchange, FakeReply& reply) {
        if (before)
            before();
        const QString text = QStringLiteral(
            "The WS-Management service cannot complete the operation within the time specified in OperationTimeout. ");
        reply.send(500, fault(exchange.request.messageID, "w:TimedOut", "2150858793", text, text),
                   {{"Content-Type", "application/soap+xml;charset=UTF-8"}});
    };
}

FakeWinRM::Step FakeWinRM::receiveReply(QByteArray inner, int status)
{
    return [inner = std::move(inner), status](const Exchange& exchange, FakeReply& reply) {
        reply.send(status,
                   envelope(shellNS + QStringLiteral("/ReceiveResponse"), exchange.request.messageID,
                            "<rsp:ReceiveResponse>"
                                + replace(replace(inner, "{command}", exchange.commandID), "{command-lower}",
                                          exchange.commandID.toLower())
                                + "</rsp:ReceiveResponse>"),
                   {{"Content-Type", "application/soap+xml;charset=UTF-8"}});
    };
}

FakeWinRM::Step FakeWinRM::raw(int status, QByteArray body)
{
    return [status, body = std::move(body)](const Exchange& exchange, FakeReply& reply) {
        reply.send(status, replace(body, "{relatesTo}", exchange.request.messageID),
                   {{"Content-Type", "application/soap+xml;charset=UTF-8"}});
    };
}

FakeWinRM::Step FakeWinRM::stalled(std::function<void()> started)
{
    return [started = std::move(started)](const Exchange&, FakeReply& reply) {
        if (started)
            started();
        reply.stall();
    };
}

void FakeWinRM::handle(State& state, const FakeRequest& http, FakeReply& reply)
{
    const Options& options = state.options;
    const HttpHeaders soapType = {{"Content-Type", "application/soap+xml;charset=UTF-8"}};
    const std::optional<Node> root = parseXml(http.body);
    if (!root || root->ns != soapNS || root->name != u"Envelope" || !root->child(soapNS, "Header")
        || !root->child(soapNS, "Body")) {
        std::lock_guard lock(state.mutex);
        state.problems.append(QStringLiteral("a request that is no SOAP 1.2 envelope"));
        return reply.send(400);
    }
    const Node& header = *root->child(soapNS, "Header");
    const Node& body = *root->child(soapNS, "Body");

    Request request;
    request.action = textOf(header.child(addressingNS, "Action"));
    request.messageID = textOf(header.child(addressingNS, "MessageID"));
    request.operationTimeout = textOf(header.child(wsmanNS, "OperationTimeout"));
    QList<std::pair<QString, QString>> selectors;
    if (const Node* set = header.child(wsmanNS, "SelectorSet"))
        for (const Node* selector : set->all(wsmanNS, "Selector"))
            selectors.append({selector->attribute("Name").value_or(QString()), textOf(selector)});
    for (const auto& [name, value] : selectors)
        if (name == u"ShellId")
            request.shellID = value;
    const Node* optionSet = header.child(wsmanNS, "OptionSet");
    if (optionSet)
        for (const Node* option : optionSet->all(wsmanNS, "Option"))
            request.options.append({option->attribute("Name").value_or(QString()), textOf(option)});

    const std::map<QString, QString> names = {
        {transferNS + QStringLiteral("/Create"), QStringLiteral("Create")},
        {shellNS + QStringLiteral("/Command"), QStringLiteral("Command")},
        {shellNS + QStringLiteral("/Send"), QStringLiteral("Send")},
        {shellNS + QStringLiteral("/Receive"), QStringLiteral("Receive")},
        {shellNS + QStringLiteral("/Signal"), QStringLiteral("Signal")},
        {transferNS + QStringLiteral("/Delete"), QStringLiteral("Delete")},
    };
    const auto named = names.find(request.action);
    request.name = named == names.end() ? QStringLiteral("?") : named->second;

    QStringList problems;
    const auto expect = [&](bool condition, const QString& what) {
        if (!condition)
            problems.append(request.name + QStringLiteral(": ") + what);
    };
    expect(named != names.end(), QStringLiteral("unknown action ") + request.action);
    expect(textOf(header.child(wsmanNS, "ResourceURI")) == shellNS + QStringLiteral("/cmd"),
           QStringLiteral("resource URI"));
    expect(!request.messageID.isEmpty(), QStringLiteral("no MessageID"));
    expect(http.headers.value("Content-Type").value_or(QByteArray()).startsWith("application/soap+xml"),
           QStringLiteral("content type"));

    // The body's elements, for the checks and for the PC's own answer.
    const Node* shellBody = body.child(shellNS, "Shell");
    const Node* commandLine = body.child(shellNS, "CommandLine");
    const Node* sendBody = body.child(shellNS, "Send");
    const QList<const Node*> sendStreams = sendBody ? sendBody->all(shellNS, "Stream") : QList<const Node*>();
    const Node* sendStream = sendStreams.isEmpty() ? nullptr : sendStreams.first();
    const Node* receiveBody = body.child(shellNS, "Receive");
    const Node* desired = receiveBody ? receiveBody->child(shellNS, "DesiredStream") : nullptr;
    const Node* signalBody = body.child(shellNS, "Signal");
    if (signalBody)
        request.signalCode = textOf(signalBody->child(shellNS, "Code"));
    if (sendStream) {
        request.end = sendStream->attribute("End") == QStringLiteral("true");
        QString content = sendStream->text;
        content.removeIf([](QChar c) { return c.isSpace(); });
        const std::optional<QByteArray> piece = text::decodeBase64Strict(content.toLatin1());
        expect(piece.has_value(), QStringLiteral("standard input that is not base64"));
        request.piece = piece.value_or(QByteArray());
    }

    if (options.ourClient) {
        const auto mustUnderstand = [](const Node* node) {
            return node ? node->attribute("mustUnderstand", soapNS) : std::nullopt;
        };
        expect(http.headers.value("Content-Type") == QByteArray("application/soap+xml;charset=UTF-8"),
               QStringLiteral("content type"));
        expect(textOf(header.child(addressingNS, "To"))
                   == QStringLiteral("https://") + QString::fromLatin1(http.headers.value("Host").value_or("")) + http.path,
               QStringLiteral("To"));
        expect(mustUnderstand(header.child(wsmanNS, "ResourceURI")) == QStringLiteral("true"),
               QStringLiteral("ResourceURI mustUnderstand"));
        const Node* replyTo = header.child(addressingNS, "ReplyTo");
        const Node* address = replyTo ? replyTo->child(addressingNS, "Address") : nullptr;
        expect(textOf(address) == anonymous && mustUnderstand(address) == QStringLiteral("true"),
               QStringLiteral("ReplyTo"));
        expect(mustUnderstand(header.child(addressingNS, "Action")) == QStringLiteral("true"),
               QStringLiteral("Action mustUnderstand"));
        const Node* maxSize = header.child(wsmanNS, "MaxEnvelopeSize");
        expect(textOf(maxSize) == u"153600" && mustUnderstand(maxSize) == QStringLiteral("true"),
               QStringLiteral("MaxEnvelopeSize"));
        static const QRegularExpression upperUuid(QRegularExpression::anchoredPattern(
            QStringLiteral("uuid:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
        expect(upperUuid.match(request.messageID).hasMatch(), QStringLiteral("MessageID form ") + request.messageID);
        for (const auto& [locale, ns] : {std::pair{"Locale", wsmanNS}, std::pair{"DataLocale", msWsmanNS}}) {
            const Node* node = header.child(ns, locale);
            expect(node && node->attribute("lang", xmlNS) == QStringLiteral("en-US")
                       && mustUnderstand(node) == QStringLiteral("false") && node->children.empty()
                       && node->text.isEmpty(),
                   QString::fromLatin1(locale));
        }
        const bool closing = request.name == u"Signal" || request.name == u"Delete";
        expect(request.operationTimeout == (closing ? u"PT4S" : u"PT20S"),
               QStringLiteral("operation timeout ") + request.operationTimeout);
        if (request.name == u"Create")
            expect(!header.child(wsmanNS, "SelectorSet"), QStringLiteral("a selector set"));
        else
            expect(selectors.size() == 1 && selectors.first().first == u"ShellId", QStringLiteral("selector set"));
        QList<std::pair<QString, QString>> expectedOptions;
        if (request.name == u"Create")
            expectedOptions = {{QStringLiteral("WINRS_NOPROFILE"), QStringLiteral("TRUE")},
                       {QStringLiteral("WINRS_CODEPAGE"), QStringLiteral("65001")}};
        if (request.name == u"Command")
            expectedOptions = {{QStringLiteral("WINRS_CONSOLEMODE_STDIN"), QStringLiteral("FALSE")},
                       {QStringLiteral("WINRS_SKIP_CMD_SHELL"), QStringLiteral("TRUE")}};
        expect(request.options == expectedOptions && (optionSet != nullptr) == !expectedOptions.isEmpty(),
               QStringLiteral("option set"));
        expect(body.children.size() == (request.name == u"Delete" ? 0 : 1) && body.text.trimmed().isEmpty(),
               QStringLiteral("body"));
        if (request.name == u"Create")
            expect(shellBody && shellBody->children.size() == 2
                       && textOf(shellBody->child(shellNS, "InputStreams")) == u"stdin"
                       && textOf(shellBody->child(shellNS, "OutputStreams")) == u"stdout stderr",
                   QStringLiteral("shell streams"));
        if (request.name == u"Command") {
            const QString arguments = commandLine ? commandLine->child(shellNS, "Arguments") ? commandLine->child(shellNS, "Arguments")->text : QString() : QString();
            expect(textOf(commandLine ? commandLine->child(shellNS, "Command") : nullptr) == u"powershell.exe",
                   QStringLiteral("program"));
            std::optional<QByteArray> utf16;
            if (arguments.startsWith(bootstrapPrefix))
                utf16 = text::decodeBase64Strict(arguments.mid(bootstrapPrefix.size()).toLatin1());
            expect(utf16 && utf16->size() % 2 == 0
                       && QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16->constData()), utf16->size() / 2)
                              == bootstrapScript,
                   QStringLiteral("bootstrap ") + arguments);
        }
        if (request.name == u"Send")
            expect(sendStreams.size() == 1 && sendStream->attribute("Name") == QStringLiteral("stdin")
                       && sendStream->attributes.size() == (request.end ? 3 : 2) && request.piece.size() <= sendPiece
                       && !request.piece.isEmpty(),
                   QStringLiteral("stream"));
        if (request.name == u"Receive")
            expect(textOf(desired) == u"stdout stderr", QStringLiteral("desired streams"));
        if (request.name == u"Signal")
            expect(request.signalCode == shellNS + QStringLiteral("/signal/terminate"), QStringLiteral("signal code"));
    }

    Answer answer;
    Exchange exchange{request, request.shellID.value_or(QString()), {}};
    {
        std::lock_guard lock(state.mutex);
        if (options.ourClient)
            expect(state.messageIDs.insert(request.messageID).second, QStringLiteral("MessageID used twice"));
        state.requests.append(request);
        // The command a request names, and whether the PC knows it and its shell.
        QString commandID;
        if (sendStream)
            commandID = sendStream->attribute("CommandId").value_or(QString());
        if (desired)
            commandID = desired->attribute("CommandId").value_or(QString());
        if (signalBody)
            commandID = signalBody->attribute("CommandId").value_or(QString());
        exchange.commandID = commandID;
        const bool shellKnown = request.shellID && state.shells.count(request.shellID->toUpper());
        const auto command = state.commands.find(commandID.toUpper());
        const bool commandKnown = shellKnown && command != state.commands.end() && !command->second.signalled
                                  && command->second.command.shellID == request.shellID->toUpper();
        if (options.ourClient && request.name == u"Send" && commandKnown) {
            const std::optional<qsizetype>& last = command->second.lastPiece;
            expect(!command->second.command.inputEnded, QStringLiteral("input after its end"));
            expect(!last || *last == sendPiece, QStringLiteral("a short piece before the last"));
        }
        if (options.ourClient && request.name == u"Receive" && commandKnown)
            expect(command->second.command.inputEnded || !command->second.lastPiece,
                   QStringLiteral("Receive before the end of standard input"));

        state.problems += problems;
        auto& script = state.scripts[request.name];
        if (!problems.isEmpty()) {
            answer = {500,
                      fault(request.messageID, "w:SchemaValidationError", "2150858817",
                            QStringLiteral("The SOAP XML in the message does not match the corresponding XML schema "
                                           "definition. Change the XML and retry."),
                            problems.join(u"; ")),
                      {}};
        } else if (!script.empty()) {
            answer.step = std::move(script.front());
            script.pop_front();
        } else if (request.name != u"Create" && !shellKnown) {
            answer = {500,
                      fault(request.messageID, "w:InvalidSelectors", "2150858843",
                            QStringLiteral("The WS-Management service cannot process the request because the request "
                                           "contained invalid selectors for the resource."),
                            QStringLiteral("The request for the Windows Remote Shell with ShellId %1 failed because "
                                           "the shell was not found on the server.")
                                .arg(request.shellID.value_or(QString()))),
                      {}};
        } else if ((request.name == u"Send" || request.name == u"Receive" || request.name == u"Signal")
                   && !commandKnown) {
            answer = {500,
                      fault(request.messageID, "w:InvalidSelectors", "2150858843",
                            QStringLiteral("The WS-Management service cannot process the request because the request "
                                           "contained invalid selectors for the resource."),
                            QStringLiteral("The Windows Remote Shell received a request to perform an operation on a "
                                           "command identifier that does not exist. Either the command has completed "
                                           "execution or the client specified an invalid command identifier.")),
                      {}};
        } else if (request.name == u"Create") {
            const QString shell = newID();
            state.shells.insert(shell);
            answer.body = envelope(
                transferNS + QStringLiteral("/CreateResponse"), request.messageID,
                "<x:ResourceCreated><a:Address>https://" + http.headers.value("Host").value_or("") + "/wsman"
                    + "</a:Address><a:ReferenceParameters><w:ResourceURI>" + shellNS.toUtf8()
                    + "/cmd</w:ResourceURI><w:SelectorSet><w:Selector Name=\"ShellId\">" + shell.toUtf8()
                    + "</w:Selector></w:SelectorSet></a:ReferenceParameters></x:ResourceCreated><rsp:Shell "
                      "xmlns:rsp=\"http://schemas.microsoft.com/wbem/wsman/1/windows/shell\"><rsp:ShellId>"
                    + shell.toUtf8() + "</rsp:ShellId><rsp:ResourceUri>" + shellNS.toUtf8()
                    + "/cmd</rsp:ResourceUri><rsp:Owner>alice</rsp:Owner><rsp:ClientIP>127.0.0.1</rsp:ClientIP>"
                      "<rsp:IdleTimeOut>PT7200.000S</rsp:IdleTimeOut><rsp:InputStreams>stdin</rsp:InputStreams>"
                      "<rsp:OutputStreams>stdout stderr</rsp:OutputStreams></rsp:Shell>");
        } else if (request.name == u"Command") {
            State::CommandState started;
            started.command.shellID = request.shellID->toUpper();
            started.command.commandID = newID();
            started.command.executable = textOf(commandLine ? commandLine->child(shellNS, "Command") : nullptr);
            started.command.arguments = textOf(commandLine ? commandLine->child(shellNS, "Arguments") : nullptr);
            answer.body = envelope(shellNS + QStringLiteral("/CommandResponse"), request.messageID,
                                   "<rsp:CommandResponse><rsp:CommandId>" + started.command.commandID.toUtf8()
                                       + "</rsp:CommandId></rsp:CommandResponse>");
            state.commandOrder.append(started.command.commandID);
            state.commands[started.command.commandID] = std::move(started);
        } else if (request.name == u"Send") {
            Command& input = command->second.command;
            input.input += request.piece;
            input.inputEnded = request.end;
            command->second.lastPiece = request.piece.size();
            answer.body = envelope(shellNS + QStringLiteral("/SendResponse"), request.messageID, "<rsp:SendResponse/>");
        } else if (request.name == u"Receive") {
            State::CommandState& running = command->second;
            if (!running.ran) {
                running.ran = true;
                Command& started = running.command;
                if (started.arguments.startsWith(bootstrapPrefix)) {
                    const std::optional<QByteArray> script = text::decodeBase64Strict(started.input);
                    if (script)
                        started.script = QString::fromUtf8(*script);
                    else if (options.ourClient)
                        state.problems.append(QStringLiteral("Receive: standard input is no base64 program"));
                    if (script && options.ourClient && !options.resources.isEmpty())
                        state.problems += readRunnerProgram(options.resources, started);
                }
                running.output = options.program ? options.program(started) : Output{};
            }
            if (running.done) {
                answer = {500,
                          fault(request.messageID, "w:InvalidSelectors", "2150858843",
                                QStringLiteral("The WS-Management service cannot process the request because the "
                                               "request contained invalid selectors for the resource."),
                                QStringLiteral("The command has completed execution.")),
                          {}};
            } else {
                QByteArray streams;
                qsizetype budget = options.bytesPerReply;
                const QByteArray id = running.command.commandID.toUtf8();
                for (const auto& [name, bytes, sent] :
                     {std::tuple<const char*, const QByteArray&, qsizetype&>{"stdout", running.output.stdoutBytes,
                                                                             running.stdoutSent},
                      std::tuple<const char*, const QByteArray&, qsizetype&>{"stderr", running.output.stderrBytes,
                                                                             running.stderrSent}}) {
                    while (budget > 0 && sent < bytes.size()) {
                        const qsizetype size = std::min({options.bytesPerStream, budget, bytes.size() - sent});
                        streams += "<rsp:Stream Name=\"" + QByteArray(name) + "\" CommandId=\"" + id + "\">"
                                 + bytes.mid(sent, size).toBase64() + "</rsp:Stream>";
                        sent += size;
                        budget -= size;
                    }
                }
                const bool finished = running.stdoutSent == running.output.stdoutBytes.size()
                                      && running.stderrSent == running.output.stderrBytes.size();
                const QByteArray stateURI = shellNS.toUtf8() + "/CommandState/" + (finished ? "Done" : "Running");
                if (finished) {
                    running.done = true;
                    streams += "<rsp:Stream Name=\"stdout\" CommandId=\"" + id + "\" End=\"true\"></rsp:Stream>"
                             + "<rsp:Stream Name=\"stderr\" CommandId=\"" + id + "\" End=\"true\"></rsp:Stream>";
                    streams += "<rsp:CommandState CommandId=\"" + id + "\" State=\"" + stateURI + "\">";
                    if (running.output.exitCode)
                        streams += "<rsp:ExitCode>" + QByteArray::number(*running.output.exitCode) + "</rsp:ExitCode>";
                    streams += "</rsp:CommandState>";
                } else {
                    streams += "<rsp:CommandState CommandId=\"" + id + "\" State=\"" + stateURI + "\"></rsp:CommandState>";
                }
                answer.body = envelope(shellNS + QStringLiteral("/ReceiveResponse"), request.messageID,
                                       "<rsp:ReceiveResponse>" + streams + "</rsp:ReceiveResponse>");
            }
        } else if (request.name == u"Signal") {
            command->second.signalled = true;
            answer.body = envelope(shellNS + QStringLiteral("/SignalResponse"), request.messageID, "<rsp:SignalResponse/>");
        } else if (request.name == u"Delete") {
            const QString shell = request.shellID->toUpper();
            state.shells.erase(shell);
            if (!options.emptyDelete)
                answer.body = envelope(transferNS + QStringLiteral("/DeleteResponse"), request.messageID, {});
        }
    }
    if (options.seen)
        options.seen(request);
    if (answer.step)
        return answer.step(exchange, reply);
    reply.send(answer.status, answer.body, soapType);
}

QList<FakeWinRM::Request> FakeWinRM::requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

QStringList FakeWinRM::names() const
{
    QStringList names;
    for (const Request& request : requests())
        names.append(request.name);
    return names;
}

QList<FakeWinRM::Command> FakeWinRM::commands() const
{
    std::lock_guard lock(state_->mutex);
    QList<Command> commands;
    for (const QString& id : state_->commandOrder)
        commands.append(state_->commands.at(id).command);
    return commands;
}

int FakeWinRM::openShells() const
{
    std::lock_guard lock(state_->mutex);
    return int(state_->shells.size());
}

QStringList FakeWinRM::problems() const
{
    std::lock_guard lock(state_->mutex);
    return state_->problems;
}

} // namespace ov::test
