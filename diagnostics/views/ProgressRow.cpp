/*
 * Puts a narrow busy bar and a plain-text label side by side without outer margins.
 */
#include "diagnostics/views/ProgressRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace ov {

ProgressRow::ProgressRow(const QString& label, QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    auto* spinner = new QProgressBar(this);
    // Equal limits of 0 switch QProgressBar to its busy display.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(64, 8);
    row_->addWidget(spinner);
    auto* text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    row_->addWidget(text);
}

} // namespace ov
