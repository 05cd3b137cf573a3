#pragma once

#include "diagnostics/views/WorkspaceTheme.h"

#include <QPainter>
#include <QWidget>

namespace ov {

// A one-point rule in the border colour.
class WorkspaceDivider final : public QWidget {
public:
    explicit WorkspaceDivider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), WorkspaceTheme::border().resolve(this));
    }
};

} // namespace ov
