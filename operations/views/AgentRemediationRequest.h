#pragma once

#include "operations/model/AgentRemediationRequestModel.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;

class QProgressBar;
class QPushButton;

namespace ov {

// The sheet that asks the service to have a Windows agent run one action,
// after someone at the PC approves it. Closing the sheet does not stop the
// request: its model stays until the job has recorded its outcome.
class AgentRemediationRequest : public QDialog {
    Q_OBJECT
public:
    AgentRemediationRequest(ConsoleModel* console, FleetDevice device, QList<WindowsRemediationAction> actions,
                            AgentRemediationRequestModel::Record record, QWidget* parent = nullptr,
                            const Clock& clock = Clock::system());
    ~AgentRemediationRequest() override;

    AgentRemediationRequestModel* model() const { return model_; }

    QComboBox* actionPicker() const { return picker_; }
    QLineEdit* reasonField() const { return reason_; }
    QPushButton* requestButton() const { return requestButton_; }
    QPushButton* closeButton() const { return closeButton_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* issueLabel() const { return issue_; }
    // The confirmation while it is shown.
    QMessageBox* confirmation() const { return confirmation_; }

private:
    void refresh();
    void showConfirmation();

    QPointer<AgentRemediationRequestModel> model_;
    QComboBox* picker_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* risk_ = nullptr;
    QWidget* reasonBlock_ = nullptr;
    QLineEdit* reason_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* issue_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* requestButton_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace ov
