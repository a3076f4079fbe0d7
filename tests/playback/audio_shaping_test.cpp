/*
 * Checks the sample-level helpers and the snapping of playback rates with small inputs whose
 * results can be worked out by hand. Bad resampling input gives an empty list, while a bad
 * duration given to padding or dropping counts as zero and leaves that side alone. Those two
 * helpers take seconds but no sample rate: they count 24000 samples to the second.
 */
#include "playback/audio_shaping.h"
#include "playback/playback_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(AudioShapingTest, ResamplingConvertsLengthAndRefusesBadInput)
{
    QList<float> ramp(22050);
    for (qsizetype i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 22050.0f;
    // Output index 12000 reads input position 12000 * 22050 / 24000 = 11025, a whole index, so the
    // midpoint needs no interpolation.
    const QList<float> converted = linearlyResampled(ramp, 22050, 24000);
    ASSERT_EQ(converted.size(), 24000);
    // A linear ramp stays linear, and the last output holds the last input.
    EXPECT_FLOAT_EQ(converted[0], 0.0f);
    EXPECT_NEAR(converted[12000], ramp[11025], 1e-6);
    EXPECT_LE(converted.back(), ramp.back());

    const QList<float> same = linearlyResampled(ramp, 24000, 24000);
    EXPECT_EQ(same, ramp);
    // Comparing the data pointers shows that no deep copy was made, which equal contents alone
    // could not.
    EXPECT_EQ(same.constData(), ramp.constData()) << "equal rates share the input";

    // One NaN sample is enough to refuse the whole list.
    QList<float> withNaN(100, 0.1f);
    withNaN[50] = float(nan);
    EXPECT_TRUE(linearlyResampled(withNaN, 22050, 24000).isEmpty());
    EXPECT_TRUE(linearlyResampled(ramp, 0, 24000).isEmpty());
    EXPECT_TRUE(linearlyResampled(ramp, nan, 24000).isEmpty());
    EXPECT_TRUE(linearlyResampled(ramp, 22050, 192001).isEmpty());
    EXPECT_TRUE(linearlyResampled(ramp, 22050, 0.5).isEmpty());
    EXPECT_TRUE(linearlyResampled({}, 22050, 24000).isEmpty());
    // One sample at 24000 resampled to 100 would be 1 * 100 / 24000, about 0.004 of a sample.
    EXPECT_TRUE(linearlyResampled(QList<float>(1, 0.f), 24000, 100).isEmpty()) << "shorter than one sample";
    // The limit is 120 seconds of input, inclusive, and it holds even when the rates are equal and
    // nothing needs converting.
    EXPECT_TRUE(linearlyResampled(QList<float>(120 * 24000 + 1, 0.f), 24000, 24000).isEmpty());
    EXPECT_EQ(linearlyResampled(QList<float>(120 * 24000, 0.f), 24000, 24000).size(), 120 * 24000);
}

TEST(AudioShapingTest, PaddingCapsEachSide)
{
    const QList<float> samples(10, 0.5f);
    // Five leading seconds are cut to two, 48000 samples, and the negative trailing time adds
    // nothing, so the last sample is still 0.5.
    const QList<float> padded = paddedWithSilence(samples, 5, -1);
    ASSERT_EQ(padded.size(), 48000 + 10);
    EXPECT_EQ(padded[47999], 0.0f);
    EXPECT_EQ(padded[48000], 0.5f);
    EXPECT_EQ(padded.back(), 0.5f);
    EXPECT_EQ(paddedWithSilence(samples, nan, 0.5).size(), 10 + 12000);
    // Infinity is treated as no padding, not as the two-second cap.
    EXPECT_EQ(paddedWithSilence(samples, std::numeric_limits<double>::infinity(), 0).size(), 10);
}

TEST(AudioShapingTest, DroppingLeadingSeconds)
{
    QList<float> twoSeconds(48000);
    // Each sample holds its own index, so the first one left tells how many were dropped: 0.5 s
    // gives 12000.
    for (qsizetype i = 0; i < twoSeconds.size(); ++i)
        twoSeconds[i] = float(i);
    EXPECT_TRUE(droppingLeadingSeconds(twoSeconds, 10).isEmpty());
    EXPECT_EQ(droppingLeadingSeconds(twoSeconds, nan), twoSeconds);
    EXPECT_EQ(droppingLeadingSeconds(twoSeconds, -1), twoSeconds);
    const QList<float> rest = droppingLeadingSeconds(twoSeconds, 0.5);
    ASSERT_EQ(rest.size(), 36000);
    EXPECT_EQ(rest.front(), 12000.0f);
}

TEST(PlaybackRateTest, SnapsToSteps)
{
    // Finite requests outside the range go to the nearest end, but infinity goes to 1.0 like NaN.
    // Others take the closest step: 0.9 is 0.05 from 0.85 and 0.1 from 1.0. Midway between two
    // steps the lower one wins, as for 0.825 and 1.075.
    const QList<std::pair<float, float>> cases{
        {2.0f, 1.25f},
        {0.5f, 0.75f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {0.9f, 0.85f},
        {1.1f, 1.15f},
        {0.825f, 0.8f},
        {1.075f, 1.0f},
        {1.0f, 1.0f},
        {0.78f, 0.8f},
    };
    for (const auto& [requested, expected] : cases)
        EXPECT_EQ(snappedPlaybackRate(requested), expected) << requested;
}

} // namespace
} // namespace lumavoce
