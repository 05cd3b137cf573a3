#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace ov {

// A plain-text label: texts from the service are never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent, bool selectable = false);
// A system symbol of `size` points in one colour.
QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent);
void setTextColor(QWidget* widget, const QColor& color);

} // namespace ov
