#pragma once

#include "operations/model/RemediationAudit.h"
#include "operations/model/RemediationWorkspaceModel.h"
#include "operations/views/AgentRemediationRequest.h"
#include "operations/views/RemediationPanels.h"
#include "platform/Bundle.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QGroupBox;
class QLabel;

class QProgressBar;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace ov {

class DiagnosticResultGrid;

// The Remediation Centre page: the This Mac cleanup into the Trash, the
// catalog actions previewed and executed on a Windows PC over WinRM, agent
// requests for managed Windows PCs, and the session's audit trail, which
// belongs to the main window. Leaving the page cancels nothing.
class RemediationWorkspace : public QWidget {
    Q_OBJECT
public:
    using MacAction = RemediationMacAction;
    using Candidate = RemediationCandidate;
    using WindowsPreview = RemediationWorkspaceModel::WindowsPreview;

    // `audit` is the main window's trail, which outlives the page.
    RemediationWorkspace(LocalWorkspaceModel* model, ConsoleModel* console, RemediationAuditTrail* audit,
                         QWidget* parent = nullptr, CleanupFileChooser* chooser = &CleanupFileChooser::desktop(),
                         const Bundle& bundle = Bundle::main());

    RemediationWorkspaceModel& model() { return model_; }

    // "Preview Selected": a Windows preview, or the open panel for This Mac.
    void previewSelected();

    // The page's controls, for tests.
    QPushButton* previewButton() const { return previewButton_; }
    QPushButton* executeButton() const { return executeButton_; }
    QAbstractButton* macSegment() const { return macSegment_; }
    QAbstractButton* windowsSegment() const { return windowsSegment_; }
    QTreeWidget* macTable() const { return macTable_; }
    QTreeWidget* windowsTable() const { return windowsTable_; }
    QPushButton* agentButton() const { return agentButton_; }
    QLabel* previewLabel() const { return previewLabel_; }
    QLabel* noticeLabel() const { return notice_; }
    QLabel* issueLabel() const { return issue_; }
    DiagnosticResultGrid* filesGrid() const { return filesGrid_; }
    DiagnosticResultGrid* auditGrid() const { return auditGrid_; }
    QMessageBox* confirmation() const { return confirmation_; }
    AgentRemediationRequest* agentSheet() const { return agentSheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* body();
    QWidget* header();
    QWidget* available();
    QWidget* windowsBlock();
    QWidget* results();
    QWidget* auditBox();
    void fillCatalog();
    void refresh();
    void refreshAudit();
    void showConfirmation();
    void showAgentSheet();
    void styleSegments();

    RemediationWorkspaceModel model_;
    CleanupFileChooser* chooser_;
    qsizetype shownCatalog_ = -1;

    QLabel* targetLine_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* executeButton_ = nullptr;
    QGroupBox* availableBox_ = nullptr;
    QWidget* segmentPicker_ = nullptr;
    QAbstractButton* macSegment_ = nullptr;
    QAbstractButton* windowsSegment_ = nullptr;
    QLabel* thisMacHint_ = nullptr;
    QTreeWidget* macTable_ = nullptr;
    QWidget* windowsBlock_ = nullptr;
    QWidget* agentRow_ = nullptr;
    QPushButton* agentButton_ = nullptr;
    QLabel* connectHint_ = nullptr;
    QTreeWidget* windowsTable_ = nullptr;
    QLabel* selectedDescription_ = nullptr;
    QLabel* previewLabel_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* issue_ = nullptr;
    DiagnosticResultGrid* filesGrid_ = nullptr;
    QLabel* auditEmpty_ = nullptr;
    DiagnosticResultGrid* auditGrid_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    QPointer<AgentRemediationRequest> agentSheet_;
};

} // namespace ov
