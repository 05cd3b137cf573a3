#pragma once

#include "diagnostics/views/WorkspaceTheme.h"

#include <QColor>
#include <QLabel>

namespace ov {

// The system orange of failure lines and notices.
inline const QColor remediationIssueOrange = WorkspaceTheme::systemOrange();

// A wrapping plain-text label whose text can be selected and copied.
inline QLabel* remediationSelectableLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

inline void setRemediationOrange(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, remediationIssueOrange);
    label->setPalette(palette);
}

} // namespace ov
