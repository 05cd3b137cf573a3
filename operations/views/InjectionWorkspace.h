#pragma once

#include "operations/model/InjectionActivity.h"
#include "operations/model/InjectionTarget.h"
#include "operations/model/InjectionWorkspaceModel.h"
#include "desktop/TransferPanels.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace ov {

// The Injection page: stages a script or copies a file or folder onto the
// current target (a share mounted from the remote host, or a local folder),
// and shows the activity log of the main window. Nothing here runs what it
// copies. Leaving the page cancels a running transfer.
class InjectionWorkspace : public QWidget {
    Q_OBJECT
public:
    using Target = InjectionTarget;
    using Transfer = InjectionTransfer;
    using Draft = InjectionDraft;
    using Form = InjectionWorkspaceModel::Form;

    // `activity` is the main window's log and must outlive the page's
    // transfers' outcome (the window owns it for its life).
    InjectionWorkspace(std::optional<Target> target, QString targetLabel, InjectionActivityLog* activity,
                       std::function<void()> openRemediation, std::function<void()> openScheduledTasks,
                       QWidget* parent = nullptr, TransferServices services = {});
    ~InjectionWorkspace() override;

    InjectionWorkspaceModel& model() { return model_; }

    // The button handlers, for the page's own buttons and for tests.
    void choose(Form form, bool scriptOnly, bool directory, bool destination);
    void connectToShare();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct FormWidgets {
        QWidget* form = nullptr;
        QLabel* source = nullptr;
        QLabel* destination = nullptr;
        QLabel* scriptPath = nullptr;
        QPushButton* chooseFolder = nullptr;
        QPushButton* upload = nullptr;
    };

    QWidget* body();
    QWidget* connection();
    QWidget* transferFields(Form form, bool scriptOnly);
    QLabel* pathValue(const QString& text);
    QWidget* approvedActions();
    QWidget* output();
    void refresh();
    void refreshLog();
    void showConfirmation();

    InjectionWorkspaceModel model_;
    std::function<void()> openRemediation_;
    std::function<void()> openScheduledTasks_;
    TransferServices services_;

    FormWidgets script_;
    FormWidgets payload_;
    QPushButton* connectButton_ = nullptr;
    QPushButton* remediationButton_ = nullptr;
    QPushButton* scheduledTasksButton_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QVBoxLayout* logLayout_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace ov
