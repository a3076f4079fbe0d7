#pragma once

// Runs the event loop after every test, so that work a test's objects posted while they were
// torn down (coroutines resumed with a cancellation, deferred deletes) finishes before the next
// test instead of being dropped, with its coroutine frames, when the program ends.

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

namespace lumavoce {

class DrainEventsListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (int round = 0; round < 8; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

inline void drainEventsAfterEachTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainEventsListener);
}

} // namespace lumavoce
