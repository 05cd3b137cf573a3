#pragma once

#include "fleet/model/DevicePanel.h"
#include "service/FleetDevice.h"
#include "service/Operator.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace ov {

// The device panel of the detail pane: identity and state, the four
// actions, the details, the agent update, the telemetry and the last system
// summary. It holds no state: the page builds a new one whenever the device
// or the operator changes. Every button acts on the copy of the device shown.
class DevicePanelView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const FleetDevice&)> useAsProbeTarget;
        std::function<void(const FleetDevice&)> runDiagnostics;
        std::function<void(const FleetDevice&)> requestSupport;
        std::function<void(const FleetDevice&)> requestAgentUpdate;
    };

    DevicePanelView(const FleetDevice& device, const Operator& account, Actions actions, QWidget* parent = nullptr);

    const DevicePanel& panel() const { return panel_; }

private:
    QPushButton* actionButton(const QString& text, const DevicePanel::Action& action,
                              const std::function<void(const FleetDevice&)>& run);

    FleetDevice device_;
    DevicePanel panel_;
};

} // namespace ov
