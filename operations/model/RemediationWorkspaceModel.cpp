/*
 * Drives two kinds of remediation for the current target: moving chosen files of the local Mac to
 * the Trash, and running catalog actions on a Windows PC over a direct connection. A run goes from
 * previewSelected(), for the Mac through a file panel answered in chosen(), to the confirmation
 * and then execute(), which does nothing unless canExecute() still holds. The target revision
 * taken at preview time ties these steps together, so an answer that belongs to another revision
 * does not reach the page. A single working flag keeps jobs from overlapping, and finishJob()
 * clears it. Outcomes are added to an audit trail that this object does not own.
 */
#include "operations/model/RemediationWorkspaceModel.h"

#include "console/ConsoleModel.h"
#include "platform/Error.h"
#include "platform/HostInfo.h"
#include "platform/Task.h"
#include "service/Operator.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QTimer>

namespace ov {

namespace {

// Recorded as the identity when neither a result nor a console account supplies one.
const QString noIdentity = QStringLiteral("—");

} // namespace

RemediationWorkspaceModel::RemediationWorkspaceModel(LocalWorkspaceModel* model, ConsoleModel* console,
                                                     RemediationAuditTrail* audit, const Bundle& bundle,
                                                     QObject* parent)
    : QObject(parent), model_(model), console_(console), audit_(audit), bundle_(bundle)
{
    // The starting values are read here so that workspaceChanged() reacts only to later
    // differences. The table shown is not adjusted yet; shown() does that.
    if (model) {
        lastCanRemediateThisMac_ = model->canRemediateThisMac();
        lastRevision_ = model->targetRevision();
        connect(model, &LocalWorkspaceModel::changed, this, &RemediationWorkspaceModel::workspaceChanged);
    }
    // agentDevice() reads the console's account on each call, so passing the signal on is enough
    // to make the page ask again.
    if (console) {
        connect(console, &ConsoleModel::accountChanged, this, &RemediationWorkspaceModel::changed);
        connect(console, &ConsoleModel::devicesChanged, this, &RemediationWorkspaceModel::changed);
    }
}

// Resolved by id on each call. An id the catalog lacks gives no action, and so does any id before
// shown() has filled the catalog.
std::optional<WindowsRemediationAction> RemediationWorkspaceModel::selectedAction() const
{
    if (!windowsSelection_)
        return std::nullopt;
    for (const WindowsRemediationAction& action : catalog_)
        if (action.id == *windowsSelection_)
            return action;
    return std::nullopt;
}

bool RemediationWorkspaceModel::hasConnection() const
{
    return model_ && model_->remediationConnection().has_value();
}

bool RemediationWorkspaceModel::canPreview() const
{
    if (!model_)
        return false;
    // The table on display decides which rule counts: the Mac side needs a permitted target and a
    // selected action, the Windows side a selected action and a live connection.
    if (showingMacActions_)
        return model_->canRemediateThisMac() && macSelection_.has_value();
    return selectedAction().has_value() && hasConnection();
}

// execute() relies on this check, so it covers more than the look of the button: the preview must
// belong to the present target revision, not merely exist.
bool RemediationWorkspaceModel::canExecute() const
{
    if (!model_)
        return false;
    if (showingMacActions_)
        return model_->canRemediateThisMac() && !candidates_.isEmpty();
    // Comparing with true, instead of testing for false, also refuses a result that does not say
    // whether it ran elevated.
    if (!preview_ || preview_->revision != model_->targetRevision() || preview_->result.elevated != true)
        return false;
    // An unknown count is treated like zero: for such an action 3 items allow execution, while 0
    // or a missing count does not. Other actions pass without any count.
    if (preview_->action.requiresEligibleItems())
        return preview_->result.itemCount && *preview_->result.itemCount > 0;
    return true;
}

// The agent is the alternative to a direct connection, so nothing is offered while one exists.
// Beyond that the device must accept agent requests, and the signed-in account needs both the
// admin role and the manage permission; either alone is not enough.
std::optional<FleetDevice> RemediationWorkspaceModel::agentDevice() const
{
    if (!model_ || hasConnection())
        return std::nullopt;
    const std::optional<FleetDevice>& device = model_->managedDevice();
    if (!device || !device->canRequestAgentRemediation())
        return std::nullopt;
    if (!console_ || !console_->account())
        return std::nullopt;
    const Operator& account = *console_->account();
    if (account.role != Operator::adminRole || !account.permissions.contains(Operator::managePermission))
        return std::nullopt;
    return device;
}

QList<WindowsRemediationAction> RemediationWorkspaceModel::agentActions() const
{
    QList<WindowsRemediationAction> actions;
    for (const WindowsRemediationAction& action : catalog_)
        if (action.supportsAgentExecution())
            actions.append(action);
    return actions;
}

QString RemediationWorkspaceModel::targetLabel() const
{
    return model_ ? model_->target().label() : QString();
}

// Explains why canExecute() refuses a preview. Missing elevation is tested first, so a preview
// that is neither elevated nor has eligible items reports only the administrator account. `orange`
// may be null and is otherwise written on every path.
QString RemediationWorkspaceModel::notice(bool* orange) const
{
    if (orange)
        *orange = false;
    if (!preview_)
        return {};
    if (preview_->result.elevated != true) {
        if (orange)
            *orange = true;
        return QStringLiteral("Execution requires a Windows administrator account.");
    }
    if (preview_->action.requiresEligibleItems()
        && !(preview_->result.itemCount && *preview_->result.itemCount > 0))
        return QStringLiteral("There are no eligible items to remediate.");
    return {};
}

QString RemediationWorkspaceModel::confirmationTitle() const
{
    return QStringLiteral("Execute remediation on %1?").arg(targetLabel());
}

QString RemediationWorkspaceModel::confirmationMessage() const
{
    // A Mac cleanup never fills preview_, so its absence selects the file wording; with 3
    // candidates the text speaks of 3 selected file(s).
    if (!preview_)
        return QStringLiteral("Move %1 selected file(s) to the Trash. You can restore them from there.")
            .arg(candidates_.size());
    const WindowsRemediationAction& action = preview_->action;
    return action.name + QStringLiteral(" · Risk: ") + action.risk + QStringLiteral(" · Reboot: ") + action.reboot
        + QStringLiteral("\n\n") + action.description;
}

QString RemediationWorkspaceModel::confirmationButton() const
{
    return showingMacActions_ ? QStringLiteral("Move to Trash") : QStringLiteral("Execute");
}

void RemediationWorkspaceModel::shown()
{
    // This comes before the catalog is loaded because a switch of table calls resetPreview(),
    // which would erase a load error stored in issue_.
    if (model_) {
        lastCanRemediateThisMac_ = model_->canRemediateThisMac();
        setShowingMacActions(lastCanRemediateThisMac_);
    }
    if (catalogLoaded_)
        return;
    // Set before the attempt, so the catalog is read once per object, whether or not the load
    // succeeds. After a failure the catalog stays empty and issue_ holds the reason.
    catalogLoaded_ = true;
    try {
        catalog_ = WindowsRemediationAction::catalog(bundle_);
    } catch (const Error& error) {
        issue_ = error.description();
    }
    emit changed();
}

// The workspace's signal does not tell what changed, so the last seen values are compared. An
// unrelated change therefore keeps the preview and only makes the page refresh.
void RemediationWorkspaceModel::workspaceChanged()
{
    if (!model_)
        return;
    if (model_->targetRevision() != lastRevision_) {
        lastRevision_ = model_->targetRevision();
        resetPreview();
    }
    // The table follows the target only when this permission flips. A table the user picked by
    // hand survives other workspace changes.
    if (model_->canRemediateThisMac() != lastCanRemediateThisMac_) {
        lastCanRemediateThisMac_ = model_->canRemediateThisMac();
        setShowingMacActions(lastCanRemediateThisMac_);
    }
    emit changed();
}

void RemediationWorkspaceModel::setWindowsSelection(const std::optional<QString>& id)
{
    if (windowsSelection_ == id)
        return;
    windowsSelection_ = id;
    resetPreview();
}

void RemediationWorkspaceModel::setMacSelection(const std::optional<MacAction>& action)
{
    // Equal means both empty or both holding the same action. Choosing downloads again keeps the
    // preview; going from downloads to temporary discards it.
    if (macSelection_.has_value() == action.has_value() && (!action || *macSelection_ == *action))
        return;
    macSelection_ = action;
    resetPreview();
}

void RemediationWorkspaceModel::setShowingMacActions(bool showing)
{
    if (showingMacActions_ == showing)
        return;
    showingMacActions_ = showing;
    resetPreview();
}

void RemediationWorkspaceModel::setConfirm(bool confirm)
{
    if (confirm_ == confirm)
        return;
    confirm_ = confirm;
    emit changed();
}

void RemediationWorkspaceModel::setAgentRemediation(std::optional<FleetDevice> device)
{
    agentRemediation_ = std::move(device);
    emit changed();
}

void RemediationWorkspaceModel::openAgentRemediation()
{
    if (const std::optional<FleetDevice> device = agentDevice())
        setAgentRemediation(device);
}

// Withdraws everything that could lead to an execution, including an open confirmation. The
// selections and working_ stay as they are, so a running job still has to end through finishJob().
void RemediationWorkspaceModel::resetPreview()
{
    confirm_ = false;
    preview_.reset();
    previewText_.reset();
    issue_.reset();
    candidates_.clear();
    emit changed();
}

std::optional<RemediationWorkspaceModel::MacPanel> RemediationWorkspaceModel::previewSelected()
{
    if (working_ || !model_)
        return std::nullopt;
    resetPreview();
    // Taken before any waiting starts; the panel's answer and the task's result are both compared
    // with it later.
    const QUuid revision = model_->targetRevision();
    if (showingMacActions_ && model_->canRemediateThisMac() && macSelection_)
        return MacPanel{*macSelection_, revision, macSelection_->directory()};

    const std::optional<WindowsRemediationAction> action = selectedAction();
    if (!action)
        return std::nullopt;
    const std::optional<DirectWinRM> connection = model_->remediationConnection();
    if (!connection)
        return std::nullopt;
    // Raised before the task starts, so that a second call returns at the top of this method.
    working_ = true;
    emit changed();
    // The task body works on copies of the connection and the action. Members are written only in
    // the posted callbacks, and only if the revision still matches.
    startTask(this, [this, connection = *connection, action = *action, revision](const TaskContext& context) {
        try {
            // No earlier result is passed, which is what distinguishes a preview from the
            // execution in execute().
            const WindowsRemediationResult result = connection.remediate(action, std::nullopt, context.stopToken());
            context.post([this, connection, action, result, revision] {
                if (!model_ || model_->targetRevision() != revision)
                    return;
                preview_ = WindowsPreview{action, connection, result, revision};
                previewText_ = result.previewText();
            });
        } catch (const Cancelled&) {
        } catch (const Error& error) {
            // The text is extracted now because the exception is gone by the time the callback
            // runs.
            const QString message = error.description();
            context.post([this, message, revision] {
                if (model_ && model_->targetRevision() == revision)
                    issue_ = message;
            });
        } catch (const std::exception& error) {
            const QString message = describe(error);
            context.post([this, message, revision] {
                if (model_ && model_->targetRevision() == revision)
                    issue_ = message;
            });
        }
        // Needed on every path: a cancelled preview posts nothing else, and without this call
        // working_ would stay true and block later jobs.
        context.postAlways([this] { finishJob(); });
    });
    return std::nullopt;
}

void RemediationWorkspaceModel::chosen(const MacPanel& panel, const std::optional<QList<QUrl>>& files)
{
    // The panel can stay open while the page changes. Its answer counts only if the target, the
    // table and the selected action are still those it was opened for; a cancelled panel leaves
    // everything untouched.
    if (!files || !model_ || model_->targetRevision() != panel.revision || !showingMacActions_ || !macSelection_
        || *macSelection_ != panel.action)
        return;
    // Exactly 100 files pass; 101 are refused as a whole before any of them is examined.
    if (files->size() > maximumFiles) {
        issue_ = QStringLiteral("Select up to 100 files at a time.");
        emit changed();
        return;
    }
    // Collected in a local list so that the choice is all or nothing: if the third of five files
    // fails its check, none of the five becomes a candidate.
    QList<Candidate> candidates;
    for (const QUrl& url : *files) {
        try {
            candidates.append(Candidate::make(url, panel.action.directory()));
        } catch (const Error& error) {
            issue_ = error.description();
            emit changed();
            return;
        }
    }
    candidates_ = candidates;
    previewText_ = QStringLiteral("Move %1 selected file(s) to the Trash.").arg(candidates_.size());
    emit changed();
}

QString RemediationWorkspaceModel::executionResult(const WindowsRemediationResult& result)
{
    // Warnings take precedence over the exit code: 2 warnings with exit code 1 give "Partial", no
    // warnings with exit code 1 give "Failed". When both values are missing the result is
    // "Success".
    if (result.warnings && *result.warnings >= 1)
        return QStringLiteral("Partial");
    // A run the PC reports as failed is no success, even without a message.
    if (result.exitCode && *result.exitCode != 0)
        return QStringLiteral("Failed");
    return QStringLiteral("Success");
}

void RemediationWorkspaceModel::execute()
{
    if (!canExecute() || working_ || !model_)
        return;
    if (showingMacActions_ && model_->canRemediateThisMac() && macSelection_) {
        confirm_ = false;
        working_ = true;
        // The queued run gets copies, since a change of selection or target before it starts would
        // clear the members.
        const MacAction action = *macSelection_;
        const QUuid revision = model_->targetRevision();
        const QList<Candidate> candidates = candidates_;
        emit changed();
        // Deferred to the event loop so that the page can show the working state first; the moves
        // themselves run synchronously. With `this` as context the call is dropped if the object
        // is destroyed before it.
        QTimer::singleShot(0, this, [this, action, revision, candidates] { runMacExecution(action, revision, candidates); });
        return;
    }
    if (!preview_)
        return;
    // Copied first because resetPreview() clears preview_. Clearing it also uses up the approval,
    // so another execution needs a new preview.
    const WindowsPreview preview = *preview_;
    const QString host = preview.connection.target().host();
    resetPreview();
    working_ = true;
    emit changed();

    // The trail outlives the page: the outcome is recorded even when the
    // page has gone by the time the PC answers.
    QPointer<RemediationWorkspaceModel> self(this);
    QPointer<RemediationAuditTrail> audit = audit_;
    // Without a trail there is nothing to record, and the task is bound to this object instead.
    QObject* receiver = audit_ ? static_cast<QObject*>(audit_.data()) : this;
    startTask(receiver, [self, audit, preview, host](const TaskContext& context) {
        const QString name = preview.action.name;
        // Updates the page only if it still exists and shows the same target. The audit entry is
        // added outside this helper, so it does not depend on either condition.
        const auto publish = [self, revision = preview.revision](std::function<void(RemediationWorkspaceModel&)> fn) {
            if (self && self->model_ && self->model_->targetRevision() == revision) {
                fn(*self);
                emit self->changed();
            }
        };
        try {
            // The previewed result goes along with the action, tying the execution to what was
            // confirmed.
            const WindowsRemediationResult result =
                preview.connection.remediate(preview.action, preview.result, context.stopToken());
            QString text = result.previewText();
            // Previews the action again to show what is left afterwards. A failure here is only
            // appended to the text, because the execution has already returned its result and must
            // not be recorded as failed.
            if (preview.action.requiresEligibleItems()) {
                try {
                    const WindowsRemediationResult check =
                        preview.connection.remediate(preview.action, std::nullopt, context.stopToken());
                    text += QStringLiteral("\n\nVerification\n") + check.previewText();
                } catch (const Cancelled&) {
                    throw;
                } catch (const std::exception& error) {
                    text += QStringLiteral("\n\nFollow-up preview failed: ") + describe(error);
                }
            }
            context.post([audit, publish, host, name, result, text] {
                if (audit)
                    audit->add(host, name, executionResult(result), result.identity.value_or(noIdentity), text);
                publish([text](RemediationWorkspaceModel& page) { page.previewText_ = text; });
            });
        } catch (const Cancelled&) {
        } catch (const std::exception& error) {
            const QString message = describe(error);
            // An execution that threw has no result of its own, so the identity comes from the
            // preview.
            context.post([audit, publish, host, name, message, identity = preview.result.identity] {
                if (audit)
                    audit->add(host, name, QStringLiteral("Failed"), identity.value_or(noIdentity), message);
                publish([message](RemediationWorkspaceModel& page) { page.issue_ = message; });
            });
        }
        context.postAlways([self] {
            if (self)
                self->finishJob();
        });
    });
}

void RemediationWorkspaceModel::runMacExecution(MacAction action, QUuid revision, QList<Candidate> candidates)
{
    // The target may have changed between queueing and this call. Nothing is moved then, but the
    // job must still be ended.
    if (!model_ || model_->targetRevision() != revision) {
        finishJob();
        return;
    }
    const QString user = host::loginName();
    // Each file stands alone: if the second of three is refused, the first and third are still
    // moved, and the trail gets three entries.
    for (const Candidate& candidate : candidates) {
        const QString name = candidate.name();
        try {
            candidate.moveToTrash(action.directory());
            if (audit_)
                audit_->add(QStringLiteral("This Mac"), action.title(), QStringLiteral("Success"), user,
                            QStringLiteral("Moved %1 to Trash.").arg(name));
        } catch (const Error& error) {
            if (audit_)
                audit_->add(QStringLiteral("This Mac"), action.title(), QStringLiteral("Failed"), user,
                            name + QStringLiteral(": ") + error.description());
        }
    }
    // The candidates are spent, so the next cleanup has to start with a new preview.
    resetPreview();
    finishJob();
}

void RemediationWorkspaceModel::finishJob()
{
    working_ = false;
    emit changed();
}

AgentRemediationRequestModel::Record RemediationWorkspaceModel::agentRecord(const FleetDevice& device) const
{
    // Captures guarded pointers and the device name but not `this`, so the function can be called
    // after this object is gone. The account is read at the time of each entry, not when the
    // function is made.
    return [audit = audit_, console = console_, target = device.name](const QString& action, const QString& result,
                                                                     const QString& detail) {
        if (!audit)
            return;
        const QString identity = console && console->account() ? console->account()->displayName : noIdentity;
        audit->add(target, action, result, identity, detail);
    };
}

} // namespace ov
