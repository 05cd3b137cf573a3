/*
 * Runs the GoogleTest suite under a QCoreApplication, then cancels and awaits remaining tasks
 * while it still exists.
 */
#include "platform/Task.h"
#include "support/SanitizerOptions.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    ov::cancelAllTasksAndWait();
    return status;
}
