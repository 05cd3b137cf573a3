#pragma once

#include "console/SupportWindow.h"
#include "fleet/model/WorkModel.h"

#include <memory>

namespace ov {

// Builds the support window of a device for the work sheet: the session
// window with its own viewer, started with the sheet's values. The main
// window may hand in another builder.
std::unique_ptr<SupportWindow> makeSupportSessionWindow(const WorkModel::SupportStart& start,
                                                        std::function<void()> onClose);

} // namespace ov
