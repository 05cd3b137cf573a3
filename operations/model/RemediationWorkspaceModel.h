#pragma once

#include "collect/windows/DirectWinRM.h"
#include "console/ConsoleModel.h"
#include "workspace/LocalWorkspaceModel.h"
#include "operations/model/AgentRemediationRequestModel.h"
#include "operations/model/RemediationAudit.h"
#include "operations/model/RemediationCleanup.h"
#include "operations/records/WindowsRemediationAction.h"
#include "operations/records/WindowsRemediationResult.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "service/FleetDevice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace ov {

// What the Remediation Centre does: the catalog and the two tables'
// selections, the This Mac cleanup and the Windows preview and execution, the
// one running job, and the entries it adds to the main window's audit trail.
// One model lives as long as one visit of the page; the trail belongs to the
// window, and an execution still records its outcome after the page is gone.
class RemediationWorkspaceModel : public QObject {
    Q_OBJECT
public:
    using MacAction = RemediationMacAction;
    using Candidate = RemediationCandidate;

    // The approved preview an execution must match.
    struct WindowsPreview {
        WindowsRemediationAction action;
        DirectWinRM connection;
        WindowsRemediationResult result;
        QUuid revision;
    };

    // An open panel the page must show for a This Mac preview: several files,
    // no folders, starting in `directory`.
    struct MacPanel {
        MacAction action;
        QUuid revision;
        QString directory;
    };

    static constexpr qsizetype maximumFiles = 100;

    RemediationWorkspaceModel(LocalWorkspaceModel* model, ConsoleModel* console, RemediationAuditTrail* audit,
                              const Bundle& bundle = Bundle::main(), QObject* parent = nullptr);

    LocalWorkspaceModel* workspace() const { return model_; }
    ConsoleModel* console() const { return console_; }
    RemediationAuditTrail* audit() const { return audit_; }

    // View state.
    const QList<WindowsRemediationAction>& catalog() const { return catalog_; }
    const std::optional<QString>& windowsSelection() const { return windowsSelection_; }
    const std::optional<MacAction>& macSelection() const { return macSelection_; }
    bool showingMacActions() const { return showingMacActions_; }
    const QList<Candidate>& candidates() const { return candidates_; }
    const std::optional<WindowsPreview>& preview() const { return preview_; }
    bool confirm() const { return confirm_; }
    bool working() const { return working_; }
    const std::optional<QString>& previewText() const { return previewText_; }
    const std::optional<QString>& issue() const { return issue_; }
    const std::optional<FleetDevice>& agentRemediation() const { return agentRemediation_; }

    // Derived.
    std::optional<WindowsRemediationAction> selectedAction() const;
    bool canPreview() const;
    bool canExecute() const;
    bool hasConnection() const;
    // The managed device the agent button offers, when it is offered.
    std::optional<FleetDevice> agentDevice() const;
    // The catalog entries an agent can run, in catalog order.
    QList<WindowsRemediationAction> agentActions() const;
    QString targetLabel() const;
    // The notice under the preview text; empty for none. `orange` tells its colour.
    QString notice(bool* orange = nullptr) const;
    QString confirmationTitle() const;
    QString confirmationMessage() const;
    QString confirmationButton() const;

    // The page is shown: loads the catalog and takes the platform of the target.
    void shown();

    void setWindowsSelection(const std::optional<QString>& id);
    void setMacSelection(const std::optional<MacAction>& action);
    void setShowingMacActions(bool showing);
    void setConfirm(bool confirm);
    void setAgentRemediation(std::optional<FleetDevice> device);
    // "Run via Windows Agent…".
    void openAgentRemediation();

    // "Preview Selected". For This Mac it returns the panel to show, whose
    // answer goes to chosen(); a Windows preview starts at once.
    std::optional<MacPanel> previewSelected();
    // The panel closed with `files`, or none when cancelled.
    void chosen(const MacPanel& panel, const std::optional<QList<QUrl>>& files);
    // The confirmation's destructive button.
    void execute();
    void resetPreview();

    // The record action of the agent sheet for `device`; it writes to the
    // trail also after the page is gone.
    AgentRemediationRequestModel::Record agentRecord(const FleetDevice& device) const;

    // The result word of an execution: "Partial" with warnings, "Failed" when
    // the PC reports a non-zero exit code, "Success" otherwise.
    static QString executionResult(const WindowsRemediationResult& result);

signals:
    void changed();

private:
    void workspaceChanged();
    void runMacExecution(MacAction action, QUuid revision, QList<Candidate> candidates);
    void finishJob();

    QPointer<LocalWorkspaceModel> model_;
    QPointer<ConsoleModel> console_;
    QPointer<RemediationAuditTrail> audit_;
    Bundle bundle_;

    QList<WindowsRemediationAction> catalog_;
    std::optional<QString> windowsSelection_;
    std::optional<MacAction> macSelection_ = MacAction::downloads;
    bool showingMacActions_ = true;
    QList<Candidate> candidates_;
    std::optional<WindowsPreview> preview_;
    bool confirm_ = false;
    bool working_ = false;
    std::optional<QString> previewText_;
    std::optional<QString> issue_;
    std::optional<FleetDevice> agentRemediation_;

    bool catalogLoaded_ = false;
    bool lastCanRemediateThisMac_ = false;
    QUuid lastRevision_;
};

} // namespace ov
