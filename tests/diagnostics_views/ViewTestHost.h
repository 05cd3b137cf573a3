#pragma once

#include "diagnostics/views/WorkspaceTheme.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace ov::test {

// A page-coloured window around one view, in either scheme, for grabbing.
class ViewTestHost {
public:
    ViewTestHost(QWidget* view, QSize size, WorkspaceTheme::Scheme scheme = WorkspaceTheme::Scheme::light);
    QWidget* window() const { return window_.get(); }
    void setScheme(WorkspaceTheme::Scheme scheme);
    // Lets pending layout and paint events run.
    static void settle();
    // Saves <name>-light.png and <name>-dark.png; returns false when a save failed.
    bool saveScreenshots(const QString& name);

private:
    std::unique_ptr<QWidget> window_;
};

// The colour of one pixel of a grabbed widget.
QColor pixelAt(QWidget* widget, QPoint point);

} // namespace ov::test
