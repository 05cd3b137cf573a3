#include "operations/model/AgentRemediationRequestModel.h"

#include "console/ConsoleModel.h"
#include "platform/Error.h"
#include "service/OVError.h"

#include <QJsonObject>

#include <stop_token>

namespace ov {

namespace {

const QString queuedStatus = QStringLiteral("Queued. Waiting for approval on the Windows PC.");
const QString approvedStatus = QStringLiteral("Approved on the Windows PC. Waiting for the result.");

QString signInFirst()
{
    return QStringLiteral("Sign in with Tessary first.");
}

bool isWordSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029)
        || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85);
}

} // namespace

AgentRemediationJob AgentRemediationJob::decodeJson(const json::Object& o)
{
    return AgentRemediationJob{o.get<Identifier>(u"id"), o.get<QString>(u"action"), o.get<QString>(u"state"),
                               o.optional<QString>(u"output"), o.optional<qint64>(u"exitCode")};
}

// What the job shares with the model: its own stop, which both a sign-out
// and the task's cancellation request, and whether the operator signed out.
struct AgentRemediationRequestModel::Shared {
    std::stop_source stop;
    std::atomic<bool> signedOut = false;

    void signOut()
    {
        signedOut = true;
        stop.request_stop();
    }
};

AgentRemediationRequestModel::AgentRemediationRequestModel(ConsoleModel* console, FleetDevice device,
                                                           QList<WindowsRemediationAction> actions, Record record,
                                                           const Clock& clock, QObject* parent)
    : QObject(parent), console_(console), device_(std::move(device)), actions_(std::move(actions)),
      record_(std::move(record)), clock_(clock), shared_(std::make_shared<Shared>())
{
    selected_ = actions_.isEmpty() ? QString() : actions_.first().id;
    if (console) {
        // A job must not go on with the token of a session that has ended.
        connect(console, &ConsoleModel::accountChanged, this, [this] {
            if (!console_ || !console_->account())
                shared_->signOut();
        });
        connect(console, &QObject::destroyed, this, [this] { shared_->signOut(); });
    }
}

AgentRemediationRequestModel::~AgentRemediationRequestModel()
{
    // Only when the owner itself goes (the window closes): stop the worker,
    // which must not outlive the clock it sleeps on.
    if (task_.isValid()) {
        task_.cancel();
        task_.wait(std::chrono::seconds(10));
    }
}

std::optional<WindowsRemediationAction> AgentRemediationRequestModel::selectedAction() const
{
    for (const WindowsRemediationAction& action : actions_)
        if (action.id == selected_)
            return action;
    return std::nullopt;
}

bool AgentRemediationRequestModel::canRequest() const
{
    const qsizetype length = reason_.trimmed().size();
    return !working_ && !submitted_ && selectedAction() && length >= 5 && length <= 256;
}

QString AgentRemediationRequestModel::confirmationTitle() const
{
    const std::optional<WindowsRemediationAction> action = selectedAction();
    return QStringLiteral("Request ") + (action ? action->name : QStringLiteral("remediation")) + QStringLiteral(" on ")
        + device_.name + u'?';
}

void AgentRemediationRequestModel::setSelected(const QString& id)
{
    if (working_ || submitted_ || selected_ == id)
        return;
    selected_ = id;
    emit changed();
}

void AgentRemediationRequestModel::setReason(const QString& reason)
{
    if (working_ || submitted_ || reason_ == reason)
        return;
    reason_ = reason;
    emit changed();
}

void AgentRemediationRequestModel::setConfirm(bool confirm)
{
    if (confirm_ == confirm)
        return;
    confirm_ = confirm;
    emit changed();
}

void AgentRemediationRequestModel::requestSelected()
{
    setConfirm(false);
    if (const std::optional<WindowsRemediationAction> action = selectedAction())
        request(*action);
}

void AgentRemediationRequestModel::request(const WindowsRemediationAction& action)
{
    if (working_ || submitted_)
        return;
    const QString reason = reason_.trimmed();
    working_ = true;
    issue_.reset();
    emit changed();

    std::optional<API> api;
    try {
        if (!console_)
            throw OVError::invalid(signInFirst());
        api = console_->connection();
    } catch (const Error& error) {
        issue_ = error.description();
        finish();
        return;
    }

    const QString submitPath = QStringLiteral("/v1/devices/%1/remediation").arg(device_.id.raw());
    const QJsonObject body{{QStringLiteral("action"), action.id}, {QStringLiteral("reason"), reason}};
    const QString name = action.name;
    // Only a sign-out after this start ends this job.
    shared_ = std::make_shared<Shared>();
    const std::shared_ptr<Shared> shared = shared_;
    const Clock* clock = &clock_;
    task_ = startTask(this, [this, api = *api, submitPath, body, name, shared, clock](const TaskContext& context) {
        std::stop_callback forward(context.stopToken(), [shared] { shared->stop.request_stop(); });
        const std::stop_token stop = shared->stop.get_token();
        bool submitted = false;
        // Each step first looks whether the session has ended meanwhile.
        const auto step = [&] {
            if (shared->signedOut)
                throw OVError::invalid(signInFirst());
            context.throwIfCancelled();
        };
        const auto fail = [&](const QString& message) {
            context.post([this, message, submitted, name] {
                issue_ = message;
                if (submitted && record_)
                    record_(name, QStringLiteral("Result unavailable"), message);
                finish();
            });
        };
        try {
            try {
                step();
                const auto job = api.json<AgentRemediationJob>(stop, submitPath, body);
                submitted = true;
                context.post([this] {
                    submitted_ = true;
                    status_ = queuedStatus;
                    emit changed();
                });
                const QString pollPath = QStringLiteral("/v1/remediation-jobs/") + job.id.raw();
                for (int poll = 0; poll < maximumPolls; ++poll) {
                    const bool slept = clock->sleepFor(stop, pollInterval);
                    step();
                    if (!slept)
                        throw Cancelled();
                    const auto polled = api.json<AgentRemediationJob>(stop, pollPath);
                    if (polled.id != job.id || polled.action != job.action)
                        throw OVError::invalid(QStringLiteral("The service returned an unexpected remediation job."));
                    if (polled.state == u"queued")
                        continue;
                    if (polled.state == u"running") {
                        context.post([this] {
                            status_ = approvedStatus;
                            emit changed();
                        });
                        continue;
                    }
                    QString outcome;
                    if (polled.output)
                        outcome = *polled.output;
                    else if (polled.state == u"declined")
                        outcome = QStringLiteral("The person at the Windows PC declined the request.");
                    else
                        outcome = QStringLiteral(
                            "The service did not receive a completed result. Check the PC before retrying.");
                    const QString result = capitalized(polled.state);
                    context.post([this, name, result, outcome] {
                        status_ = outcome;
                        if (record_)
                            record_(name, result, outcome);
                        finish();
                    });
                    return;
                }
                throw OVError::invalid(QStringLiteral("The service did not return a result. Check the PC before retrying."));
            } catch (const Cancelled&) {
                // A sign-out wakes the sleep and aborts the transfer; it ends
                // the job like any failure. Any other stop is the window closing.
                if (!shared->signedOut)
                    throw;
                throw OVError::invalid(signInFirst());
            }
        } catch (const Cancelled&) {
            throw;
        } catch (const Error& error) {
            fail(error.description());
        } catch (const std::exception& error) {
            fail(describe(error));
        }
    });
}

void AgentRemediationRequestModel::finish()
{
    working_ = false;
    emit changed();
    if (released_)
        deleteLater();
}

void AgentRemediationRequestModel::release()
{
    released_ = true;
    if (!working_)
        deleteLater();
}

QString AgentRemediationRequestModel::capitalized(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isWordSeparator(c)) {
            result.append(c);
            wordStart = true;
            continue;
        }
        // Surrogate pairs and other multi-unit characters change case as one.
        qsizetype end = i + 1;
        if (c.isHighSurrogate() && end < text.size() && text.at(end).isLowSurrogate())
            ++end;
        const QString character = text.mid(i, end - i);
        result.append(wordStart ? character.toUpper() : character.toLower());
        wordStart = false;
        i = end - 1;
    }
    return result;
}

} // namespace ov
