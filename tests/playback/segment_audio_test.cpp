/*
 * Checks where a SynthesisPipeline gets the audio of one segment: prefetched audio, pieces left
 * from an earlier split, the cache or the engine. A sentence spread over several segments is
 * synthesised as one group and then divided among them. audioFor() starts the step as a coroutine
 * and moves virtual time until it has an outcome. RunAudio carries prefetched audio and pending
 * pieces from one call to the next, so the calls of a run must share it. The last test covers the
 * opening prefetch, which stores its result in the cache only if it is still wanted.
 */
#include "player_harness.h"
#include "playback/synthesis_pipeline.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Outcome = Result<SynthesisPipeline::SegmentAudio, SynthesisPipeline::SegmentAudioError>;

// Parameters, not lambda captures: the coroutine frame keeps its own copies.
QCoro::Task<void> runStep(SynthesisPipeline* pipeline, qint64 index, const PipelineRun* run,
                          SynthesisPipeline::RunAudio* runAudio, std::optional<Outcome>* outcome)
{
    // The run and its audio are passed through pointers, so they must stay alive until the step
    // ends. The outcome lands in the caller's optional, which audioFor() watches.
    auto step = pipeline->segmentAudio(index, *run, *runAudio, CancellationToken());
    outcome->emplace(co_await std::move(step));
}

// A pipeline over its own cache, with the harness's clock and engine. Segments 10, 11 and 12
// form one sentence "a bb ccc" (weights 1, 2, 3); the rest stand alone.
struct SegmentAudioFixture {
    SegmentAudioFixture()
    {
        plan = makePlan(16);
        plan.segments[10].spokenText = QStringLiteral("a");
        plan.segments[11].spokenText = QStringLiteral("bb");
        plan.segments[12].spokenText = QStringLiteral("ccc");
        // These flags join 11 and 12 to segment 10. The resulting range {10, 13} excludes its end.
        plan.segments[11].continuesPreviousSentence = true;
        plan.segments[12].continuesPreviousSentence = true;
    }

    SynthesisCacheKey key(const ContinuationSynthesis::Group& group) const
    {
        // Must equal the key the pipeline builds for the same group, or audio stored by a test
        // would not be found. It therefore uses the scripted engine's identifier and rate 1.0.
        return synthesisCacheKey(plan.segments, group.range, h.engine->identifier(), std::nullopt, 1.0f);
    }

    PipelineRun runFrom(qint64 start, std::optional<ContinuationSynthesis::Group> group = std::nullopt)
    {
        PipelineRun run;
        run.startIndex = start;
        run.engine = h.engine;
        run.groupingLimit = plan.segments.size();
        run.plan = plan;
        // By default the group begins at the start index. Passing one lets a run begin inside a
        // group, such as at 11 in {10, 13}.
        run.group = group ? *group : ContinuationSynthesis::group(plan.segments, start, run.groupingLimit);
        return run;
    }

    Outcome audioFor(qint64 index, const PipelineRun& run, SynthesisPipeline::RunAudio& runAudio)
    {
        std::optional<Outcome> outcome;
        auto task = runStep(&pipeline, index, &run, &runAudio, &outcome);
        // Gives the step up to 1000 x 0.05 = 50 s of virtual time and stops as soon as there is an
        // outcome.
        for (int i = 0; i < 1000 && !outcome; ++i)
            h.clock->advance(0.05);
        EXPECT_TRUE(outcome) << "the step did not end";
        // After a timeout the caller still gets a valid error value, and the expectation above has
        // already recorded the failure.
        return outcome ? std::move(*outcome) : Outcome(fail(SynthesisPipeline::SegmentAudioError(CancellationError{})));
    }

    PlayerHarness h;
    ReadingPlan plan;
    SynthesisCache cache;
    // Declared after the cache and the harness, since it is constructed from both.
    SynthesisPipeline pipeline{cache, h.clock};
    QString engineID = QStringLiteral("scripted.primary");
};

TEST(SegmentAudioTest, GroupIsSynthesisedOnceAndSplitWithSharesOfItsTime)
{
    SegmentAudioFixture f;
    // 6 s of audio that takes 3 s to synthesise. The weights add up to 6, so one unit is worth 1 s
    // of audio and 0.5 s of synthesis time.
    f.h.engine->enqueue({3.0, TTSAudioChunk{QList<float>(6 * 24000, 0.1f), 24000}});
    PipelineRun run = f.runFrom(10);
    SynthesisPipeline::RunAudio runAudio;

    const QList<std::pair<qint64, double>> expected{{10, 0.5}, {11, 1.0}, {12, 1.5}};
    for (const auto& [index, share] : expected) {
        Outcome outcome = f.audioFor(index, run, runAudio);
        ASSERT_TRUE(outcome) << index;
        EXPECT_EQ(outcome->group.range, (SegmentIndexRange{10, 13})) << index;
        // Index 10 gets 24000 samples, 11 gets 48000 and 12 gets 72000, following the weights 1, 2
        // and 3.
        EXPECT_EQ(outcome->audio.chunk.samples.size(), (index - 9) * 24000) << index;
        EXPECT_NEAR(outcome->audio.synthesisSeconds, share, 1e-6) << index;
        // Only the first call reaches the engine. The other two take the pieces it left in
        // `runAudio`.
        EXPECT_EQ(outcome->fresh, index == 10) << index;
    }
    EXPECT_EQ(f.h.engine->synthesizeCalls, 1);
    EXPECT_EQ(f.h.engine->requests.front().text, "a bb ccc");
    EXPECT_TRUE(runAudio.pendingPieces.isEmpty());
    for (qint64 i : {10, 11, 12})
        EXPECT_EQ(f.pipeline.continuationRendering().value(i), (SegmentIndexRange{10, 13})) << i;
    ASSERT_EQ(f.cache.entries().size(), 1) << "the group's audio is cached whole";
    EXPECT_EQ(f.cache.entries().front().text, "a bb ccc");
}

TEST(SegmentAudioTest, PrefetchedAudioServesOnlyTheStartIndex)
{
    SegmentAudioFixture f;
    PipelineRun run = f.runFrom(2);
    SynthesisPipeline::RunAudio runAudio;
    runAudio.prefetchedAudio = CachedSynthesis{TTSAudioChunk{QList<float>(480, 0.3f), 24000}, 0.2};
    Outcome first = f.audioFor(2, run, runAudio);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->audio, *runAudio.prefetchedAudio);
    EXPECT_FALSE(first->fresh);
    EXPECT_EQ(f.h.engine->synthesizeCalls, 0);
    EXPECT_EQ(f.pipeline.continuationRendering().value(2), (SegmentIndexRange{2, 3}));

    // The prefetched audio is still in `runAudio`, but index 3 is not where the run starts, so the
    // engine is asked.
    Outcome next = f.audioFor(3, run, runAudio);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->fresh);
    EXPECT_EQ(f.h.engine->synthesizeCalls, 1);

    // The cache answers before the engine.
    Outcome again = f.audioFor(3, f.runFrom(4), runAudio);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->fresh);
    // That run starts at 4, so the prefetched audio does not apply to index 3 either, and the call
    // count stays at 1.
    EXPECT_EQ(f.h.engine->synthesizeCalls, 1);
}

TEST(SegmentAudioTest, FailuresNameTheirStageAndIndex)
{
    SegmentAudioFixture f;
    // Two samples cannot give three segments a piece each, so the split fails. This counts as a
    // fault of the engine's output, not of the synthesis call.
    f.h.engine->enqueue({0, TTSAudioChunk{QList<float>(2, 0.1f), 24000}});
    SynthesisPipeline::RunAudio runAudio;
    Outcome split = f.audioFor(10, f.runFrom(10), runAudio);
    ASSERT_FALSE(split);
    EXPECT_EQ(std::get<PipelineFailure>(split.error()),
              (PipelineFailure{SpeechFailureStage::engineOutput, SpeechFailureReason::noAudio, 10}));

    f.h.engine->enqueue({0, EngineError(ScriptedEngineFailure{SpeechFailureReason::voiceUnavailable})});
    Outcome engine = f.audioFor(4, f.runFrom(4), runAudio);
    ASSERT_FALSE(engine);
    EXPECT_EQ(std::get<PipelineFailure>(engine.error()),
              (PipelineFailure{SpeechFailureStage::engineSynthesis, SpeechFailureReason::voiceUnavailable, 4}));

    f.h.engine->enqueue({0, EngineError(CancellationError{})});
    Outcome cancelled = f.audioFor(5, f.runFrom(5), runAudio);
    ASSERT_FALSE(cancelled);
    // Cancellation keeps its own alternative in the error variant and is not turned into a
    // PipelineFailure with a stage and index.
    EXPECT_TRUE(std::holds_alternative<CancellationError>(cancelled.error()));
}

TEST(SegmentAudioTest, StartInsideACachedGroupKeepsNoEarlierPieces)
{
    SegmentAudioFixture f;
    const auto group = ContinuationSynthesis::group(f.plan.segments, 10, 16);
    ASSERT_TRUE(f.cache.store(QList<float>(6 * 24000, 0.1f), f.key(group), group.text, 24000, 3, std::nullopt));
    // The group is passed explicitly, since one computed from 11 would not begin at 10, and the
    // key would then miss the stored audio.
    PipelineRun run = f.runFrom(11, group);
    SynthesisPipeline::RunAudio runAudio;
    Outcome outcome = f.audioFor(11, run, runAudio);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->audio.chunk.samples.size(), 2 * 24000) << "the start index's own piece";
    EXPECT_EQ(f.h.engine->synthesizeCalls, 0);
    // The whole 6 s is split, but the piece for 10 lies before the start and is dropped. Segment
    // 11 is returned and 12 waits.
    EXPECT_EQ(runAudio.pendingPieces.keys(), QList<qint64>{12});
    // The rendering map still covers the full group, including the segment that was not played.
    EXPECT_EQ(f.pipeline.continuationRendering().value(10), (SegmentIndexRange{10, 13}));
}

TEST(SegmentAudioTest, OpeningPrefetchStoresItsAudioUnlessStale)
{
    struct Case {
        const char* name;
        // Applied while the engine synthesises.
        std::function<void(SegmentAudioFixture&)> meanwhile;
        bool stored;
    };
    const QList<Case> cases{
        {"undisturbed", [](SegmentAudioFixture&) {}, true},
        {"cache cleared", [](SegmentAudioFixture& f) { f.cache.clear(); }, false},
        {"engine switched", [](SegmentAudioFixture& f) { f.engineID = QStringLiteral("other"); }, false},
        {"dropped", [](SegmentAudioFixture& f) { f.pipeline.dropOpeningPrefetch(std::nullopt); }, false},
    };
    for (const Case& c : cases) {
        SegmentAudioFixture f;
        // Synthesis takes 1 s, so the change at 0.5 s falls in the middle of it and the check at
        // 2.5 s comes after it.
        f.h.engine->defaultDelay = 1;
        // The pipeline asks for the current engine through this hook. Changing `engineID` midway
        // makes the result stale.
        f.pipeline.currentEngineID = [&f] { return f.engineID; };
        const auto group = ContinuationSynthesis::group(f.plan.segments, 10, 16);
        f.pipeline.startOpeningPrefetch(f.h.engine, f.key(group), TTSRequest{group.text, std::nullopt, 1.0f});
        ASSERT_TRUE(f.pipeline.openingPrefetch()) << c.name;
        EXPECT_EQ(f.pipeline.openingPrefetch()->text, "a bb ccc") << c.name;
        f.h.clock->advance(0.5);
        c.meanwhile(f);
        f.h.clock->advance(2);
        EXPECT_EQ(f.cache.contains(f.key(group), group.text), c.stored) << c.name;
    }

    SegmentAudioFixture f;
    const auto group = ContinuationSynthesis::group(f.plan.segments, 2, 16);
    f.pipeline.startOpeningPrefetch(f.h.engine, f.key(group), TTSRequest{group.text, std::nullopt, 1.0f});
    f.h.clock->advance(1);
    const QUuid id = f.pipeline.openingPrefetch()->id;
    // The argument names the prefetch to keep, so passing its own ID leaves it in place, while
    // std::nullopt in the table above keeps none. forgetOpeningPrefetch() works the other way
    // round and removes the one that matches.
    f.pipeline.dropOpeningPrefetch(id);
    EXPECT_TRUE(f.pipeline.openingPrefetch()) << "the kept prefetch survives";
    f.pipeline.forgetOpeningPrefetch(QUuid::createUuid());
    EXPECT_TRUE(f.pipeline.openingPrefetch()) << "another id forgets nothing";
    f.pipeline.forgetOpeningPrefetch(id);
    EXPECT_FALSE(f.pipeline.openingPrefetch());
}

} // namespace
} // namespace lumavoce
