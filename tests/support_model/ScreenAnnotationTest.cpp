/*
 * Checks the drawing tools and ScreenAnnotation as plain values, with no viewer or service: names
 * and titles, construction from two points, validity and expiry, and the reading of colours.
 */
#include "support/model/DrawingTool.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ov;

TEST(ScreenAnnotationTest, ToolsInPickerOrderWithTitles)
{
    QStringList titles;
    for (DrawingTool tool : allDrawingTools())
        titles.append(title(tool));
    EXPECT_EQ(titles, QStringList({"Pointer", "Highlight", "Circle", "Arrow"}));
    EXPECT_EQ(drawingToolFromRaw(u"arrow"), DrawingTool::arrow);
    // Raw names are case-sensitive.
    EXPECT_EQ(drawingToolFromRaw(u"Arrow"), std::nullopt);
}

TEST(ScreenAnnotationTest, MadeFromAToolAndTwoPoints)
{
    const ScreenAnnotation a = makeAnnotation(DrawingTool::circle, {0.1, 0.2}, {0.3, 0.4}, "#3B82F6", 2);
    EXPECT_EQ(a.kind, "circle");
    EXPECT_EQ(a.x, 0.1);
    EXPECT_EQ(a.y, 0.2);
    EXPECT_EQ(a.x2, 0.3);
    EXPECT_EQ(a.y2, 0.4);
    EXPECT_EQ(a.color, "#3B82F6");
    EXPECT_EQ(a.number, 2);
    EXPECT_EQ(a.expires, std::nullopt);
}

TEST(ScreenAnnotationTest, ValidAndVisible)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ScreenAnnotation a;
        bool valid;
        bool visibleAt1000;
    };
    // Colour and number stay empty. Leaving out the expiry means that the mark does not expire.
    const auto mark = [](QString kind, double x, double y, double x2, double y2, std::optional<double> expires = {}) {
        return ScreenAnnotation{kind, x, y, x2, y2, std::nullopt, std::nullopt, expires};
    };
    // Coordinates run from 0 to 1 inclusive, and the second point may lie left of or above the
    // first. Expiry is exclusive: at time 1000 a mark expiring at 1001 is visible, one expiring at
    // 1000 is not. The pointer is a tool but not a valid kind of mark, and the invalid marks are
    // not visible either.
    const QList<Case> cases{
        {mark("highlight", 0, 0, 1, 1), true, true},
        {mark("arrow", 0.5, 0.5, 0.2, 0.1, 1001), true, true},
        {mark("circle", 0.5, 0.5, 0.2, 0.1, 1000), true, false},
        {mark("pointer", 0.1, 0.1, 0.2, 0.2), false, false},
        {mark("box", 0.1, 0.1, 0.2, 0.2), false, false},
        {mark("circle", -0.01, 0.1, 0.2, 0.2), false, false},
        {mark("circle", 0.1, 0.1, 1.01, 0.2), false, false},
        {mark("circle", nan, 0.1, 0.2, 0.2), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.kind.toStdString());
        EXPECT_EQ(c.a.valid(), c.valid);
        EXPECT_EQ(c.a.visible(1000), c.visibleAt1000);
    }
}

TEST(ScreenAnnotationTest, ColourIsSixHexDigitsOrTheDefaultRed)
{
    // The sign and the space have the right length, but a lenient number parser might accept them,
    // so they must fall back to red.
    const QList<std::pair<std::optional<QString>, quint32>> cases{
        {std::nullopt, 0xEF4444},   {"#3B82F6", 0x3B82F6}, {"#00ff7f", 0x00FF7F}, {"3B82F6", 0xEF4444},
        {"#3B82F", 0xEF4444},       {"#3B82F6A", 0xEF4444}, {"#GGGGGG", 0xEF4444}, {"#+12345", 0xEF4444},
        {"# 12345", 0xEF4444},      {"", 0xEF4444},
    };
    for (const auto& [color, rgb] : cases)
        EXPECT_EQ(annotationColor(color), rgb) << color.value_or("none").toStdString();
}
