#pragma once

#include "diagnostics/views/WorkspaceTheme.h"

#include <QWidget>

namespace ov {

// A rounded rectangle filled with a workspace colour and outlined with a
// 1-point border, behind whatever the widget holds.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(const WorkspaceTheme::AdaptiveColor& fill, qreal radius, QWidget* parent = nullptr);

    // The fill and outline of such a panel, drawn into `rect` of `widget`.
    static void paint(QWidget* widget, const WorkspaceTheme::AdaptiveColor& fill, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const WorkspaceTheme::AdaptiveColor& fill_;
    qreal radius_;
};

// A font of the system's fixed-pitch family at `points`.
QFont monospacedFont(qreal points);

} // namespace ov
