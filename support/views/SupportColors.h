#pragma once

#include "diagnostics/views/SecondaryLabel.h"

#include <QColor>

namespace ov {

// The warning orange of the support views, readable on the page colour of
// either scheme.
QColor warningOrange(const QWidget* widget);

// A plain-text caption line in warning orange; it follows scheme changes.
class WarningLabel : public SecondaryLabel {
    Q_OBJECT
public:
    explicit WarningLabel(QWidget* parent = nullptr);

protected:
    QColor colorFor(const QWidget* around) const override;
};

} // namespace ov
