#pragma once

#include "operations/model/ScheduledTasksWorkspaceModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ov {

// The Scheduled Tasks page: the task list of the current target (Windows
// Task Scheduler over WinRM, or the launchd jobs of a Mac), its search, and
// the controls of the one managed daily disk-space task. Every change asks
// first: run, enable and disable through a confirmation, install and
// reschedule through a sheet that asks for the daily time. The list loads
// once when the page is shown; leaving the page cancels a running operation.
class ScheduledTasksWorkspace : public QWidget {
    Q_OBJECT
public:
    ScheduledTasksWorkspace(std::optional<ScheduledTaskTarget> target, QString targetLabel,
                            QWidget* parent = nullptr, ScheduledTasksWorkspaceModel::Apply apply = {});
    ~ScheduledTasksWorkspace() override;

    ScheduledTasksWorkspaceModel& model() { return model_; }

    // The table's column titles, in order.
    static const QStringList& columns();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* body();
    QWidget* header();
    QWidget* inventory();
    QWidget* controls();
    void refresh();
    void refreshTable();
    void syncConfirmation();
    void syncSheet();
    void selectionChangedInTable();

    ScheduledTasksWorkspaceModel model_;

    QLabel* subtitle_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTableWidget* table_ = nullptr;
    QWidget* selectedRow_ = nullptr;
    QLabel* selectedId_ = nullptr;
    QPushButton* installButton_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QPushButton* enableButton_ = nullptr;
    QPushButton* disableButton_ = nullptr;
    QPushButton* scheduleButton_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorIcon_ = nullptr;
    QLabel* errorText_ = nullptr;

    // The rows the table shows now, to redraw only when they change.
    std::optional<QList<ScheduledTaskEntry>> drawn_;
    bool syncingTable_ = false;

    QPointer<QMessageBox> confirmation_;
    QPointer<QDialog> sheet_;
    QLineEdit* timeField_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace ov
