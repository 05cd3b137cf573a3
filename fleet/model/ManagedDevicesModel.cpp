/*
 * Keeps the page's view state and announces changes through signals, while the device list is read
 * from the console on each query and not cached. Setters store the new value before they emit, so
 * a slot reads the new state. Filter changes emit filtersChanged ahead of stateChanged. Three
 * flags together drive the refresh loop: the page is shown, an account is signed in and
 * auto-refresh is on. Losing the account clears the sheets, the selection and part of the filters.
 */
#include "fleet/model/ManagedDevicesModel.h"

#include "console/ConsoleModel.h"

namespace ov {

// Console and clock are held by reference and have to outlive the model. signedIn_ starts from the
// current account, so the first account change is compared with the true earlier state. No loop
// starts here, because shown_ is still false.
ManagedDevicesModel::ManagedDevicesModel(ConsoleModel& console, std::optional<Identifier> preferredDevice,
                                         bool openDeployment, SelectProbeTarget selectProbeTarget,
                                         const Clock& clock, QObject* parent)
    : QObject(parent),
      console_(console),
      selectProbeTarget_(std::move(selectProbeTarget)),
      autoRefreshLoop_(console, clock),
      signedIn_(console.account().has_value())
{
    setPreferredDevice(preferredDevice);
    setOpenDeployment(openDeployment);
    connect(&console_, &ConsoleModel::accountChanged, this, &ManagedDevicesModel::accountChanged);
}

void ManagedDevicesModel::setSelection(const std::optional<Identifier>& id)
{
    if (id == selection_)
        return;
    // Stored before the lookup below, which reads selection_. A device hidden by the filters stays
    // selected, but the callback is not called for it.
    selection_ = id;
    Q_EMIT stateChanged();
    if (!id)
        return;
    if (const std::optional<FleetDevice> device = selectedVisibleDevice(); device && selectProbeTarget_)
        selectProbeTarget_(*device);
}

void ManagedDevicesModel::setSearch(const QString& text)
{
    if (text == filters_.search)
        return;
    // The text is kept as typed; trimming happens during filtering, so the field does not lose a
    // space while someone types.
    filters_.search = text;
    Q_EMIT filtersChanged();
    Q_EMIT stateChanged();
}

void ManagedDevicesModel::setTab(FleetTab tab)
{
    if (tab == tab_)
        return;
    tab_ = tab;
    Q_EMIT stateChanged();
}

void ManagedDevicesModel::setFilter(FleetFilter filter)
{
    if (filter == filters_.filter)
        return;
    filters_.filter = filter;
    Q_EMIT filtersChanged();
    Q_EMIT stateChanged();
}

void ManagedDevicesModel::setConnectionState(const QString& state)
{
    if (state == filters_.connectionState)
        return;
    filters_.connectionState = state;
    Q_EMIT filtersChanged();
    Q_EMIT stateChanged();
}

void ManagedDevicesModel::setClientFilter(const QString& client)
{
    if (client == filters_.clientFilter)
        return;
    filters_.clientFilter = client;
    Q_EMIT filtersChanged();
    Q_EMIT stateChanged();
}

void ManagedDevicesModel::setAutoRefresh(bool on)
{
    if (on == autoRefresh_)
        return;
    autoRefresh_ = on;
    // Switching on begins a full new interval. Switching off makes the loop unwanted, and the
    // restart flag then has no effect.
    updateLoop(true);
    Q_EMIT stateChanged();
}

void ManagedDevicesModel::setWork(std::optional<DeviceWork> work)
{
    // Only clearing an empty item is skipped. Two items are not compared, so replacing one with
    // another emits the signal even for the same device.
    if (!work && !work_)
        return;
    work_ = std::move(work);
    Q_EMIT sheetsChanged();
}

void ManagedDevicesModel::setUpdateTarget(std::optional<AgentUpdateSelection> target)
{
    if (!target && !updateTarget_)
        return;
    updateTarget_ = std::move(target);
    Q_EMIT sheetsChanged();
}

void ManagedDevicesModel::setPreferredDevice(const std::optional<Identifier>& id)
{
    // An empty id leaves the selection alone. Unlike setSelection, this does not call
    // selectProbeTarget_.
    if (!id || id == selection_)
        return;
    selection_ = id;
    Q_EMIT stateChanged();
}

void ManagedDevicesModel::setOpenDeployment(bool open)
{
    // False does not lead back to the device list; it leaves the current tab as it is.
    if (open)
        setTab(FleetTab::deployment);
}

void ManagedDevicesModel::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    updateLoop(false);
}

void ManagedDevicesModel::updateLoop(bool restart)
{
    // An account change while the page stays signed in passes restart as false, so a loop already
    // sleeping keeps its deadline. With true the interval starts over.
    const bool wanted = shown_ && signedIn_ && autoRefresh_;
    if (!wanted)
        autoRefreshLoop_.stop();
    else if (restart || !autoRefreshLoop_.isRunning())
        autoRefreshLoop_.restart();
}

void ManagedDevicesModel::accountChanged()
{
    const bool signedIn = console_.account().has_value();
    // The exchange stores the new state before any slot runs and yields the old one. Only the step
    // from signed in to signed out resets the view; a change from one account to another keeps it.
    // The quick filter and the connection state survive the reset.
    const bool wasSignedIn = std::exchange(signedIn_, signedIn);
    if (wasSignedIn && !signedIn) {
        work_.reset();
        updateTarget_.reset();
        selection_.reset();
        filters_.search.clear();
        filters_.clientFilter.clear();
        tab_ = FleetTab::devices;
        Q_EMIT sheetsChanged();
        Q_EMIT filtersChanged();
        Q_EMIT stateChanged();
    }
    updateLoop(false);
}

QList<qsizetype> ManagedDevicesModel::visibleIndices() const
{
    return visibleDeviceIndices(console_.devices(), filters_);
}

QList<FleetDevice> ManagedDevicesModel::visibleDevices() const
{
    // The qualifier is needed because the member of the same name hides the free function.
    return ov::visibleDevices(console_.devices(), filters_);
}

std::optional<FleetDevice> ManagedDevicesModel::selectedVisibleDevice() const
{
    if (!selection_)
        return std::nullopt;
    // The positions are computed from this same list, so they can index it directly.
    const QList<FleetDevice>& devices = console_.devices();
    for (const qsizetype i : visibleIndices())
        if (devices[i].id == *selection_)
            return devices[i];
    return std::nullopt;
}

std::optional<FleetDevice> ManagedDevicesModel::selectedDevice() const
{
    // Searches the whole list, so a device hidden by the filters is still found.
    if (selection_)
        for (const FleetDevice& d : console_.devices())
            if (d.id == *selection_)
                return d;
    return std::nullopt;
}

QList<FleetDevice> ManagedDevicesModel::batchCandidates() const
{
    return batchUpdateCandidates(visibleDevices());
}

bool ManagedDevicesModel::canManage() const
{
    // The account is tested first, so without one the answer is false and nothing is dereferenced.
    return console_.account() && console_.account()->canManage();
}

void ManagedDevicesModel::refresh()
{
    console_.refresh();
}

void ManagedDevicesModel::signIn()
{
    console_.signIn();
}

void ManagedDevicesModel::cancelSignIn()
{
    // Goes straight to the console and so skips the resets of signOut below.
    console_.signOut();
}

void ManagedDevicesModel::signOut()
{
    // Clears the view before the console is asked to sign out. The client filter and the tab are
    // left to accountChanged, which resets them once the account is gone.
    work_.reset();
    updateTarget_.reset();
    selection_.reset();
    filters_.search.clear();
    Q_EMIT sheetsChanged();
    Q_EMIT filtersChanged();
    Q_EMIT stateChanged();
    console_.signOut();
}

void ManagedDevicesModel::requestBatchUpdate()
{
    // The candidates are fixed at this moment, so later filter changes do not alter the open
    // sheet. With none eligible, no sheet is requested.
    const QList<FleetDevice> eligible = batchCandidates();
    if (!eligible.isEmpty())
        setUpdateTarget(AgentUpdateSelection(eligible));
}

void ManagedDevicesModel::selectProbeTarget(const FleetDevice& device)
{
    if (selectProbeTarget_)
        selectProbeTarget_(device);
}

void ManagedDevicesModel::requestWork(const FleetDevice& device, bool support)
{
    setWork(DeviceWork{QUuid::createUuid(), device, support});
}

void ManagedDevicesModel::requestAgentUpdate(const FleetDevice& device)
{
    // Uses the same sheet item as the batch update, with a list of one device.
    setUpdateTarget(AgentUpdateSelection({device}));
}

} // namespace ov
