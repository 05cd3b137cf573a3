#pragma once

#include "console/SupportWindow.h"
#include "fleet/model/WorkModel.h"

#include <memory>

namespace ov {

// Builds the support window of a device for the work sheet: the window with
// its own viewer, started with the sheet's values. Until the full session
// window exists this is a small window that shows the viewer's state line;
// the main window may hand in another builder.
std::unique_ptr<SupportWindow> makeInterimSupportWindow(const WorkModel::SupportStart& start,
                                                        std::function<void()> onClose);

} // namespace ov
