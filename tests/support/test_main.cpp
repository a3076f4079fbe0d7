#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test program gets a QCoreApplication so that tests of tasks, workers and signals
// have an event loop to run.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
