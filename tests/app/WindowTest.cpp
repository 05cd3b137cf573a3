#include "app/OrvaneConsole.h"

#include "support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(WindowTest, TitleAndSizes)
{
    auto window = ov::OrvaneConsole::makeWindow();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvane"));
    EXPECT_EQ(window->minimumSize(), QSize(880, 560));
    EXPECT_EQ(window->size(), QSize(1180, 780));
    window->resize(400, 300);
    EXPECT_GE(window->width(), 880);
    EXPECT_GE(window->height(), 560);
    EXPECT_TRUE(window->grab().save(ov::test::screenshotPath(QStringLiteral("window-empty"))));
}
