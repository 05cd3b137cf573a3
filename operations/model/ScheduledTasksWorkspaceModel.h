#pragma once

#include "collect/windows/ScheduledTaskTarget.h"
#include "operations/records/ScheduledTaskChange.h"
#include "operations/records/ScheduledTaskSnapshot.h"
#include "operations/records/ScheduledTaskTime.h"
#include "platform/Task.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

namespace ov {

// What the Scheduled Tasks page does: the last task list of its target, the
// selection and search, the confirmation and the schedule sheet, and the one
// operation job. One model lives as long as one page; a new target gives a
// new page, so nothing of an old target survives.
class ScheduledTasksWorkspaceModel : public QObject {
    Q_OBJECT
public:
    // Runs one operation on a worker thread and blocks until it is done;
    // throws like ScheduledTaskTarget::apply. Tests hand in their own.
    using Apply = std::function<ScheduledTaskSnapshot(const ScheduledTaskTarget&, ScheduledTaskChange,
                                                      const std::optional<ScheduledTaskTime>&, std::stop_token)>;

    ScheduledTasksWorkspaceModel(std::optional<ScheduledTaskTarget> target, QString targetLabel, Apply apply = {},
                                 QObject* parent = nullptr);
    // Cancels a running operation; its result is dropped.
    ~ScheduledTasksWorkspaceModel() override;

    const std::optional<ScheduledTaskTarget>& target() const { return target_; }
    const QString& targetLabel() const { return targetLabel_; }

    // View state.
    const std::optional<ScheduledTaskSnapshot>& snapshot() const { return snapshot_; }
    const std::optional<QString>& selection() const { return selection_; }
    const QString& query() const { return query_; }
    const QString& timeText() const { return timeText_; }
    const std::optional<ScheduledTaskChange>& operation() const { return operation_; }
    bool isConfirming() const { return confirm_; }
    bool isEditingTime() const { return editingTime_; }
    // Exactly while an operation job runs.
    bool isWorking() const { return working_.isValid(); }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<QString>& error() const { return error_; }

    void setSelection(const std::optional<QString>& id);
    void setQuery(const QString& query);
    void setTimeText(const QString& text);

    // Derived values.
    // The task with the selected id among all tasks, shown or not.
    std::optional<ScheduledTaskEntry> selectedTask() const;
    // The tasks whose name or id contains the trimmed query, in list order.
    QList<ScheduledTaskEntry> visibleTasks() const;
    // The time that timeText denotes, or none.
    std::optional<ScheduledTaskTime> scheduleTime() const { return scheduleTime(timeText_); }
    // "<label> · <platform>", or "Connect to a target" in place of the platform.
    QString subtitle() const;
    bool isMac() const { return target_ && target_->asMac(); }

    // Strict 24-hour "HH:mm": two digits, a colon, two digits.
    static std::optional<ScheduledTaskTime> scheduleTime(const QString& text);
    // The "Next Run" column: the reported next run, else the daily time of an
    // enabled task with a time, else "—".
    static QString nextRunText(const ScheduledTaskEntry& task);
    // "disabled" in any letter case.
    static bool isDisabled(const ScheduledTaskEntry& task);

    // What the buttons may do now.
    bool canRefresh() const;
    bool showsInstall() const;
    bool canInstall() const;
    bool canRun() const;
    bool canEnable() const;
    bool canDisable() const;
    bool canEditSchedule() const;

    // Starts one operation and returns at once. Does nothing without a target
    // or while an operation runs.
    void load(ScheduledTaskChange change, const std::optional<ScheduledTaskTime>& time = std::nullopt);
    // Opens the schedule sheet for install or schedule, prefilled with the
    // selected approved task's time, else 09:00.
    void edit(ScheduledTaskChange change);

    // The confirmation dialog of run, enable and disable.
    void requestConfirmation(ScheduledTaskChange change);
    QString confirmationTitle() const;
    QString confirmationMessage() const;
    QString confirmationButton() const;
    // The dialog's first button: closes it and loads the operation.
    void acceptConfirmation();
    void dismissConfirmation();

    // The schedule sheet's buttons.
    void saveSchedule();
    void cancelSchedule();

    // The page came on screen: the list loads once, when none is loaded yet.
    void shown();
    // The page left the screen: the running operation is cancelled, silently.
    void hidden();

signals:
    void changed();

private:
    void finish(ScheduledTaskChange change, const ScheduledTaskSnapshot& result);
    bool selectedApproved() const;

    std::optional<ScheduledTaskTarget> target_;
    QString targetLabel_;
    Apply apply_;

    std::optional<ScheduledTaskSnapshot> snapshot_;
    std::optional<QString> selection_;
    QString query_;
    QString timeText_ = QStringLiteral("09:00");
    std::optional<ScheduledTaskChange> operation_;
    bool confirm_ = false;
    bool editingTime_ = false;
    TaskHandle working_;
    std::optional<QString> message_;
    std::optional<QString> error_;
};

} // namespace ov
