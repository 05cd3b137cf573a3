/*
 * Holds the workspace's state on the model's thread and runs probes, scans and history loads as
 * background tasks. A worker gets a copy of the state and sends its changes back to update, which
 * applies them and emits the signals. Probes, section scans and the administrator health run share
 * one task slot, so a new one is ignored until the last has reached its end step; history loads
 * have a slot of their own. Saving a snapshot leads to a fresh history load.
 */
#include "workspace/LocalWorkspaceModel.h"

#include "collect/mac/LocalDiagnosticsAdministrator.h"
#include "platform/Error.h"
#include "workspace/RemoteProbe.h"
#include "workspace/ScanRun.h"
#include "workspace/TargetInventory.h"

#include <QScopeGuard>

namespace ov {

using P = WorkspaceProperty;

LocalWorkspaceModel::LocalWorkspaceModel(QObject* parent) : LocalWorkspaceModel(Environment{}, parent) {}

LocalWorkspaceModel::LocalWorkspaceModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
}

// The flags only choose which signals go out; they are not checked against what the change
// touched. A field without a flag, such as directWinRM, is announced by changed() alone, so a
// caller has to name each flagged property it alters.
void LocalWorkspaceModel::update(WorkspaceProperties properties, const WorkspaceChange& change)
{
    // The whole change is applied before the first signal, so a handler never sees half of it.
    change(state_);
    // In declaration order.
    const std::pair<WorkspaceProperty, void (LocalWorkspaceModel::*)()> signalsByProperty[] = {
        {P::readings, &LocalWorkspaceModel::readingsChanged},
        {P::history, &LocalWorkspaceModel::historyChanged},
        {P::active, &LocalWorkspaceModel::activeChanged},
        {P::target, &LocalWorkspaceModel::targetChanged},
        {P::detections, &LocalWorkspaceModel::detectionsChanged},
        {P::managedDevice, &LocalWorkspaceModel::managedDeviceChanged},
        {P::isProbing, &LocalWorkspaceModel::isProbingChanged},
        {P::failures, &LocalWorkspaceModel::failuresChanged},
        {P::count, &LocalWorkspaceModel::countChanged},
        {P::total, &LocalWorkspaceModel::totalChanged},
        {P::targetRevision, &LocalWorkspaceModel::targetRevisionChanged},
        {P::issue, &LocalWorkspaceModel::issueChanged},
    };
    for (const auto& [property, signal] : signalsByProperty)
        if (properties.testFlag(property))
            emit(this->*signal)();
    emit changed();
}

void LocalWorkspaceModel::setIssue(std::optional<QString> issue)
{
    // Capturing by reference is enough here because update runs the change before it returns.
    update(P::issue, [&](WorkspaceState& s) { s.issue = std::move(issue); });
}

// Runs work on a task and end on the model's thread afterwards. The callers check that the slot is
// free before they call this.
void LocalWorkspaceModel::startOperation(std::function<void(const TaskContext&)> work,
                                         std::function<void(bool cancelled)> end)
{
    // Numbers the operation, so that its end step can tell whether task_ still belongs to it.
    const quint64 serial = ++taskSerial_;
    // The guard posts the end step whether work returns or throws. It uses postAlways because the
    // end step must also run after a cancellation, when ordinary posts are dropped; without it the
    // slot would stay taken.
    task_ = startTask(this, [this, serial, work = std::move(work), end = std::move(end)](const TaskContext& context) {
        // Only the posted functions touch the model, on its own thread.
        const auto finish = qScopeGuard([&] {
            context.postAlways([this, serial, end] {
                // The handle goes first: observers of the end step (the window
                // starts its dashboard scan when a probe ends) may start the
                // next operation from their handlers.
                const bool cancelled = task_.isCancelled();
                // A newer operation may hold the slot by now, and its handle must not be wiped.
                // The cancelled flag is read before this, while the handle is still there.
                if (serial == taskSerial_)
                    task_ = TaskHandle();
                end(cancelled);
                emit changed();
            });
        });
        work(context);
    });
}

// A ProbeRun gets this function instead of the model, so its changes pass through update and raise
// the same signals as the model's own.
ProbeRun::Deliver LocalWorkspaceModel::deliverer()
{
    return [this](WorkspaceProperties properties, const WorkspaceChange& change) { update(properties, change); };
}

// Only asks the task to stop. Until its end step has cleared the handle, probe and run go on
// refusing new work.
void LocalWorkspaceModel::cancelTask()
{
    // The handle stays until the cancelled task has ended.
    if (task_.isValid())
        task_.cancel();
}

// Resets the state for the target in one change, then collects the dashboard on a task: locally
// for this Mac, through RemoteProbe for anything else. The outcome arrives as detection rows and
// readings, or as an issue when it fails.
void LocalWorkspaceModel::probe(const ProbeTarget& target, const ScanOptions& options, const std::optional<API>& api,
                                bool canRequestDiagnostics, const std::optional<WinRMConfiguration>& winRM)
{
    if (task_.isValid())
        return;
    update(P::targetRevision | P::readings | P::failures | P::target | P::detections | P::managedDevice | P::issue
               | P::isProbing | P::active | P::count | P::total,
           [&](WorkspaceState& s) {
               // A new random id each time, so probing the same target again also gives a
               // different revision.
               s.targetRevision = QUuid::createUuid();
               // Probing the same target again without a WinRM configuration keeps its other
               // pages, their failures and the configuration given earlier; only the dashboard is
               // dropped further down. A new target or a new configuration clears them all, since
               // the old readings may have come from elsewhere or by another route.
               if (!(target == s.target) || winRM) {
                   s.readings.clear();
                   s.failures.clear();
                   s.configuredWinRM.reset();
               }
               if (winRM)
                   s.configuredWinRM = *winRM;
               s.directWinRM.reset();
               s.target = target;
               s.targetIsEdited = false;
               s.detections.clear();
               s.readings.remove(DiagnosticPage::dashboard);
               s.managedDevice.reset();
               s.canRequestManagedScans = false;
               s.failures.remove(DiagnosticPage::dashboard);
               s.issue.reset();
               s.isProbing = true;
               s.active = DiagnosticPage::dashboard;
               s.count = 0;
               s.total = 1;
           });

    // The task's own copy of what it may read; the history is not its business.
    WorkspaceState start = state_;
    start.history.clear();
    RemoteProbe remote;
    // A managed target brings its enrollment id along with the host. A local target sets neither,
    // as the local branch of the task does not read them.
    if (const auto* r = target.remote()) {
        remote.host = r->host;
        remote.ssh = r->ssh;
    } else if (const auto* m = target.managed()) {
        remote.host = m->host;
        remote.managedDeviceID = m->id;
    }
    remote.options = options;
    remote.api = api;
    remote.canRequestDiagnostics = canRequestDiagnostics;
    remote.sources = RemoteProbe::Sources{environment_.local, environment_.network, environment_.clock,
                                          environment_.winRMHttps, environment_.agentClock};
    const AgentSearch agent = environment_.agent;
    const ProbeRun::Deliver deliver = deliverer();

    // The lambda is mutable because the copied state is moved into the run.
    startOperation(
        [start = std::move(start), remote = std::move(remote), agent, deliver](const TaskContext& context) mutable {
            ProbeRun run(context, std::move(start), deliver);
            try {
                run.checkCancellation();
                if (run.state().target.isLocal()) {
                    LocalReading reading = LocalDiagnostics::read(DiagnosticPage::dashboard, remote.options,
                                                                  std::nullopt, run.stopToken(), remote.sources.local);
                    // Checked again after the slow read, so that a probe cancelled meanwhile stops
                    // before it looks for the agent.
                    run.checkCancellation();
                    const DetectionResult agentRow = localAgentEvidence(agent);
                    // Rows and reading go out as one change, so the management row never says that
                    // data was returned before the dashboard is there.
                    run.publish(P::detections | P::readings, [reading = std::move(reading), agentRow](WorkspaceState& s) {
                        for (DetectionMethod method : DetectionMethod::allCases())
                            if (method != DetectionMethod::management && method != DetectionMethod::agent)
                                s.detections.insert(method, DetectionResult(DetectionState::notApplicable,
                                                                            QStringLiteral("This Mac is collected locally.")));
                        s.detections.insert(DetectionMethod::management,
                                            DetectionResult(DetectionState::pass,
                                                            QStringLiteral("Native local diagnostics returned data.")));
                        s.detections.insert(DetectionMethod::agent, agentRow);
                        s.readings.insert(DiagnosticPage::dashboard, reading);
                    });
                } else {
                    remote.run(run);
                }
                run.publish(P::count, [](WorkspaceState& s) { s.count = 1; });

                // Results are read back from the run's own state, because state_ belongs to the
                // model's thread.
                const WorkspaceState& s = run.state();
                const auto management = s.detections.constFind(DetectionMethod::management);
                const auto dashboard = s.readings.constFind(DiagnosticPage::dashboard);
                // The inventory is published only for a signed-in operator, and only when the
                // management row passed and there is a dashboard to send. A remote probe that
                // merely found the host sends nothing.
                if (remote.api && management != s.detections.constEnd() && management->state == DetectionState::pass
                    && dashboard != s.readings.constEnd()) {
                    // What did not come through the service is not reported as that device.
                    const std::optional<FleetDevice> managed =
                        s.directWinRM || s.sshAuthPassed() ? std::nullopt : s.managedDevice;
                    PortalInventory::publish({*dashboard}, s.target, managed, s.isWindowsTarget(), *remote.api,
                                             run.stopToken());
                }
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& error) {
                // Dropped when the probe was cancelled meanwhile.
                const QString text = describe(error);
                // The failure is shown twice: as the management row and as the workspace's issue.
                run.publish(P::detections | P::issue, [text](WorkspaceState& s) {
                    s.detections.insert(DetectionMethod::management, DetectionResult(DetectionState::fail, text));
                    s.issue = text;
                });
            }
        },
        [this](bool cancelled) {
            // A cancelled probe may have delivered only some of its rows, so the rows and the
            // device are dropped together. Readings already delivered stay. When the probe ran to
            // its end, only the activity flags change.
            update(P::active | P::isProbing | (cancelled ? P::detections | P::managedDevice : P::none),
                   [cancelled](WorkspaceState& s) {
                       if (cancelled) {
                           s.detections.clear();
                           s.managedDevice.reset();
                       }
                       s.active.reset();
                       s.isProbing = false;
                   });
        });
}

void LocalWorkspaceModel::editTarget()
{
    // Cancelling comes first, so that results still on their way are dropped instead of landing in
    // the cleared state. The active page and isProbing are left to the end step of the cancelled
    // task.
    cancelTask();
    update(P::targetRevision | P::detections | P::readings | P::failures | P::managedDevice | P::issue,
           [](WorkspaceState& s) {
               s.targetRevision = QUuid::createUuid();
               // The target itself keeps its old value; this flag marks it as edited until the
               // next probe sets a target.
               s.targetIsEdited = true;
               s.detections.clear();
               s.readings.clear();
               s.failures.clear();
               s.managedDevice.reset();
               s.canRequestManagedScans = false;
               s.directWinRM.reset();
               s.configuredWinRM.reset();
               s.issue.reset();
           });
}

void LocalWorkspaceModel::signOut()
{
    if (state_.target.isLocal())
        return;
    // With no managed device and no probe under way there is nothing of the operator's to remove
    // here.
    if (!state_.managedDevice && !state_.isProbing)
        return;
    const bool direct = state_.directWinRM.has_value();
    // A direct WinRM run does not depend on the sign-in and may go on. Other work is cancelled,
    // even over SSH, although the results of a verified SSH login are kept below.
    if (!direct)
        cancelTask();
    // Readings, failures and the MGMT row that came through the service go
    // with the operator; those of direct WinRM or a verified SSH login stay.
    const bool fromService = !direct && !state_.sshAuthPassed();
    update(P::managedDevice | P::detections | (fromService ? P::readings | P::failures : P::none),
           [fromService](WorkspaceState& s) {
               if (fromService) {
                   s.readings.clear();
                   s.failures.clear();
                   s.detections.remove(DetectionMethod::management);
               }
               s.managedDevice.reset();
               s.canRequestManagedScans = false;
               // The agent row goes in each case, even when the readings stay, because it
               // describes an enrollment that was looked up for the operator.
               s.detections.remove(DetectionMethod::agent);
           });
}

// Loads the history on its own task, so it can run beside a probe or scan. A call during a load
// does nothing; refreshHistoryAfterWrite is the one that asks for a repeat.
void LocalWorkspaceModel::refreshHistory()
{
    if (historyTask_.isValid())
        return;
    // Decoding a full history takes seconds: it runs on a worker, which reads
    // the store and nothing else of the model.
    std::optional<SnapshotStore> store;
    try {
        // Opened on the model's thread, so the worker gets its own copy of the store and does not
        // touch environment_.
        store = environment_.snapshotStore();
    } catch (const std::exception& error) {
        setIssue(describe(error));
        return;
    }
    historyTask_ = startTask(this, [this, store = *store](const TaskContext& context) {
        const auto finish = qScopeGuard([&] {
            context.postAlways([this] {
                // The handle must be cleared before the repeat, since refreshHistory returns at
                // once while it is valid.
                historyTask_ = TaskHandle();
                emit refreshingHistoryChanged();
                // Several writes during one load set the same flag and cause a single further
                // load: three saves while loading give one repeat, which reads them all.
                if (historyIsStale_) {
                    historyIsStale_ = false;
                    refreshHistory();
                }
            });
        });
        try {
            QList<LocalSnapshot> history = store.history();
            // Posted before the guard posts the end step, which happens only when this function is
            // left.
            context.post([this, history = std::move(history)]() mutable {
                update(P::history, [&](WorkspaceState& s) { s.history = std::move(history); });
            });
        } catch (const std::exception& error) {
            context.post([this, text = describe(error)] { setIssue(text); });
        }
    });
    emit refreshingHistoryChanged();
}

void LocalWorkspaceModel::refreshHistoryAfterWrite()
{
    // A load under way may have read the store before the write, so its result cannot be relied on
    // to hold the new snapshot.
    if (historyTask_.isValid())
        historyIsStale_ = true;
    else
        refreshHistory();
}

// Puts the administrator's block in front of the ordinary health page. It applies to this Mac only
// and needs the task slot, like a probe.
void LocalWorkspaceModel::runAdministratorHealth(const ScanOptions& options, const std::optional<API>& api)
{
    Q_UNUSED(api)
    if (task_.isValid() || !state_.target.isLocal() || !state_.canCollect(DiagnosticPage::health))
        return;
    update(P::active | P::count | P::total | P::issue | P::failures, [](WorkspaceState& s) {
        s.active = DiagnosticPage::health;
        s.count = 0;
        s.total = 1;
        s.issue.reset();
        s.failures.remove(DiagnosticPage::health);
    });

    const LocalDiagnostics::LocalSources local = environment_.local;
    const Clock* clock = environment_.clock;
    startOperation(
        [this, options, local, clock](const TaskContext& context) {
            try {
                // Blocks while the approval prompt is open; cancelling the run
                // ends the helper through the command runner.
                const std::optional<DiagnosticBlock> administrator =
                    LocalDiagnostics::administratorHealth(context.stopToken());
                // Without an administrator block the run ends quietly: the earlier health reading
                // stays, no failure is recorded and the end step clears the active page.
                if (!administrator)
                    return;
                const LocalReading page = LocalDiagnostics::read(DiagnosticPage::health, options, std::nullopt,
                                                                 context.stopToken(), local);
                // Stops here if the run was cancelled during the read, before a reading is put
                // together.
                context.throwIfCancelled();
                QList<DiagnosticBlock> blocks{*administrator};
                blocks += page.blocks;
                context.post([this, clock, blocks = std::move(blocks)] {
                    update(P::readings | P::count, [&](WorkspaceState& s) {
                        // Replaces the whole health reading. Its time is taken from the clock when
                        // the result is stored, after both parts have been collected.
                        s.readings.insert(DiagnosticPage::health,
                                          LocalReading{DiagnosticPage::health, clock->currentDateTime(), blocks});
                        s.count = 1;
                    });
                });
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& error) {
                // Dropped by the task layer when the run was cancelled meanwhile.
                context.post([this, text = describe(error)] {
                    // Recorded against the health page, not as the workspace's issue, so an
                    // earlier health reading stays beside it.
                    update(P::failures, [&](WorkspaceState& s) { s.failures.insert(DiagnosticPage::health, text); });
                });
            }
        },
        [this](bool) { update(P::active, [](WorkspaceState& s) { s.active.reset(); }); });
}

// Collects the chosen pages of the current target through ScanRun and, when asked, saves the
// result as a snapshot.
void LocalWorkspaceModel::run(const QSet<DiagnosticPage>& pages, const ScanOptions& options,
                              const std::optional<API>& api, bool save)
{
    if (task_.isValid() || pages.isEmpty() || !state_.canCollectSections())
        return;
    ScanRun scan;
    // A QSet has no fixed order, so the pages are taken in the order of allCases. The first of
    // them becomes the active page below, which is why an empty set is refused above.
    for (DiagnosticPage page : DiagnosticPage::allCases())
        if (pages.contains(page))
            scan.pages.append(page);
    scan.options = options;
    scan.api = api;
    scan.save = save;
    scan.sources = ScanRun::Sources{environment_.local, environment_.clock, environment_.agentClock};
    scan.saveSnapshot = [this](QList<LocalReading> readings) { saveSnapshot(readings); };
    // This has to come before scan is moved into the task. For three chosen pages it sets the
    // progress to 0 of 3.
    update(P::count | P::total | P::issue | P::active, [&scan](WorkspaceState& s) {
        s.count = 0;
        s.total = int(scan.pages.size());
        s.issue.reset();
        s.active = scan.pages.first();
    });

    WorkspaceState start = state_;
    start.history.clear();
    const ProbeRun::Deliver deliver = deliverer();
    startOperation(
        [start = std::move(start), scan = std::move(scan), deliver](const TaskContext& context) mutable {
            ProbeRun run(context, std::move(start), deliver);
            // The snapshot is written on the model's thread, unless the scan
            // was cancelled by then.
            const auto save = std::move(scan.saveSnapshot);
            // Wraps the model's save function, so that ScanRun can call it from the worker.
            // Holding the context by reference is fine because the scan runs to its end inside
            // this lambda.
            scan.saveSnapshot = [&context, save](QList<LocalReading> readings) {
                context.post([save, readings = std::move(readings)] { save(readings); });
            };
            scan.run(run);
        },
        [this](bool) { update(P::active, [](WorkspaceState& s) { s.active.reset(); }); });
}

void LocalWorkspaceModel::saveSnapshot(const QList<LocalReading>& readings)
{
    // Clears the message of an earlier attempt, so that an issue left at the end belongs to this
    // one.
    setIssue(std::nullopt);
    if (readings.isEmpty()) {
        setIssue(QStringLiteral("Run a scan before saving a snapshot."));
        return;
    }
    // Snapshots of this Mac carry no host; others carry the target's label.
    const std::optional<QString> host =
        state_.target.isLocal() ? std::nullopt : std::optional<QString>(state_.target.label());
    try {
        const SnapshotStore store = environment_.snapshotStore();
        store.save(LocalSnapshot(readings, host));
    } catch (const std::exception& error) {
        setIssue(describe(error));
        return;
    }
    // Reached only after a successful save. The list is read again from the store instead of being
    // extended here.
    refreshHistoryAfterWrite();
}

void LocalWorkspaceModel::saveCurrent(const QSet<DiagnosticPage>& pages)
{
    QList<LocalReading> readings;
    // Chosen pages without a reading are skipped. If none is left, saveSnapshot gets an empty list
    // and reports that a scan is needed first.
    for (DiagnosticPage page : DiagnosticPage::allCases())
        if (pages.contains(page))
            if (const auto found = state_.readings.constFind(page); found != state_.readings.constEnd())
                readings.append(*found);
    saveSnapshot(readings);
}

void LocalWorkspaceModel::cancel()
{
    // Returns before the operation has ended, so the active page stays set until the end step. A
    // history load is not affected.
    cancelTask();
}

} // namespace ov
