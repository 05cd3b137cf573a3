#include "fleet/views/SupportWindowSeam.h"

#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "fleet/views/FleetLabels.h"
#include "support/model/SupportViewer.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace ov {

namespace {

// The window: owns its viewer, stops it and runs the close handler as it closes.
class InterimWindow final : public QWidget {
public:
    InterimWindow(const FleetDevice& device, std::function<void()> onClose)
        : onClose_(std::move(onClose))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Remote Support Viewer · ") + device.name);
        resize(520, 160);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 18, 18, 18);
        auto* title = plainLabel(device.name, this);
        title->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title3, QFont::DemiBold));
        column->addWidget(title);
        state_ = new SecondaryLabel(viewer_.state(), this);
        state_->setObjectName(QStringLiteral("supportState"));
        column->addWidget(state_);
        column->addStretch();
        QObject::connect(&viewer_, &SupportViewer::changed, this, [this] { state_->setText(viewer_.state()); });
    }

    SupportViewer& viewer() { return viewer_; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        viewer_.stop();
        if (auto handler = std::exchange(onClose_, {}))
            handler();
        QWidget::closeEvent(event);
    }

private:
    SupportViewer viewer_;
    QLabel* state_ = nullptr;
    std::function<void()> onClose_;
};

class InterimHandle final : public SupportWindow {
public:
    explicit InterimHandle(InterimWindow* window) : window_(window) {}
    void bringToFront() override
    {
        if (!window_)
            return;
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    void close() override
    {
        if (window_)
            window_->close();
    }

private:
    QPointer<InterimWindow> window_;
};

} // namespace

std::unique_ptr<SupportWindow> makeInterimSupportWindow(const WorkModel::SupportStart& start,
                                                        std::function<void()> onClose)
{
    auto* window = new InterimWindow(start.device, std::move(onClose));
    window->viewer().start(start.device, start.reason, start.mode, start.unattended, start.api);
    window->show();
    return std::make_unique<InterimHandle>(window);
}

} // namespace ov
