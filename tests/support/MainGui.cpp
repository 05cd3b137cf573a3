/*
 * Runs GoogleTest under a QApplication; the offscreen platform must be chosen before the
 * constructor, which reads the variable.
 */
#include "platform/Task.h"
#include "support/SanitizerOptions.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    ov::cancelAllTasksAndWait();
    return status;
}
