#include "support/views/SupportSessionWindow.h"

#include "diagnostics/views/WorkspaceTheme.h"
#include "support/model/SupportViewer.h"
#include "support/views/SupportSessionView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace ov {

namespace {

// The page colour behind the session view, following the scheme.
class PageBackground final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), WorkspaceTheme::page().resolve(this)); }
};

} // namespace

class SupportSessionWindow::Handle final : public SupportWindow {
public:
    explicit Handle(SupportSessionWindow* window) : window_(window) {}

    void bringToFront() override
    {
        if (!window_)
            return;
        if (window_->isMinimized())
            window_->showNormal();
        else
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
    QPointer<SupportSessionWindow> window_;
};

SupportSessionWindow::SupportSessionWindow(const FleetDevice& device, std::function<void()> onClose,
                                           Environment environment)
    : QWidget(nullptr, Qt::Window), viewer_(std::make_unique<SupportViewer>(*environment.clock)),
      onClose_(std::move(onClose))
{
    setWindowTitle(QStringLiteral("Remote Support Viewer · ") + device.name);
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageBackground(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The view only holds the window weakly: its close does nothing once
    // the window is gone.
    QPointer<SupportSessionWindow> self(this);
    view_ = new SupportSessionView(device, *viewer_, [self] {
        if (self)
            self->close();
    }, environment.services, page);
    pageLayout->addWidget(view_);
    layout->addWidget(page);

    setMinimumSize(minimumContentSize);
    resize(contentSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), contentSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

SupportSessionWindow::~SupportSessionWindow()
{
    // The view reads the viewer until it goes.
    delete view_;
    // A session request still in flight when the window closed may yet
    // name a session at the service: the viewer lives on, without a window,
    // until its monitor has wound down and ended that session.
    if (viewer_->monitoring()) {
        SupportViewer* viewer = viewer_.release();
        // Still released at exit should it never wind down.
        viewer->setParent(QCoreApplication::instance());
        QObject::connect(viewer, &SupportViewer::changed, viewer, [viewer] {
            if (!viewer->monitoring())
                viewer->deleteLater();
        });
    }
}

std::unique_ptr<SupportWindow> SupportSessionWindow::handle()
{
    return std::make_unique<Handle>(this);
}

void SupportSessionWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (closed_)
        return;
    closed_ = true;
    viewer_->stop();
    // Run once; the handler may drop the model's last handle on this window.
    if (std::function<void()> onClose = std::move(onClose_))
        onClose();
    deleteLater();
}

std::unique_ptr<SupportWindow> SupportSessionWindow::open(const FleetDevice& device, const QString& reason,
                                                         const QString& mode, bool unattended, const API& api,
                                                         std::function<void()> onClose, Environment environment)
{
    auto* window = new SupportSessionWindow(device, std::move(onClose), environment);
    window->viewer().start(device, reason, mode, unattended, api);
    return window->handle();
}

ConsoleModel::MakeSupportWindow SupportSessionWindow::maker(FleetDevice device, QString reason, QString mode,
                                                            bool unattended, API api, Environment environment)
{
    return [device = std::move(device), reason = std::move(reason), mode = std::move(mode), unattended,
            api = std::move(api), environment](std::function<void()> onClose) {
        return open(device, reason, mode, unattended, api, std::move(onClose), environment);
    };
}

} // namespace ov
