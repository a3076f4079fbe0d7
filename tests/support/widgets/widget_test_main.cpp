#include <QApplication>
#include <gtest/gtest.h>

// Widget test programs get a QApplication on the offscreen platform (unless the environment
// names another), so views can be created, shown and painted without a display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
