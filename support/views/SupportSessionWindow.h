#pragma once

#include "console/ConsoleModel.h"
#include "console/SupportWindow.h"
#include "platform/Clock.h"
#include "service/API.h"
#include "service/FleetDevice.h"
#include "desktop/TransferPanels.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace ov {

class SupportSessionView;
class SupportViewer;

// What a support window is built with beyond the device; tests replace these.
struct SupportSessionEnvironment {
    const Clock* clock = &Clock::system();
    TransferServices services;
};

// The top-level window of one support session with one managed device. It
// owns its viewer for its whole life and shows the session view; closing it
// in any way stops the session and then runs `onClose` once. It deletes
// itself after it has closed, never inside its own close.
class SupportSessionWindow final : public QWidget {
    Q_OBJECT

public:
    using Environment = SupportSessionEnvironment;

    static constexpr QSize contentSize{960, 640};
    static constexpr QSize minimumContentSize{720, 460};

    // Builds the window, its viewer and its view. It neither shows the
    // window nor starts the session: the creator does both.
    SupportSessionWindow(const FleetDevice& device, std::function<void()> onClose, Environment environment = {});
    ~SupportSessionWindow() override;

    SupportViewer& viewer() { return *viewer_; }
    SupportSessionView* view() const { return view_; }

    // The console model's handle on this window. It does not own the
    // window: dropping it leaves the window as it is.
    std::unique_ptr<SupportWindow> handle();

    // Builds the window of one device around the console model's close
    // handler, starts its session with the work sheet's values (the reason
    // trimmed, the mode "view" or "control", the operator's API value) and
    // returns the model's handle on it.
    static std::unique_ptr<SupportWindow> open(const FleetDevice& device, const QString& reason, const QString& mode,
                                               bool unattended, const API& api, std::function<void()> onClose,
                                               Environment environment = {});

    // The same as a window builder for ConsoleModel::presentSupportWindow.
    static ConsoleModel::MakeSupportWindow maker(FleetDevice device, QString reason, QString mode, bool unattended,
                                                 API api, Environment environment = {});

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Handle;

    // Declared first: the view is deleted before it (see the destructor).
    std::unique_ptr<SupportViewer> viewer_;
    std::function<void()> onClose_;
    SupportSessionView* view_;
    bool closed_ = false;
};

} // namespace ov
