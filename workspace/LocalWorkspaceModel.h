#pragma once

#include "collect/mac/LocalDiagnosticsRead.h"
#include "collect/mac/ScanOptions.h"
#include "diagnostics/model/SnapshotStore.h"
#include "platform/Clock.h"
#include "platform/Task.h"
#include "service/API.h"
#include "workspace/LocalAgentEvidence.h"
#include "workspace/ProbeRun.h"
#include "workspace/TargetProbe.h"
#include "workspace/WorkspaceState.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace ov {

// The one model of the workspace: the current target and all that is known
// about it, and its one running operation (probe, scan or administrator
// checks). Lives on the GUI thread; every change of a published property
// emits its signal and then changed(). The rules themselves are those of
// WorkspaceState, callable without a model.
//
// Work runs in tasks of the task layer. A task captures the values it needs
// when it starts and posts its results; a post arriving after the model is
// gone is dropped. Releasing the model does not cancel a running task.
class LocalWorkspaceModel final : public QObject {
    Q_OBJECT

public:
    // Where the model's work reads from. The console uses the defaults; tests
    // hand in a tool root, a store of their own and a manual clock.
    struct Environment {
        // This Mac's tools, and the ssh client of SSH targets.
        LocalDiagnostics::LocalSources local;
        TargetProbe::Environment network;
        AgentSearch agent;
        std::function<SnapshotStore()> snapshotStore = [] { return SnapshotStore::local(); };
        const Clock* clock = &Clock::system();
        // The roots a WinRM HTTPS endpoint must chain to; tests trust their CA.
        HttpsConfiguration winRMHttps;
        // Times the waits of agent requests: the boot-time clock, so a
        // suspend counts against a deadline.
        const Clock* agentClock = &Clock::continuous();
    };

    explicit LocalWorkspaceModel(QObject* parent = nullptr);
    explicit LocalWorkspaceModel(Environment environment, QObject* parent = nullptr);

    // Published properties.
    const QHash<DiagnosticPage, LocalReading>& readings() const { return state_.readings; }
    const QList<LocalSnapshot>& history() const { return state_.history; }
    const std::optional<DiagnosticPage>& active() const { return state_.active; }
    const ProbeTarget& target() const { return state_.target; }
    const Detections& detections() const { return state_.detections; }
    const std::optional<FleetDevice>& managedDevice() const { return state_.managedDevice; }
    bool isProbing() const { return state_.isProbing; }
    const QHash<DiagnosticPage, QString>& failures() const { return state_.failures; }
    int count() const { return state_.count; }
    int total() const { return state_.total; }
    const QUuid& targetRevision() const { return state_.targetRevision; }
    const std::optional<QString>& issue() const { return state_.issue; }
    // The window sets it to a target-resolution error and clears it when the
    // status line is dismissed.
    void setIssue(std::optional<QString> issue);

    const WorkspaceState& state() const { return state_; }
    // An operation runs (or has been cancelled and not yet ended).
    bool hasTask() const { return task_.isValid(); }

    // Derived rules, read on each call.
    bool isWindowsTarget() const { return state_.isWindowsTarget(); }
    bool canCollect(DiagnosticPage page) const { return state_.canCollect(page); }
    bool canCollectSections() const { return state_.canCollectSections(); }
    QString collectionRequirement() const { return state_.collectionRequirement(); }
    quint16 winRMPort() const { return state_.winRMPort(); }
    std::optional<DirectWinRM> remediationConnection() const { return state_.remediationConnection(); }
    std::optional<ScheduledTaskTarget> scheduledTaskTarget() const { return state_.scheduledTaskTarget(); }
    bool canRemediateThisMac() const { return state_.canRemediateThisMac(); }
    std::optional<QString> remoteIdentity() const { return state_.remoteIdentity(); }

    // Probes `target` as the model's one operation: resets what is known of
    // the target, then gathers its evidence and its dashboard reading, and
    // summarises that reading to the service when the service was reached.
    // Does nothing while an operation runs.
    void probe(const ProbeTarget& target, const ScanOptions& options, const std::optional<API>& api,
               bool canRequestDiagnostics, const std::optional<WinRMConfiguration>& winRM);

    // The target text no longer names the current target: cancels the running
    // operation and forgets everything learned about the target, which stays
    // as it was until the next probe.
    void editTarget();
    // The operator signed out: drops what came through the service, keeping a
    // target that does not depend on it usable.
    void signOut();
    // Reloads the snapshot history on a worker; the list changes when the
    // listing is done. On failure keeps the old list and sets issue. Does
    // nothing while a listing runs.
    void refreshHistory();
    // A history listing runs.
    bool isRefreshingHistory() const { return historyTask_.isValid(); }
    // The health page of This Mac with the administrator checks first. `api`
    // is not used: nothing is sent to the service.
    void runAdministratorHealth(const ScanOptions& options, const std::optional<API>& api);

    // Collects `pages` in page order as the model's one operation, each over
    // the transport the target has, publishing readings and failures as they
    // come; with `save`, then writes a snapshot, failed pages included. Sends
    // the inventory summary when `api` is given. Does nothing (not even to
    // issue or count) while an operation runs, for no pages, or when no page
    // at all can be collected.
    void run(const QSet<DiagnosticPage>& pages, const ScanOptions& options, const std::optional<API>& api, bool save);
    // Writes a snapshot of the current readings of `pages`; issue tells why not.
    void saveCurrent(const QSet<DiagnosticPage>& pages);
    // Cancels the running operation, whichever it is; it ends by itself.
    void cancel();

signals:
    void readingsChanged();
    void historyChanged();
    void activeChanged();
    void targetChanged();
    void detectionsChanged();
    void managedDeviceChanged();
    void isProbingChanged();
    void failuresChanged();
    void countChanged();
    void totalChanged();
    void targetRevisionChanged();
    void issueChanged();
    // A history listing started or ended.
    void refreshingHistoryChanged();
    // After any change of the state, private parts included: what the derived
    // rules read has changed.
    void changed();

private:
    // Tests seed the state and start stand-in operations through it.
    friend struct WorkspaceModelAccess;

    // Applies `change` and announces the properties it touched, then changed().
    void update(WorkspaceProperties properties, const WorkspaceChange& change);

    // Starts `work` as the model's one operation. `end` runs on the GUI thread
    // once the work has returned, however it ended, told whether the operation
    // was cancelled; the handle is cleared before it runs.
    void startOperation(std::function<void(const TaskContext&)> work, std::function<void(bool cancelled)> end);
    // What a probe's or a scan's task publishes goes through this.
    ProbeRun::Deliver deliverer();
    void cancelTask();
    // Lists the history again once the running listing is done: it may have
    // read the folder before the last write.
    void refreshHistoryAfterWrite();
    // Writes one snapshot of `readings`; problems go to issue.
    void saveSnapshot(const QList<LocalReading>& readings);

    Environment environment_;
    WorkspaceState state_;
    TaskHandle task_;
    quint64 taskSerial_ = 0;
    // The history listing, apart from the one operation: a save may need it
    // while a scan runs.
    TaskHandle historyTask_;
    bool historyIsStale_ = false;
};

} // namespace ov
