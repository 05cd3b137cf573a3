/*
 * Paints marks onto a white 200 × 100 image and checks the pixels, without a widget. painted()
 * draws the marks in list order and returns the image; blank() compares it with plain white, which
 * tells a refused mark from a drawn one. Fractions become pixels by a factor of 200 across and 100
 * down.
 */
#include "support/views/ScreenAnnotationPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Paints `marks` over a white 200 × 100 image rectangle at (0, 0).
QImage painted(const QList<ScreenAnnotation>& marks, double nowMs = 1000)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const ScreenAnnotation& mark : marks)
        paintAnnotation(painter, mark, QRectF(0, 0, 200, 100), nowMs);
    // The painter has to finish with the image before it is returned.
    painter.end();
    return image;
}

ScreenAnnotation mark(QString kind, double x, double y, double x2, double y2, std::optional<qint64> number = {},
                      std::optional<double> expires = {})
{
    return ScreenAnnotation{kind, x, y, x2, y2, std::nullopt, number, expires};
}

bool blank(const QImage& image)
{
    QImage white(image.size(), image.format());
    white.fill(Qt::white);
    return image == white;
}

} // namespace

TEST(ScreenAnnotationPainterTest, MarksThatPaintNothing)
{
    EXPECT_TRUE(blank(painted({mark("arrow", 0.5, 0.5, 0.505, 0.5, 3)}))); // 1 px: no shaft, no badge
    // Here the mark expired at 999 and the time is 1000. The next two are an undrawn kind and a
    // corner at 1.5, outside 0 to 1; a number does not bring out a badge for the first two.
    EXPECT_TRUE(blank(painted({mark("circle", 0.1, 0.1, 0.5, 0.5, 1, 999)})));
    EXPECT_TRUE(blank(painted({mark("pointer", 0.1, 0.1, 0.5, 0.5, 1)})));
    EXPECT_TRUE(blank(painted({mark("circle", 0.1, 0.1, 1.5, 0.5)})));
    EXPECT_FALSE(blank(painted({mark("arrow", 0.5, 0.5, 0.52, 0.5)}))); // 4 px is drawn
}

TEST(ScreenAnnotationPainterTest, AReversedHighlightPaintsTheSameBox)
{
    EXPECT_EQ(painted({mark("highlight", 0.2, 0.2, 0.1, 0.1)}), painted({mark("highlight", 0.1, 0.1, 0.2, 0.2)}));
    const QImage box = painted({mark("highlight", 0.1, 0.1, 0.4, 0.6)});
    EXPECT_EQ(box.pixelColor(20, 10).name(), QColor(0xEF, 0x44, 0x44).name()); // outline
    // The box spans x 20 to 80 and y 10 to 60, so this is its centre. Green comes to 188.7 + 17.7,
    // about 206.
    const QColor inside = box.pixelColor(50, 35);
    EXPECT_NEAR(inside.red(), 255 * 0.74 + 0xEF * 0.26, 2);
    EXPECT_NEAR(inside.green(), 255 * 0.74 + 0x44 * 0.26, 2);
}

TEST(ScreenAnnotationPainterTest, ACornerBadgeStaysInsideTheImage)
{
    const QImage image = painted({mark("circle", 0.0, 0.0, 0.3, 0.3, 4)});
    // Badge 23 × 22 with its centre at (11.5, 11): dark across it.
    EXPECT_LT(image.pixelColor(2, 11).value(), 90);
    // The badge spans x 0 to 23, so 2 and 21 probe both sides.
    EXPECT_LT(image.pixelColor(21, 11).value(), 90);
    EXPECT_LT(image.pixelColor(11, 1).value(), 90);
    EXPECT_GT(image.pixelColor(11, 11).lightness(), 150); // the white digit
    EXPECT_EQ(image.pixelColor(45, 60), QColor(Qt::white));
}
