#include "workspace/LocalWorkspaceModel.h"

#include "collect/mac/LocalDiagnosticsAdministrator.h"
#include "platform/Error.h"

#include <QScopeGuard>

namespace ov {

namespace {

QString describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->description();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

LocalWorkspaceModel::LocalWorkspaceModel(QObject* parent) : LocalWorkspaceModel(Environment{}, parent) {}

LocalWorkspaceModel::LocalWorkspaceModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
}

void LocalWorkspaceModel::setIssue(std::optional<QString> issue)
{
    assign(&WorkspaceState::issue, std::move(issue), &LocalWorkspaceModel::issueChanged);
}

void LocalWorkspaceModel::startOperation(std::function<void(const TaskContext&)> work, std::function<void()> end)
{
    const quint64 serial = ++taskSerial_;
    task_ = startTask(this, [this, serial, work = std::move(work), end = std::move(end)](const TaskContext& context) {
        // Only the posted functions touch the model, on its own thread.
        const auto finish = qScopeGuard([&] {
            context.postAlways([this, serial, end] {
                end();
                if (serial == taskSerial_)
                    task_ = TaskHandle();
                emit changed();
            });
        });
        work(context);
    });
}

void LocalWorkspaceModel::cancelTask()
{
    // The handle stays until the cancelled task has ended.
    if (task_.isValid())
        task_.cancel();
}

void LocalWorkspaceModel::editTarget()
{
    cancelTask();
    modifyPrivate([](WorkspaceState& s) { s.targetIsEdited = true; });
    assign(&WorkspaceState::targetRevision, QUuid::createUuid(), &LocalWorkspaceModel::targetRevisionChanged);
    assign(&WorkspaceState::detections, Detections(), &LocalWorkspaceModel::detectionsChanged);
    assign(&WorkspaceState::readings, {}, &LocalWorkspaceModel::readingsChanged);
    assign(&WorkspaceState::failures, {}, &LocalWorkspaceModel::failuresChanged);
    assign(&WorkspaceState::managedDevice, {}, &LocalWorkspaceModel::managedDeviceChanged);
    modifyPrivate([](WorkspaceState& s) {
        s.canRequestManagedScans = false;
        s.directWinRM.reset();
        s.configuredWinRM.reset();
    });
    assign(&WorkspaceState::issue, {}, &LocalWorkspaceModel::issueChanged);
}

void LocalWorkspaceModel::signOut()
{
    if (state_.target.isLocal())
        return;
    if (!state_.managedDevice && !state_.isProbing)
        return;
    const bool direct = state_.directWinRM.has_value();
    if (!direct)
        cancelTask();
    if (!direct && !state_.sshAuthPassed()) {
        // These came through the service and go with the operator.
        assign(&WorkspaceState::readings, {}, &LocalWorkspaceModel::readingsChanged);
        assign(&WorkspaceState::failures, {}, &LocalWorkspaceModel::failuresChanged);
        modify([](WorkspaceState& s) { s.detections.remove(DetectionMethod::management); },
               &LocalWorkspaceModel::detectionsChanged);
    }
    assign(&WorkspaceState::managedDevice, {}, &LocalWorkspaceModel::managedDeviceChanged);
    modifyPrivate([](WorkspaceState& s) { s.canRequestManagedScans = false; });
    modify([](WorkspaceState& s) { s.detections.remove(DetectionMethod::agent); },
           &LocalWorkspaceModel::detectionsChanged);
}

void LocalWorkspaceModel::refreshHistory()
{
    try {
        QList<LocalSnapshot> history = environment_.snapshotStore().history();
        assign(&WorkspaceState::history, std::move(history), &LocalWorkspaceModel::historyChanged);
    } catch (const std::exception& error) {
        setIssue(describe(error));
    }
}

void LocalWorkspaceModel::runAdministratorHealth(const ScanOptions& options, const std::optional<API>& api)
{
    Q_UNUSED(api)
    if (task_.isValid() || !state_.target.isLocal() || !state_.canCollect(DiagnosticPage::health))
        return;
    assign(&WorkspaceState::active, std::optional<DiagnosticPage>(DiagnosticPage::health),
           &LocalWorkspaceModel::activeChanged);
    assign(&WorkspaceState::count, 0, &LocalWorkspaceModel::countChanged);
    assign(&WorkspaceState::total, 1, &LocalWorkspaceModel::totalChanged);
    assign(&WorkspaceState::issue, {}, &LocalWorkspaceModel::issueChanged);
    modify([](WorkspaceState& s) { s.failures.remove(DiagnosticPage::health); },
           &LocalWorkspaceModel::failuresChanged);

    const LocalDiagnostics::LocalSources local = environment_.local;
    const Clock* clock = environment_.clock;
    startOperation(
        [this, options, local, clock](const TaskContext& context) {
            try {
                // Blocks while the approval prompt is open; cancelling the run
                // ends the helper through the command runner.
                const std::optional<DiagnosticBlock> administrator =
                    LocalDiagnostics::administratorHealth(context.stopToken());
                if (!administrator)
                    return;
                const LocalReading page = LocalDiagnostics::read(DiagnosticPage::health, options, std::nullopt,
                                                                 context.stopToken(), local);
                context.throwIfCancelled();
                QList<DiagnosticBlock> blocks{*administrator};
                blocks += page.blocks;
                context.post([this, clock, blocks = std::move(blocks)] {
                    modify(
                        [&](WorkspaceState& s) {
                            s.readings.insert(DiagnosticPage::health,
                                              LocalReading{DiagnosticPage::health, clock->currentDateTime(), blocks});
                        },
                        &LocalWorkspaceModel::readingsChanged);
                    assign(&WorkspaceState::count, 1, &LocalWorkspaceModel::countChanged);
                });
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& error) {
                // Dropped by the task layer when the run was cancelled meanwhile.
                context.post([this, text = describe(error)] {
                    modify([&](WorkspaceState& s) { s.failures.insert(DiagnosticPage::health, text); },
                           &LocalWorkspaceModel::failuresChanged);
                });
            }
        },
        [this] { assign(&WorkspaceState::active, {}, &LocalWorkspaceModel::activeChanged); });
}

} // namespace ov
