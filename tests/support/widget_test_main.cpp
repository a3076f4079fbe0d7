#include <QApplication>
#include <QStyleFactory>
#include <gtest/gtest.h>

// Widget test programs get a QApplication on the offscreen platform, with a fixed style so that
// sizes and colours do not depend on the machine's desktop settings.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
