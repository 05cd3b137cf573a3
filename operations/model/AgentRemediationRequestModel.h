#pragma once

#include "console/ConsoleModel.h"
#include "operations/records/WindowsRemediationAction.h"
#include "platform/Clock.h"
#include "platform/Task.h"
#include "service/FleetDevice.h"
#include "service/Identifier.h"
#include "service/Json.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ov {

// The service's remediation job on an agent.
struct AgentRemediationJob {
    Identifier id;
    QString action;
    // "queued", "running", or a final state ("declined" among them).
    QString state;
    std::optional<QString> output;
    std::optional<qint64> exitCode;

    static AgentRemediationJob decodeJson(const json::Object& o);
};

// What the agent remediation sheet does: the form, the confirmation, and the
// one job that submits the request and follows it until the PC reports a
// result. The job outlives the sheet: once the sheet lets go (release()),
// the model stays until its job has ended and recorded its outcome.
class AgentRemediationRequestModel : public QObject {
    Q_OBJECT
public:
    // Called once per submitted request with (action name, result, detail).
    using Record = std::function<void(const QString& action, const QString& result, const QString& detail)>;

    static constexpr int maximumPolls = 250;
    static constexpr std::chrono::seconds pollInterval{2};

    AgentRemediationRequestModel(ConsoleModel* console, FleetDevice device, QList<WindowsRemediationAction> actions,
                                 Record record, const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~AgentRemediationRequestModel() override;

    const FleetDevice& device() const { return device_; }
    const QList<WindowsRemediationAction>& actions() const { return actions_; }
    const QString& selected() const { return selected_; }
    const QString& reason() const { return reason_; }
    const QString& status() const { return status_; }
    const std::optional<QString>& issue() const { return issue_; }
    bool submitted() const { return submitted_; }
    bool working() const { return working_; }
    bool confirm() const { return confirm_; }

    std::optional<WindowsRemediationAction> selectedAction() const;
    // "Request Action…": an action chosen and a reason of 5 to 256 UTF-16
    // units once trimmed, nothing running.
    bool canRequest() const;
    QString confirmationTitle() const;

    void setSelected(const QString& id);
    void setReason(const QString& reason);
    void setConfirm(bool confirm);

    // Submits the request for `action` and follows the job. Does nothing while
    // working or once submitted.
    void request(const WindowsRemediationAction& action);
    // The confirmation's "Request Action": the selected action, when there is one.
    void requestSelected();

    // The sheet is gone: deletes the model now, or once its job has ended.
    void release();

    // Each word with its first character in upper case, the others in lower
    // case; words are separated by blanks, tabs or line breaks.
    static QString capitalized(const QString& text);

signals:
    void changed();

private:
    struct Shared;
    void finish();

    QPointer<ConsoleModel> console_;
    FleetDevice device_;
    QList<WindowsRemediationAction> actions_;
    Record record_;
    const Clock& clock_;

    QString selected_;
    QString reason_;
    QString status_;
    std::optional<QString> issue_;
    bool submitted_ = false;
    bool working_ = false;
    bool confirm_ = false;
    bool released_ = false;

    std::shared_ptr<Shared> shared_;
    TaskHandle task_;
};

} // namespace ov
