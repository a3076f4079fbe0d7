#include "views/playback/hold_to_stop_gesture.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Release = HoldToStopGesture::Release;

TEST(HoldToStopGesture, AHoldStopsAndSwallowsTheRelease)
{
    HoldToStopGesture gesture;
    gesture.press({10, 10});
    gesture.move({22, 26}); // exactly 20 away: still a hold
    EXPECT_TRUE(gesture.fire());
    EXPECT_FALSE(gesture.fire());
    EXPECT_EQ(gesture.release(), Release::swallowed);
    // The next press starts afresh.
    gesture.press({0, 0});
    EXPECT_EQ(gesture.release(), Release::click);
}

TEST(HoldToStopGesture, AMovePastTheToleranceGivesUpTheHoldButNotTheClick)
{
    HoldToStopGesture gesture;
    gesture.press({10, 10});
    gesture.move({31, 10});
    gesture.move({10, 10}); // coming back does not re-arm
    EXPECT_FALSE(gesture.fire());
    EXPECT_EQ(gesture.release(), Release::click);
}

TEST(HoldToStopGesture, AReleaseWithoutAPressIsNothing)
{
    HoldToStopGesture gesture;
    EXPECT_FALSE(gesture.fire());
    EXPECT_EQ(gesture.release(), Release::none);
}

} // namespace
} // namespace lumavoce
