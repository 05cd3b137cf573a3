#pragma once

#include "fleet/model/AgentDeploymentModel.h"
#include "fleet/model/ManagedDevicesModel.h"
#include "fleet/model/WorkModel.h"
#include "platform/Clock.h"
#include "service/Operator.h"

#include <QDialog>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;

namespace ov {

class ConsoleModel;
class AgentDeployment;
class DevicePanelView;
class DeviceTableModel;
class WorkspaceSegmentedControl;

// What the Managed Devices page opens. Each builds the sheet for an item;
// the page shows it window-modal and clears the item when it closes.
struct ManagedDevicesSheets {
    std::function<QDialog*(const DeviceWork&, ConsoleModel&, QWidget* parent)> work;
    std::function<QDialog*(const AgentUpdateSelection&, ConsoleModel&, QWidget* parent)> update;
    // What the deployment tab reaches the desktop through (default: the
    // desktop's own clipboard, URL handler and file panels).
    std::optional<AgentDeploymentModel::Services> deploymentServices;
    // Without `work`: the window a support request opens (default: the
    // support session window) and the clock of diagnostics runs
    // (default: the continuous clock).
    WorkModel::MakeSupportWindow supportWindow;
    const Clock* diagnosticsClock = nullptr;
};

// The "Managed Devices" page: the sign-in prompt while signed out; signed
// in, the device list with its filters, search and 30-second refresh, the
// device panel of the selection, and the deployment tab. It owns the sheets
// its buttons open.
class ManagedDevicesView final : public QWidget {
    Q_OBJECT
public:
    using Sheets = ManagedDevicesSheets;

    ManagedDevicesView(ConsoleModel& model, std::optional<Identifier> preferredDevice, bool openDeployment,
                       ManagedDevicesModel::SelectProbeTarget selectProbeTarget, QWidget* parent = nullptr,
                       const Clock& clock = Clock::system(), Sheets sheets = {});
    ~ManagedDevicesView() override;

    ManagedDevicesModel& state() { return state_; }
    void setPreferredDevice(const std::optional<Identifier>& id) { state_.setPreferredDevice(id); }
    void setOpenDeployment(bool open) { state_.setOpenDeployment(open); }

    // The device panel for one device and the signed-in operator.
    DevicePanelView* deviceDetail(const FleetDevice& device, const Operator& account);

    // For tests and the window: the sheet now open, if any.
    QDialog* openSheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* signedOutView();
    QWidget* signedInView();
    QWidget* deviceList();
    QWidget* detailPane();
    QWidget* errorBar();

    void updateAccount();
    void updateSignIn();
    void updateDevices();
    void updateState();
    void updateTable();
    void updateDeployment(bool shown);
    void updateDetail();
    void updateSheets();
    void updateError();
    void tableSelectionChanged();

    ConsoleModel& model_;
    ManagedDevicesModel state_;
    Sheets sheets_;

    QStackedWidget* pages_ = nullptr;
    // Signed out.
    QLabel* codeCaption_ = nullptr;
    QLabel* code_ = nullptr;
    QProgressBar* signInProgress_ = nullptr;
    QPushButton* cancelSignIn_ = nullptr;
    QPushButton* signIn_ = nullptr;
    // Signed in.
    QLabel* accountLine_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* signOut_ = nullptr;
    WorkspaceSegmentedControl* tabs_ = nullptr;
    QStackedWidget* tabPages_ = nullptr;
    QWidget* deploymentHost_ = nullptr;
    QPointer<AgentDeployment> deployment_;
    bool deploymentCanManage_ = false;
    QLabel* headline_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* filter_ = nullptr;
    QComboBox* stateFilter_ = nullptr;
    QComboBox* clientFilter_ = nullptr;
    QCheckBox* autoRefresh_ = nullptr;
    QPushButton* batchUpdate_ = nullptr;
    QTableView* table_ = nullptr;
    DeviceTableModel* rows_ = nullptr;
    QLabel* overlay_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    QScrollArea* panelScroll_ = nullptr;
    QWidget* emptyDetail_ = nullptr;
    // The error bar of both views.
    QWidget* errorBar_ = nullptr;
    QLabel* errorText_ = nullptr;

    QPointer<QDialog> sheet_;
    std::optional<QUuid> sheetItem_;
    bool syncingSelection_ = false;
};

} // namespace ov
