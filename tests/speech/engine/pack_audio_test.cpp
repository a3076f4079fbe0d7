/*
 * Checks how speech audio is gathered from chunks and how two waveforms are joined at a seam. The
 * accumulator tests feed it synthetic chunks and then read its samples and rate, which a refused
 * chunk must leave as they were. The join tests compare exact sample counts for trimmed edges and
 * added zeros, then go through the inputs that are refused. Both halves build sound with tone,
 * whose samples are not zero at the default level, so silence stands out from it.
 */
#include "speech/engine/chunk_audio_join.h"
#include "speech/engine/pack_audio_accumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The sign alternates from a positive start, so tone(3) is 0.3, -0.3, 0.3. Each call begins again
// at the positive level, so two tones in a row are not the same as one long tone.
QList<float> tone(qsizetype count, float level = 0.3f)
{
    QList<float> samples(count);
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = (i % 2 ? -level : level);
    return samples;
}

bool isInvalidAudio(const OptionalSpeechFailure& failure)
{
    return failure == OptionalSpeechFailure(OptionalSpeechError::invalidAudio);
}

TEST(PackAudioAccumulator, HoldsAtMostTwoMinutesAtEachRate)
{
    // Each limit is 120 seconds of samples, as in 22050 * 120 = 2646000. Only the first element
    // names std::pair, which fixes the element type for the bare braces after it.
    for (const auto& [rate, limit] : {std::pair{24000.0, 2880000}, {22050.0, 2646000}, {16000.0, 1920000}}) {
        PackAudioAccumulator accumulator;
        CancellationToken token;
        ASSERT_TRUE(accumulator.appendValidatedPackAudio(tone(limit - 1), rate, token));
        ASSERT_TRUE(accumulator.appendValidatedPackAudio(tone(1), rate, token));
        // The two accepted chunks end exactly on the limit, so this single sample shows that the
        // limit itself is allowed and one more is not.
        const auto over = accumulator.appendValidatedPackAudio(tone(1), rate, token);
        ASSERT_FALSE(over);
        EXPECT_TRUE(isInvalidAudio(over.error()));
        EXPECT_EQ(accumulator.samples.size(), limit);
        EXPECT_EQ(accumulator.sampleRate, rate);
    }
}

TEST(PackAudioAccumulator, RefusesBadChunksAndKeepsWhatItHad)
{
    struct Case {
        const char* name;
        QList<float> chunk;
        double rate;
    };
    // The rate change row uses 24000, a rate accepted when it comes first, so it fails only
    // because the accumulator already holds audio at 22050.
    const Case cases[] = {
        {"rate change", tone(10), 24000}, {"empty", {}, 22050},       {"nan", {0.1f, nan, 0.1f}, 22050},
        {"infinity", {inf}, 22050},       {"44100", tone(10), 44100},
    };
    for (const Case& c : cases) {
        PackAudioAccumulator accumulator;
        CancellationToken token;
        ASSERT_TRUE(accumulator.appendValidatedPackAudio({0.5f, -0.5f}, 22050, token));
        const auto result = accumulator.appendValidatedPackAudio(c.chunk, c.rate, token);
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(isInvalidAudio(result.error())) << c.name;
        EXPECT_EQ(accumulator.samples, (QList<float>{0.5f, -0.5f})) << c.name;
        EXPECT_EQ(accumulator.sampleRate, 22050.0) << c.name;
    }
    // No earlier chunk is there to clash with, so the rate alone causes the refusal, and it must
    // not be stored on the way out.
    for (double rate : {44100.0, 8000.0, std::nan("")}) {
        PackAudioAccumulator fresh;
        EXPECT_FALSE(fresh.appendValidatedPackAudio(tone(10), rate, CancellationToken()));
        EXPECT_EQ(fresh.sampleRate, std::nullopt);
    }
}

TEST(PackAudioAccumulator, CancellationComesFirst)
{
    PackAudioAccumulator accumulator;
    CancellationToken token;
    token.cancel();
    // The sample and the rate are both invalid too, so getting a cancellation shows that the token
    // is looked at before the audio.
    const auto result = accumulator.appendValidatedPackAudio({nan}, 44100, token);
    ASSERT_FALSE(result);
    EXPECT_TRUE(isCancellation(result.error()));
    EXPECT_TRUE(accumulator.samples.isEmpty());
}

using Trim = std::pair<qsizetype, qsizetype>;

QList<float> silence(qsizetype count)
{
    return QList<float>(count, 0.0f);
}

TEST(ChunkAudioJoin, PadsASeamWithoutSilenceToTheFullPause)
{
    const auto joined = SpeechBenchmark::joinChunkAudio(tone(1000), tone(2000), 24000, 24000, CancellationToken());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->sampleRate, 24000);
    // The full pause is 4800 zeros, which is 0.2 seconds at 24000 Hz.
    EXPECT_EQ(joined->samples, tone(1000) + silence(4800) + tone(2000));
}

TEST(ChunkAudioJoin, KeepsLongSilenceWithoutTrimmingOrPadding)
{
    const QList<float> first = tone(500) + silence(48000);
    const QList<float> second = tone(300);
    // Of the 48000 quiet samples only 24000 are reported, one second at this rate, with nothing to
    // trim. That already exceeds the 4800 of a full pause, so the join adds no zeros and keeps the
    // whole tail.
    EXPECT_EQ(SpeechBenchmark::edgeSilence(first, SpeechBenchmark::Edge::end, 24000), Trim(0, 24000));
    const auto joined = SpeechBenchmark::joinChunkAudio(first, second, 24000, 24000, CancellationToken());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->samples, first + second);
}

TEST(ChunkAudioJoin, TrimsSilenceBeyondTheGuard)
{
    const QList<float> first = tone(3000) + silence(12000);
    const QList<float> second = tone(100);
    // The pair is the samples to cut and the silence left. The guard of 720 samples, 30 ms, stays,
    // so 12000 - 720 = 11280 go, and the join then adds 4800 - 720 = 4080 zeros to fill the pause.
    EXPECT_EQ(SpeechBenchmark::edgeSilence(first, SpeechBenchmark::Edge::end, 24000), Trim(11280, 720));
    const auto joined = SpeechBenchmark::joinChunkAudio(first, second, 24000, 24000, CancellationToken());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->samples, tone(3000) + silence(720) + silence(4080) + second);
}

// The guard counts back from the start of the window that holds the sound, not from the sound
// itself: 960 - 480 = 480 samples are cut and 1000 - 480 = 520 stay. The second waveform sits at
// 0.0005, so silence means very quiet and not only zero.
TEST(ChunkAudioJoin, EdgeSilenceFindsTheFirstSoundInsideAWindow)
{
    // Start edge at 16000 Hz: window 160, guard 480. Sound first at sample 1000, inside the
    // window that begins at 960.
    QList<float> samples = silence(1000) + tone(50);
    EXPECT_EQ(SpeechBenchmark::edgeSilence(samples, SpeechBenchmark::Edge::start, 16000), Trim(480, 520));
    // Quiet throughout: the whole waveform counts as silence.
    EXPECT_EQ(SpeechBenchmark::edgeSilence(QList<float>(700, 0.0005f), SpeechBenchmark::Edge::start, 16000),
              Trim(0, 700));
}

TEST(ChunkAudioJoin, RefusesInvalidInput)
{
    struct Case {
        const char* name;
        QList<float> first, second;
        double firstRate, secondRate;
    };
    // The too long part is one sample over two minutes. In the last row each part fits alone, but
    // together they make 4800000 samples against a limit of 2880000.
    const Case cases[] = {
        {"44100", tone(10), tone(10), 44100, 44100},
        {"nan rate", tone(10), tone(10), std::nan(""), std::nan("")},
        {"differing rates", tone(10), tone(10), 16000, 24000},
        {"empty part", {}, tone(10), 24000, 24000},
        {"too long part", tone(2880001), tone(10), 24000, 24000},
        {"nan sample", tone(10) + QList<float>{nan}, tone(10), 24000, 24000},
        {"infinite sample", tone(10), QList<float>{-inf} + tone(10), 24000, 24000},
        {"too long result", tone(2400000), tone(2400000), 24000, 24000},
    };
    for (const Case& c : cases) {
        const auto joined =
            SpeechBenchmark::joinChunkAudio(c.first, c.second, c.firstRate, c.secondRate, CancellationToken());
        ASSERT_FALSE(joined) << c.name;
        EXPECT_TRUE(isInvalidAudio(joined.error())) << c.name;
    }
}

TEST(ChunkAudioJoin, CancelledCallerGetsNoAudio)
{
    CancellationToken token;
    token.cancel();
    const auto joined = SpeechBenchmark::joinChunkAudio(tone(10), tone(10), 24000, 24000, token);
    ASSERT_FALSE(joined);
    EXPECT_TRUE(isCancellation(joined.error()));
}

} // namespace
} // namespace lumavoce
