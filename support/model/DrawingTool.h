#pragma once

#include "service/ScreenAnnotation.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace ov {

// The tools of the remote screen: `pointer` sends input, the others draw.
enum class DrawingTool { pointer, highlight, circle, arrow };

QString rawValue(DrawingTool tool);
// The raw value with its first letter capitalised.
QString title(DrawingTool tool);
std::optional<DrawingTool> drawingToolFromRaw(QStringView raw);
// In the order the tool picker lists them.
const QList<DrawingTool>& allDrawingTools();

// A new mark of `tool` from `start` to `end` (fractions of the frame image),
// with no expiry.
ScreenAnnotation makeAnnotation(DrawingTool tool, QPointF start, QPointF end, std::optional<QString> color,
                                std::optional<qint64> number);

// The colour a mark is painted in as 0xRRGGBB: "#" and six hexadecimal digits,
// or the default red 0xEF4444 for anything else.
quint32 annotationColor(const std::optional<QString>& color);

} // namespace ov
