/*
 * Buffers of 16-bit or float samples are gathered into one list of floats until a buffer without
 * frames marks the end. append() returns nothing while collecting and gives its result once, at
 * the marker or as soon as a buffer is refused. A refusal gives an empty list, and later buffers
 * are ignored.
 */
#include "speech/system/pcm_collector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumavoce {
namespace {

// The buffer only points into the vector, so the vector has to outlive its use.
SynthesizedAudioBuffer int16Buffer(const std::vector<qint16>& samples, double rate)
{
    return {rate, qsizetype(samples.size()), nullptr, samples.data()};
}

SynthesizedAudioBuffer floatBuffer(const std::vector<float>& samples, double rate)
{
    return {rate, qsizetype(samples.size()), samples.data(), nullptr};
}

SynthesizedAudioBuffer endMarker(double rate = 22050)
{
    return {rate, 0, nullptr, nullptr};
}

TEST(PCMCollector, ConvertsSixteenBitSamplesAndEndsAtTheMarker)
{
    PCMCollector collector;
    // Samples are divided by 32768, so -32768 becomes exactly -1 and 32767 stays just below 1.
    const std::vector<qint16> pcm = {-32768, 16384, 0, 32767};
    const std::vector<float> floats = {0.25f};
    EXPECT_FALSE(collector.append(int16Buffer(pcm, 22050)));
    EXPECT_FALSE(collector.append(floatBuffer(floats, 22050)));
    const auto result = collector.append(endMarker());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sampleRate, 22050);
    EXPECT_EQ(result->samples, (QList<float>{-1.0f, 0.5f, 0.0f, 32767.0f / 32768.0f, 0.25f}));
    EXPECT_TRUE(collector.isComplete());
    // Nothing after the end.
    EXPECT_FALSE(collector.append(int16Buffer(pcm, 22050)));
    EXPECT_FALSE(collector.append(endMarker()));
}

TEST(PCMCollector, EndsWithoutAudioOnBadRatesAndOverlongAudio)
{
    const std::vector<qint16> one = {100};
    const struct {
        const char* name;
        std::vector<double> rates;
    } badRates[] = {
        {"not finite", {std::nan("")}},
        {"infinite", {INFINITY}},
        {"below 8000 Hz", {7999}},
        {"above 192000 Hz", {192001}},
        {"rate changes after the first buffer", {22050, 22050, 24000}},
    };
    for (const auto& c : badRates) {
        PCMCollector collector;
        std::optional<CollectedAudio> result;
        for (const double rate : c.rates) {
            // Only the last result is kept; in the rate change row that is the answer to 24000
            // after two accepted buffers.
            result = collector.append(int16Buffer(one, rate));
        }
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->samples.isEmpty()) << c.name;
        EXPECT_FALSE(collector.append(endMarker())) << c.name;
    }

    // 120 s at 8000 Hz is the most a request may collect.
    PCMCollector limit;
    // One second of audio: 120 of these make 960000 samples, and a single sample more ends the
    // request empty.
    const std::vector<qint16> second(8000, 1);
    for (int index = 0; index < 120; ++index)
        ASSERT_FALSE(limit.append(int16Buffer(second, 8000)));
    const auto over = limit.append(int16Buffer(one, 8000));
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->samples.isEmpty());

    PCMCollector exact;
    for (int index = 0; index < 120; ++index)
        ASSERT_FALSE(exact.append(int16Buffer(second, 8000)));
    // Exactly at the limit is still accepted.
    const auto full = exact.append(endMarker(8000));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->samples.size(), 960000);

    PCMCollector silent;
    // A marker with no audio before it still ends the request, with an empty list.
    const auto nothing = silent.append(endMarker());
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->samples.isEmpty());
}

} // namespace
} // namespace lumavoce
