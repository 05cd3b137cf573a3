#pragma once

#include "service/ScreenAnnotation.h"

#include <QRectF>

class QPainter;

namespace ov {

// Paints one annotation over the frame image drawn in `imageRect` (view
// coordinates, y downward): its mark clipped to the image, and its step
// number in a badge kept inside the image. `nowMs` decides expiry
// (milliseconds since 1970). Leaves the painter as it found it.
void paintAnnotation(QPainter& painter, const ScreenAnnotation& annotation, const QRectF& imageRect, double nowMs);

} // namespace ov
