#include "platform/crypto/crypto_exit.h"
#include "support/drain_events_listener.h"
#include "views/view_palette.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need a QApplication; they run under the offscreen platform (also while CTest
// lists the tests, before its environment applies) with the look the application uses.
int main(int argc, char** argv)
{
    lumavoce::leaveCryptoStateToProcessEnd();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    lumavoce::applyViewLook(application, lumavoce::ViewScheme::light);
    ::testing::InitGoogleTest(&argc, argv);
    lumavoce::drainEventsAfterEachTest();
    return RUN_ALL_TESTS();
}
