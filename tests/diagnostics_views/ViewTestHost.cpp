/*
 * Shows one view in a window painted with the page colour, so that tests can switch schemes and
 * read pixels or save images. Each switch goes through setScheme, which settles events before
 * anything is grabbed.
 */
#include "ViewTestHost.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace ov::test {

namespace {

class PageBackground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), WorkspaceTheme::page().resolve(this));
    }
};

} // namespace

ViewTestHost::ViewTestHost(QWidget* view, QSize size, WorkspaceTheme::Scheme scheme)
    : window_(std::make_unique<PageBackground>())
{
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(view);
    // Takes up the spare height below the view.
    layout->addStretch(1);
    window_->resize(size);
    setScheme(scheme);
    window_->show();
    settle();
}

void ViewTestHost::setScheme(WorkspaceTheme::Scheme scheme)
{
    WorkspaceTheme::applyScheme(window_.get(), scheme);
    settle();
}

void ViewTestHost::settle()
{
    // Handling one event can post others, such as a repaint after a layout, so one round may not
    // be enough.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

bool ViewTestHost::saveScreenshots(const QString& name)
{
    bool saved = true;
    for (auto [scheme, suffix] : {std::pair{WorkspaceTheme::Scheme::light, u"-light"},
                                  std::pair{WorkspaceTheme::Scheme::dark, u"-dark"}}) {
        setScheme(scheme);
        // The save stands before `saved`, so a failed light image does not skip the dark one. The
        // window is left in the dark scheme.
        saved = window_->grab().save(screenshotPath(name + QString::fromUtf16(suffix))) && saved;
    }
    return saved;
}

QColor pixelAt(QWidget* widget, QPoint point)
{
    const QImage image = widget->grab(QRect(point, QSize(1, 1))).toImage();
    return image.pixelColor(0, 0);
}

} // namespace ov::test
