#include "fleet/model/WorkModel.h"

#include "collect/windows/Diagnostics.h"
#include "platform/Error.h"
#include "service/OVError.h"

#include <QPointer>

namespace ov {

WorkModel::WorkModel(DeviceWork work, ConsoleModel& console, MakeSupportWindow makeSupportWindow,
                     std::function<void()> dismiss, const Clock& clock, QObject* parent)
    : QObject(parent),
      work_(std::move(work)),
      console_(console),
      makeSupportWindow_(std::move(makeSupportWindow)),
      dismiss_(std::move(dismiss)),
      clock_(clock),
      choice_(Diagnostics::systemSummary)
{
    connect(&console_, &ConsoleModel::accountChanged, this, &WorkModel::changed);
}

WorkModel::~WorkModel()
{
    TaskHandle job = job_;
    job_.cancel();
    // Cancellation is prompt; the worker must be done with the clock and the
    // connection before they may go.
    if (job.isValid())
        job.wait(std::chrono::seconds(2));
}

void WorkModel::setReason(const QString& reason)
{
    if (reason == reason_)
        return;
    reason_ = reason;
    Q_EMIT changed();
}

void WorkModel::setUnattended(bool on)
{
    if (on == unattended_)
        return;
    unattended_ = on;
    Q_EMIT changed();
}

void WorkModel::setChoice(const QString& choice)
{
    if (choice == choice_)
        return;
    choice_ = choice;
    Q_EMIT changed();
}

bool WorkModel::showsUnattendedToggle() const
{
    const QString& platform = work_.device.platform;
    return (platform == FleetDevice::windowsPlatform || platform == FleetDevice::macPlatform) && console_.account()
        && console_.account()->isAdmin();
}

bool WorkModel::canUseUnattended() const
{
    return work_.device.supportsUnattendedSupport() && console_.account() && console_.account()->isAdmin()
        && console_.account()->canSupport();
}

bool WorkModel::canStart() const
{
    return !running() && !(unattended_ && !canUseUnattended()) && WorkReason::isValid(reason_);
}

QStringList WorkModel::choices() const
{
    QStringList list{Diagnostics::systemSummary};
    const std::optional<Capabilities>& capabilities = work_.device.capabilities;
    if (capabilities && capabilities->diagnostics == 1)
        list += work_.device.platform == FleetDevice::windowsPlatform ? Diagnostics::windowsSections
                                                                     : Diagnostics::sections;
    return list;
}

void WorkModel::start(const QString& mode)
{
    if (running())
        return;
    if (unattended_ && !canUseUnattended())
        return;
    const QString reason = WorkReason::trimmed(reason_);
    if (!WorkReason::isValid(reason))
        return;
    std::optional<API> connection;
    try {
        connection = console_.connection();
    } catch (...) {
        status_ = ConsoleModel::describe(std::current_exception());
        Q_EMIT changed();
        return;
    }

    const API api = *connection;
    if (work_.support) {
        SupportStart start{work_.device, reason, mode, unattended_, api};
        const MakeSupportWindow make = makeSupportWindow_;
        console_.presentSupportWindow(work_.device.id, [start, make](std::function<void()> onClose) {
            return make ? make(start, std::move(onClose)) : nullptr;
        });
        if (dismiss_)
            dismiss_();
        return;
    }

    status_ = QStringLiteral("Requesting diagnostics…");
    const FleetDevice device = work_.device;
    const QString section = choice_;
    const Clock* clock = &clock_;
    job_ = startTask(this, [this, device, section, reason, api, clock](const TaskContext& context) {
        QString output;
        std::exception_ptr failure;
        try {
            output = Diagnostics::run(
                device, section, reason, api, diagnosticsTimeout,
                [this, &context](const QString& text) {
                    context.post([this, text] {
                        status_ = text;
                        Q_EMIT changed();
                    });
                },
                context.stopToken(), *clock);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        context.post([this, output, failure] { finishRun(output, failure); });
    });
    Q_EMIT changed();
}

void WorkModel::finishRun(const QString& result, const std::exception_ptr& failure)
{
    if (!failure) {
        result_ = result;
        status_ = QStringLiteral("Diagnostics complete");
        Q_EMIT changed();
        QPointer<WorkModel> self(this);
        console_.refresh([self] {
            if (!self)
                return;
            self->job_ = {};
            Q_EMIT self->changed();
        });
        return;
    }
    status_ = ConsoleModel::describe(failure);
    job_ = {};
    bool unauthorised = false;
    try {
        std::rethrow_exception(failure);
    } catch (const OVError& e) {
        unauthorised = e.kind() == OVError::Kind::http && e.status() == 401;
    } catch (...) {
    }
    Q_EMIT changed();
    if (unauthorised)
        console_.report(failure);
}

void WorkModel::cancel()
{
    if (!job_.isValid())
        return;
    job_.cancel();
    job_ = {};
    Q_EMIT changed();
}

} // namespace ov
