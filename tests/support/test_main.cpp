#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/crypto/crypto_exit.h"
#include "support/drain_events_listener.h"

// Every test program gets a QCoreApplication so that tests of tasks, workers and signals
// have an event loop to run.
int main(int argc, char** argv)
{
    lumavoce::leaveCryptoStateToProcessEnd();
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    lumavoce::drainEventsAfterEachTest();
    return RUN_ALL_TESTS();
}
