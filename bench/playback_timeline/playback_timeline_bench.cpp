// The player's per-tick and per-segment arithmetic on a large book (100000 segments), and the
// shaping of one long chunk of audio compared with a plain copy of the same samples.

#include "playback/audio_shaping.h"
#include "playback/continuation_synthesis.h"
#include "playback/speech_duration_timeline.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace lumavoce {
namespace {

constexpr qint64 segmentCount = 100000;

// Builds the list on the first call and returns the same one afterwards. The segments share one
// sentence buffer through QString's implicit sharing, so the list does not hold 100000 copies of
// the text.
const QList<ReadingSegment>& largeBook()
{
    static const QList<ReadingSegment> segments = [] {
        QList<ReadingSegment> list;
        list.reserve(segmentCount);
        const QString sentence = QStringLiteral("It was a bright cold day in April, and the clocks were striking.");
        for (qint64 i = 0; i < segmentCount; ++i) {
            ReadingSegment segment;
            segment.spokenText = sentence;
            segment.pause = {0.15, 0.35};
            list.append(segment);
        }
        return list;
    }();
    return segments;
}

void buildTimeline(benchmark::State& state)
{
    for (auto _ : state) {
        SpeechDurationTimeline timeline(largeBook(), QStringLiteral("en-US"), 1.0);
        benchmark::DoNotOptimize(timeline);
    }
}
BENCHMARK(buildTimeline)->Unit(benchmark::kMillisecond);

// Updates one long-lived timeline at the index given by the argument: 10 is near the start of the
// book and 50000 in its middle, which shows whether the cost depends on the position.
void recordMeasured(benchmark::State& state)
{
    const qint64 current = state.range(0);
    SpeechDurationTimeline timeline(largeBook(), QStringLiteral("en-US"), 1.0);
    double seconds = 4.0;
    for (auto _ : state) {
        timeline.recordMeasured(current + 1, current, seconds);
        // Alternates between 4.0 and 4.5, so that no call passes the same duration as the one
        // before it.
        seconds = seconds == 4.0 ? 4.5 : 4.0;
        benchmark::DoNotOptimize(timeline.durations.constData());
    }
}
BENCHMARK(recordMeasured)->Arg(10)->Arg(segmentCount / 2)->Unit(benchmark::kMicrosecond);

void elapsedQuery(benchmark::State& state)
{
    const SpeechDurationTimeline timeline(largeBook(), QStringLiteral("en-US"), 1.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(timeline.elapsedSeconds(segmentCount / 2, 1.5));
}
BENCHMARK(elapsedQuery)->Unit(benchmark::kMicrosecond);

void seekQuery(benchmark::State& state)
{
    const SpeechDurationTimeline timeline(largeBook(), QStringLiteral("en-US"), 1.0);
    // Worked out before the loop, so only the lookup of the position is timed.
    const double middle = timeline.totalDuration() / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(timeline.position(middle));
}
BENCHMARK(seekQuery)->Unit(benchmark::kMicrosecond);

// 22050 × 120 = 2646000 samples, two minutes at the rate shapeChunk gives the chunk. The values
// form a ramp that repeats every 200 samples and runs from -0.5 to 0.495.
QList<float> longChunk()
{
    QList<float> samples(qsizetype(22050) * 120);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = float(i % 200) / 200.0f - 0.5f;
    return samples;
}

// Baseline: one copy of the chunk's samples into a fresh buffer.
void plainCopy(benchmark::State& state)
{
    const QList<float> samples = longChunk();
    for (auto _ : state) {
        // The sized constructor fills the list with zeros before memcpy overwrites them, so the
        // baseline includes that first pass over the memory as well as the copy.
        QList<float> copy(samples.size());
        std::memcpy(copy.data(), samples.constData(), size_t(samples.size()) * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(plainCopy)->Unit(benchmark::kMillisecond);

// Splits the whole chunk, then shapes only the first piece: one second is dropped from its start
// and half a second of silence is added at each end. The chunk and group are made outside the
// loop, so the time covers the shaping and the new buffers it needs.
void shapeChunk(benchmark::State& state)
{
    const TTSAudioChunk chunk{longChunk(), 22050};
    const ContinuationSynthesis::Group group{{0, 3}, QStringLiteral("a b c"), {10, 20, 30}};
    for (auto _ : state) {
        auto pieces = ContinuationSynthesis::split(chunk, group);
        QList<float> first = droppingLeadingSeconds((*pieces)[0].samples, 1.0);
        QList<float> padded = paddedWithSilence(first, 0.5, 0.5);
        benchmark::DoNotOptimize(padded.data());
        benchmark::DoNotOptimize(pieces);
    }
}
BENCHMARK(shapeChunk)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumavoce
