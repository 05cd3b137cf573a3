#pragma once

#include "console/ConsoleModel.h"
#include "fleet/model/DeviceWork.h"
#include "platform/Clock.h"
#include "platform/Task.h"
#include "service/API.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ov {

// What the device work sheet does: a support request handed to the support
// window of the device, or one agent diagnostics run whose text result
// replaces the form. Lives on the GUI thread; the run awaits the service on
// a worker. Destroying the model (the sheet closing) cancels the run.
class WorkModel final : public QObject {
    Q_OBJECT
public:
    // How the sheet opens a support session: the window of the device, built
    // around the close handler the console model gives, whose viewer is
    // started with these values.
    struct SupportStart {
        FleetDevice device;
        QString reason; // trimmed
        QString mode;   // "view" or "control"
        bool unattended = false;
        API api;
    };
    using MakeSupportWindow =
        std::function<std::unique_ptr<SupportWindow>(const SupportStart& start, std::function<void()> onClose)>;

    static constexpr std::chrono::seconds diagnosticsTimeout{300};

    WorkModel(DeviceWork work, ConsoleModel& console, MakeSupportWindow makeSupportWindow,
              std::function<void()> dismiss, const Clock& clock = Clock::continuous(), QObject* parent = nullptr);
    ~WorkModel() override;

    const DeviceWork& work() const { return work_; }
    const QString& reason() const { return reason_; }
    bool unattended() const { return unattended_; }
    const QString& choice() const { return choice_; }
    const QString& status() const { return status_; }
    const QString& result() const { return result_; }
    bool running() const { return job_.isValid(); }

    void setReason(const QString& reason);
    void setUnattended(bool on);
    void setChoice(const QString& choice);

    // The pre-authorised toggle stands in the support form.
    bool showsUnattendedToggle() const;
    bool canUseUnattended() const;
    bool canStart() const;
    // "System summary", then the agent's sections when it runs section jobs.
    QStringList choices() const;

    // "view" or "control"; the diagnostics run ignores the mode.
    void start(const QString& mode);
    // Ends a running diagnostics run without a word.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    void finishRun(const QString& result, const std::exception_ptr& failure);

    DeviceWork work_;
    ConsoleModel& console_;
    MakeSupportWindow makeSupportWindow_;
    std::function<void()> dismiss_;
    const Clock& clock_;

    QString reason_;
    bool unattended_ = false;
    QString choice_;
    QString status_;
    QString result_;
    TaskHandle job_;
};

} // namespace ov
