#pragma once

#include <QWidget>

class QHBoxLayout;

namespace ov {

// A small indeterminate progress indicator with its label, in a row that
// callers may extend (its layout is a QHBoxLayout).
class ProgressRow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRow(const QString& label, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return row_; }

private:
    QHBoxLayout* row_;
};

} // namespace ov
