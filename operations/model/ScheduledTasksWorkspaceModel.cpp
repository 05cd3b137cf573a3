/*
 * Shows the scheduled tasks of one target and applies changes to them, one job at a time. Listing
 * and changing both go through load(), which runs the apply function in a task and hands a
 * complete new snapshot to finish(). A change that needs an answer first is kept in operation_ by
 * edit() or requestConfirmation(), until saveSchedule() or acceptConfirmation() starts it. What
 * the buttons allow is computed from the snapshot, the selection and the running job, so a view
 * asks again after changed().
 */
#include "operations/model/ScheduledTasksWorkspaceModel.h"

#include "platform/Error.h"

#include <QPointer>

namespace ov {

namespace {

// Accepts ASCII digits only. toInt() alone would also take text such as "+9".
bool isTwoDigits(const QString& part)
{
    return part.size() == 2 && part.at(0).unicode() >= u'0' && part.at(0).unicode() <= u'9'
        && part.at(1).unicode() >= u'0' && part.at(1).unicode() <= u'9';
}

} // namespace

ScheduledTasksWorkspaceModel::ScheduledTasksWorkspaceModel(std::optional<ScheduledTaskTarget> target,
                                                           QString targetLabel, Apply apply, QObject* parent)
    : QObject(parent), target_(std::move(target)), targetLabel_(std::move(targetLabel)), apply_(std::move(apply))
{
    // An apply function given by the caller replaces the call on the target; this default is used
    // when none was passed.
    if (!apply_) {
        apply_ = [](const ScheduledTaskTarget& target, ScheduledTaskChange change,
                    const std::optional<ScheduledTaskTime>& time, std::stop_token stop) {
            return target.apply(change, time, std::move(stop));
        };
    }
}

ScheduledTasksWorkspaceModel::~ScheduledTasksWorkspaceModel()
{
    working_.cancel();
}

void ScheduledTasksWorkspaceModel::setSelection(const std::optional<QString>& id)
{
    if (selection_ == id)
        return;
    selection_ = id;
    emit changed();
}

void ScheduledTasksWorkspaceModel::setQuery(const QString& query)
{
    if (query_ == query)
        return;
    query_ = query;
    emit changed();
}

void ScheduledTasksWorkspaceModel::setTimeText(const QString& text)
{
    if (timeText_ == text)
        return;
    timeText_ = text;
    emit changed();
}

// Searched in the current snapshot on each call, so the entry is as fresh as the last load, and an
// id that has vanished gives none.
std::optional<ScheduledTaskEntry> ScheduledTasksWorkspaceModel::selectedTask() const
{
    if (!snapshot_ || !selection_)
        return std::nullopt;
    for (const ScheduledTaskEntry& task : snapshot_->tasks) {
        if (task.id == *selection_)
            return task;
    }
    return std::nullopt;
}

QList<ScheduledTaskEntry> ScheduledTasksWorkspaceModel::visibleTasks() const
{
    if (!snapshot_)
        return {};
    // A query of blanks counts as no query and shows all tasks.
    const QString needle = query_.trimmed();
    if (needle.isEmpty())
        return snapshot_->tasks;
    QList<ScheduledTaskEntry> visible;
    for (const ScheduledTaskEntry& task : snapshot_->tasks) {
        if (task.name.contains(needle, Qt::CaseInsensitive) || task.id.contains(needle, Qt::CaseInsensitive))
            visible << task;
    }
    return visible;
}

QString ScheduledTasksWorkspaceModel::subtitle() const
{
    return targetLabel_ + QStringLiteral(" · ") + (target_ ? target_->platform() : QStringLiteral("Connect to a target"));
}

// Checks the form and leaves the range to ScheduledTaskTime::make(). "09:30" is passed on as 9 and
// 30, "9:30" and "09:30:00" are refused here, and "25:00" has the right form and reaches make().
std::optional<ScheduledTaskTime> ScheduledTasksWorkspaceModel::scheduleTime(const QString& text)
{
    const QStringList parts = text.split(u':', Qt::KeepEmptyParts);
    if (parts.size() != 2 || !isTwoDigits(parts.at(0)) || !isTwoDigits(parts.at(1)))
        return std::nullopt;
    return ScheduledTaskTime::make(parts.at(0).toInt(), parts.at(1).toInt());
}

QString ScheduledTasksWorkspaceModel::nextRunText(const ScheduledTaskEntry& task)
{
    if (task.nextRun)
        return *task.nextRun;
    // Used only when the target reports no next run: hour 7 and minute 5 give "Daily 07:05". A
    // disabled task gets the dash, since its time would promise a run that is not due.
    if (task.hour && task.minute && !isDisabled(task))
        return QString::asprintf("Daily %02lld:%02lld", static_cast<long long>(*task.hour),
                                 static_cast<long long>(*task.minute));
    return QStringLiteral("—");
}

bool ScheduledTasksWorkspaceModel::isDisabled(const ScheduledTaskEntry& task)
{
    return task.state.toLower() == QLatin1String("disabled");
}

bool ScheduledTasksWorkspaceModel::selectedApproved() const
{
    const std::optional<ScheduledTaskEntry> task = selectedTask();
    return task && task->approved;
}

bool ScheduledTasksWorkspaceModel::canRefresh() const
{
    return target_ && !isWorking();
}

bool ScheduledTasksWorkspaceModel::showsInstall() const
{
    // Before the first snapshot it is unknown whether the task is reserved, so installing is not
    // offered yet.
    return snapshot_ && !snapshot_->reserved;
}

bool ScheduledTasksWorkspaceModel::canInstall() const
{
    return showsInstall() && !isWorking();
}

bool ScheduledTasksWorkspaceModel::canRun() const
{
    // selectedApproved() must come first: it guarantees that selectedTask() holds a value before
    // it is dereferenced.
    return selectedApproved() && !isDisabled(*selectedTask()) && !isWorking();
}

bool ScheduledTasksWorkspaceModel::canEnable() const
{
    return selectedApproved() && isDisabled(*selectedTask()) && !isWorking();
}

bool ScheduledTasksWorkspaceModel::canDisable() const
{
    return canRun();
}

bool ScheduledTasksWorkspaceModel::canEditSchedule() const
{
    return selectedApproved() && !isWorking();
}

// Does nothing without a target or while a job runs, so callers need not check. The previous
// message and error are cleared at the start, while the old snapshot stays visible until a new one
// arrives.
void ScheduledTasksWorkspaceModel::load(ScheduledTaskChange change, const std::optional<ScheduledTaskTime>& time)
{
    if (!target_ || isWorking())
        return;
    error_.reset();
    message_.reset();

    // The callbacks check this pointer, and the task works on copies of the target and the apply
    // function, so neither depends on this object staying alive.
    const QPointer<ScheduledTasksWorkspaceModel> self(this);
    working_ = startTask(this, [self, target = *target_, apply = apply_, change, time](const TaskContext& task) {
        try {
            const ScheduledTaskSnapshot result = apply(target, change, time, task.stopToken());
            // Dropped when the job has been cancelled meanwhile.
            task.post([self, change, result] {
                if (self)
                    self->finish(change, result);
            });
        } catch (const Cancelled&) {
        } catch (const std::exception& failure) {
            task.post([self, text = describe(failure)] {
                if (self)
                    self->error_ = text;
            });
        }
        // Runs after a cancelled job too. The callbacks for success and failure emit nothing
        // themselves; this one signal covers their changes and the end of the job.
        task.postAlways([self] {
            if (!self)
                return;
            self->working_ = {};
            emit self->changed();
        });
    });
    emit changed();
}

void ScheduledTasksWorkspaceModel::finish(ScheduledTaskChange change, const ScheduledTaskSnapshot& result)
{
    snapshot_ = result;
    message_ = result.message;
    // After an install, or with nothing selected, the first approved task is selected, if there is
    // one. Otherwise the selection is kept as long as its id is in the new snapshot.
    if (change == ScheduledTaskChange::install || !selection_) {
        selection_.reset();
        for (const ScheduledTaskEntry& task : result.tasks) {
            if (task.approved) {
                selection_ = task.id;
                break;
            }
        }
    } else if (!selectedTask()) {
        selection_.reset();
    }
}

void ScheduledTasksWorkspaceModel::edit(ScheduledTaskChange change)
{
    operation_ = change;
    const std::optional<ScheduledTaskEntry> task = selectedTask();
    const bool approved = task && task->approved;
    // Hour and minute fall back separately to 9 and 0. An approved task at 7:05 opens the editor
    // with "07:05"; without an approved task it opens with "09:00".
    const qint64 hour = approved && task->hour ? *task->hour : 9;
    const qint64 minute = approved && task->minute ? *task->minute : 0;
    timeText_ = QString::asprintf("%02lld:%02lld", static_cast<long long>(hour), static_cast<long long>(minute));
    editingTime_ = true;
    emit changed();
}

void ScheduledTasksWorkspaceModel::requestConfirmation(ScheduledTaskChange change)
{
    // Only remembers the change; nothing is applied until acceptConfirmation() passes it to
    // load().
    operation_ = change;
    confirm_ = true;
    emit changed();
}

QString ScheduledTasksWorkspaceModel::confirmationTitle() const
{
    return QStringLiteral("Apply to %1?").arg(targetLabel_);
}

QString ScheduledTasksWorkspaceModel::confirmationMessage() const
{
    const std::optional<ScheduledTaskEntry> task = selectedTask();
    // Without an approved selection the change concerns the managed task, so its fixed name is
    // shown.
    return task && task->approved ? task->name : managedMacTaskName;
}

QString ScheduledTasksWorkspaceModel::confirmationButton() const
{
    if (operation_ == ScheduledTaskChange::run)
        return QStringLiteral("Run Now");
    if (operation_ == ScheduledTaskChange::enable)
        return QStringLiteral("Enable Task");
    if (operation_ == ScheduledTaskChange::disable)
        return QStringLiteral("Disable Task");
    return QStringLiteral("Apply");
}

void ScheduledTasksWorkspaceModel::acceptConfirmation()
{
    // Lowered before the load, so a dismissConfirmation() that follows finds nothing to do.
    confirm_ = false;
    emit changed();
    if (operation_)
        load(*operation_);
}

void ScheduledTasksWorkspaceModel::dismissConfirmation()
{
    if (!confirm_)
        return;
    confirm_ = false;
    emit changed();
}

void ScheduledTasksWorkspaceModel::saveSchedule()
{
    const std::optional<ScheduledTaskTime> time = scheduleTime();
    // An invalid time leaves the editor open with its text, so that it can be corrected.
    if (!operation_ || !time)
        return;
    editingTime_ = false;
    emit changed();
    load(*operation_, time);
}

void ScheduledTasksWorkspaceModel::cancelSchedule()
{
    if (!editingTime_)
        return;
    editingTime_ = false;
    emit changed();
}

void ScheduledTasksWorkspaceModel::shown()
{
    // Loads only while there is no snapshot: returning to the page keeps the list, and a first
    // load that failed is tried again.
    if (target_ && !snapshot_)
        load(ScheduledTaskChange::list);
}

void ScheduledTasksWorkspaceModel::hidden()
{
    // A result that arrives after this is dropped, but the closing callback in load() still resets
    // working_, so shown() can load again later.
    working_.cancel();
}

} // namespace ov
