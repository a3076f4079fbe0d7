#include "views/playback/transport_seek.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

TEST(TransportSeek, RangeHasAFloorOfOneSecond)
{
    EXPECT_EQ(transportSliderUpperBound(0), 1);
    EXPECT_EQ(transportSliderUpperBound(std::nan("")), 1);
    EXPECT_EQ(transportSliderUpperBound(std::numeric_limits<double>::infinity()), 1);
    EXPECT_EQ(transportSliderUpperBound(0.4), 1);
    EXPECT_EQ(transportSliderUpperBound(3725.5), 3725.5);
    EXPECT_EQ(transportSliderMilliseconds(3725.5), 3725500);
    EXPECT_EQ(transportSliderMilliseconds(-3), 0);
    EXPECT_EQ(transportSliderMilliseconds(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(transportSliderSeconds(1500), 1.5);
}

TEST(TransportSeek, DraggingShowsItsOwnValueAndReleasesOnce)
{
    TransportSeek seek;
    EXPECT_EQ(seek.displayed(42), 42);
    seek.move(7); // no drag: ignored
    EXPECT_EQ(seek.displayed(42), 42);

    seek.begin(42);
    EXPECT_EQ(seek.displayed(50), 42); // the player moving does not move the slider
    seek.move(90);
    EXPECT_EQ(seek.displayed(50), 90);
    EXPECT_EQ(seek.end(), 90);
    EXPECT_FALSE(seek.isSeeking());
    EXPECT_EQ(seek.end(), std::nullopt);
    EXPECT_EQ(seek.displayed(50), 50);
}

} // namespace
} // namespace lumavoce
