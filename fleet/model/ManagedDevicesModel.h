#pragma once

#include "fleet/model/DeviceWork.h"
#include "fleet/model/FleetAutoRefresh.h"
#include "fleet/model/FleetFilter.h"
#include "platform/Clock.h"
#include "service/FleetDevice.h"
#include "service/Identifier.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace ov {

class ConsoleModel;

// The view state of the Managed Devices page and its rules: the filters, the
// selection rule, the sheets' items, the resets on sign-out and the
// auto-refresh loop. The device list itself stays in the console model.
class ManagedDevicesModel final : public QObject {
    Q_OBJECT
public:
    using SelectProbeTarget = std::function<void(const FleetDevice&)>;

    ManagedDevicesModel(ConsoleModel& console, std::optional<Identifier> preferredDevice, bool openDeployment,
                        SelectProbeTarget selectProbeTarget, const Clock& clock = Clock::system(),
                        QObject* parent = nullptr);

    ConsoleModel& console() const { return console_; }

    // --- view state -------------------------------------------------------
    const std::optional<Identifier>& selection() const { return selection_; }
    const QString& search() const { return filters_.search; }
    const std::optional<DeviceWork>& work() const { return work_; }
    const std::optional<AgentUpdateSelection>& updateTarget() const { return updateTarget_; }
    FleetTab tab() const { return tab_; }
    FleetFilter filter() const { return filters_.filter; }
    const QString& connectionState() const { return filters_.connectionState; }
    const QString& clientFilter() const { return filters_.clientFilter; }
    bool autoRefresh() const { return autoRefresh_; }
    const DeviceFilters& filters() const { return filters_; }

    // The selection rule of the table: a new id is stored and, when that
    // device is visible, handed to the main window; the same id does
    // nothing; none clears without a call.
    void setSelection(const std::optional<Identifier>& id);
    void setSearch(const QString& text);
    void setTab(FleetTab tab);
    void setFilter(FleetFilter filter);
    void setConnectionState(const QString& state);
    void setClientFilter(const QString& client);
    // Any change restarts the loop while it may run.
    void setAutoRefresh(bool on);
    void setWork(std::optional<DeviceWork> work);
    void setUpdateTarget(std::optional<AgentUpdateSelection> target);

    // Inputs of the main window, watched from creation on.
    void setPreferredDevice(const std::optional<Identifier>& id);
    void setOpenDeployment(bool open);
    // Whether the page is the one the window shows; the loop runs only then.
    void setShown(bool shown);

    // --- what the page shows ---------------------------------------------
    QList<qsizetype> visibleIndices() const;
    QList<FleetDevice> visibleDevices() const;
    // The visible device with the selected id.
    std::optional<FleetDevice> selectedVisibleDevice() const;
    // The device of the whole list with the selected id (deployment tab).
    std::optional<FleetDevice> selectedDevice() const;
    QList<FleetDevice> batchCandidates() const;
    bool canManage() const;

    // --- buttons ----------------------------------------------------------
    void refresh();
    void signIn();
    void cancelSignIn();
    void signOut();
    void requestBatchUpdate();
    void selectProbeTarget(const FleetDevice& device);
    void requestWork(const FleetDevice& device, bool support);
    void requestAgentUpdate(const FleetDevice& device);

    bool autoRefreshRunning() const { return autoRefreshLoop_.isRunning(); }

Q_SIGNALS:
    // Any field of the view state changed.
    void stateChanged();
    // The filters changed: the visible list must be recomputed.
    void filtersChanged();
    void sheetsChanged();

private:
    void accountChanged();
    void updateLoop(bool restart);

    ConsoleModel& console_;
    SelectProbeTarget selectProbeTarget_;
    FleetAutoRefresh autoRefreshLoop_;

    std::optional<Identifier> selection_;
    DeviceFilters filters_;
    std::optional<DeviceWork> work_;
    std::optional<AgentUpdateSelection> updateTarget_;
    FleetTab tab_ = FleetTab::devices;
    bool autoRefresh_ = true;
    bool shown_ = false;
    bool signedIn_ = false;
};

} // namespace ov
