#include "fleet/views/SupportWindowSeam.h"

#include "support/views/SupportSessionWindow.h"

namespace ov {

std::unique_ptr<SupportWindow> makeSupportSessionWindow(const WorkModel::SupportStart& start,
                                                        std::function<void()> onClose)
{
    return SupportSessionWindow::open(start.device, start.reason, start.mode, start.unattended, start.api,
                                      std::move(onClose));
}

} // namespace ov
