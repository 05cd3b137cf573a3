#pragma once

#include "platform/Task.h"
#include "workspace/WorkspaceState.h"

#include <functional>
#include <stop_token>

namespace ov {

// One probe or scan as its task sees it: a copy of the model's state taken
// when it started, kept in step with every change the task publishes, so the
// task reads what the model shows without touching the model.
class ProbeRun {
public:
    // Applies a change to the model; called on the model's thread only.
    using Deliver = std::function<void(WorkspaceProperties, const WorkspaceChange&)>;

    ProbeRun(const TaskContext& context, WorkspaceState state, Deliver deliver)
        : context_(context), state_(std::move(state)), deliver_(std::move(deliver))
    {
    }

    const WorkspaceState& state() const { return state_; }
    std::stop_token stopToken() const { return context_.stopToken(); }
    // Throws Cancelled once the probe has been cancelled.
    void checkCancellation() const { context_.throwIfCancelled(); }

    // Applies `change` to the copy at once and to the model on its thread,
    // unless the probe is cancelled by then.
    void publish(WorkspaceProperties properties, WorkspaceChange change)
    {
        change(state_);
        context_.post([deliver = deliver_, properties, change = std::move(change)] { deliver(properties, change); });
    }

    void setRow(DetectionMethod method, DetectionResult result)
    {
        publish(WorkspaceProperty::detections,
                [method, result = std::move(result)](WorkspaceState& s) { s.detections.insert(method, result); });
    }

private:
    const TaskContext& context_;
    WorkspaceState state_;
    Deliver deliver_;
};

} // namespace ov
