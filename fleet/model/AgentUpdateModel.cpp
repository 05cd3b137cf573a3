#include "fleet/model/AgentUpdateModel.h"

#include "console/ConsoleModel.h"
#include "fleet/model/DeviceWork.h"
#include "platform/Task.h"
#include "service/Empty.h"

#include <QJsonObject>
#include <QPointer>

namespace ov {

AgentUpdateModel::AgentUpdateModel(QList<FleetDevice> devices, ConsoleModel& console, QObject* parent)
    : QObject(parent), devices_(std::move(devices)), console_(console)
{
    selectAll();
}

void AgentUpdateModel::setSelected(const Identifier& id, bool on)
{
    if (busy_ || selected_.contains(id) == on)
        return;
    if (on)
        selected_.insert(id);
    else
        selected_.remove(id);
    Q_EMIT changed();
}

void AgentUpdateModel::selectAll()
{
    if (busy_)
        return;
    selected_.clear();
    for (const FleetDevice& d : devices_)
        selected_.insert(d.id);
    Q_EMIT changed();
}

void AgentUpdateModel::clearSelection()
{
    if (busy_)
        return;
    selected_.clear();
    Q_EMIT changed();
}

void AgentUpdateModel::setReason(const QString& reason)
{
    if (busy_ || reason == reason_)
        return;
    reason_ = reason;
    Q_EMIT changed();
}

QString AgentUpdateModel::title() const
{
    return devices_.size() == 1 ? QStringLiteral("Request Agent Update") : QStringLiteral("Batch Agent Update");
}

QString AgentUpdateModel::requestTitle() const
{
    return selected_.size() > 1 ? QStringLiteral("Request %1 Updates").arg(selected_.size())
                                : QStringLiteral("Request Update");
}

bool AgentUpdateModel::canRequest() const
{
    return !busy_ && !selected_.isEmpty() && WorkReason::isValid(reason_);
}

QString AgentUpdateModel::deviceLine(const FleetDevice& d)
{
    const QString target = d.agentUpdate && d.agentUpdate->latestVersion ? *d.agentUpdate->latestVersion
                                                                          : QStringLiteral("Current release");
    return d.clientName + QStringLiteral(" · ") + d.agentVersion + QStringLiteral(" → ") + target;
}

void AgentUpdateModel::requestUpdates()
{
    if (!canRequest() || submitted_)
        return;
    const QString reason = WorkReason::trimmed(reason_);
    QList<FleetDevice> chosen;
    for (const FleetDevice& d : devices_)
        if (selected_.contains(d.id))
            chosen.append(d);
    busy_ = true;
    Q_EMIT changed();
    std::optional<API> api;
    try {
        api = console_.connection();
    } catch (...) {
        error_ = ConsoleModel::describe(std::current_exception());
        busy_ = false;
        Q_EMIT changed();
        return;
    }
    requestNext(std::move(chosen), reason, *api);
}

void AgentUpdateModel::requestNext(QList<FleetDevice> remaining, QString reason, API api)
{
    // The permission is read again before every device: losing it, or the
    // session, ends the run and leaves the rest without a word.
    const std::optional<Operator>& account = console_.account();
    if (remaining.isEmpty() || !account || !account->canManage()) {
        finish();
        return;
    }
    const FleetDevice device = remaining.takeFirst();
    startTask(this, [this, device, remaining, reason, api](const TaskContext& context) {
        std::exception_ptr failure;
        try {
            api.json<Empty>(context.stopToken(), QStringLiteral("/v1/devices/") + device.id.raw()
                                                     + QStringLiteral("/update"),
                            QJsonObject{{QStringLiteral("reason"), reason}});
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        context.post([this, device, remaining, reason, api, failure] {
            if (failure)
                failures_.insert(device.id, ConsoleModel::describe(failure));
            else
                queued_.insert(device.id);
            Q_EMIT changed();
            requestNext(remaining, reason, api);
        });
    });
}

void AgentUpdateModel::finish()
{
    submitted_ = true;
    Q_EMIT changed();
    QPointer<AgentUpdateModel> self(this);
    console_.refresh([self] {
        if (!self)
            return;
        self->busy_ = false;
        Q_EMIT self->changed();
    });
}

} // namespace ov
