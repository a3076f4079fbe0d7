// Where a run gets each segment's audio: a piece left over from its continuation group, the
// opening prefetch, the synthesis cache, or the engine.

#include "playback/synthesis_pipeline.h"

#include <algorithm>

namespace lumavoce {

namespace {

// Covers both a split that failed and a split that left the requested segment without a piece.
PipelineFailure noAudioAt(qint64 index)
{
    return PipelineFailure{SpeechFailureStage::engineOutput, SpeechFailureReason::noAudio, index};
}

} // namespace

// Only the engine branch suspends; the other sources answer without a wait. `run` and `runAudio`
// are references used after that wait, so the caller must keep both alive until the task ends.
QCoro::Task<Result<SynthesisPipeline::SegmentAudio, SynthesisPipeline::SegmentAudioError>>
SynthesisPipeline::segmentAudio(qint64 index, const PipelineRun& run, RunAudio& runAudio, CancellationToken token)
{
    using Group = ContinuationSynthesis::Group;

    // When segment 4 is asked for in a group of 4 to 6, the pieces of 5 and 6 are left here for
    // the next calls. Each is handed out once: a repeated request goes on to the cache or the
    // engine.
    if (auto leftover = runAudio.pendingPieces.find(index); leftover != runAudio.pendingPieces.end()) {
        SegmentAudio audio{std::move(leftover->first), std::move(leftover->second), false};
        runAudio.pendingPieces.erase(leftover);
        co_return audio;
    }

    // The start index reuses the group fixed with the run. Elsewhere the limit is raised to at
    // least index + 1, so that index 9 with a limit of 7 still leaves room for segment 9 itself.
    const Group group = index == run.startIndex
        ? run.group
        : ContinuationSynthesis::group(run.plan.segments, index, std::max(run.groupingLimit, index + 1));
    const SynthesisCacheKey key =
        synthesisCacheKey(run.plan.segments, group.range, run.engine->identifier(), run.voiceID, run.rate);

    CachedSynthesis groupAudio;
    bool fresh = false;
    if (index == run.startIndex && runAudio.prefetchedAudio) {
        groupAudio = *runAudio.prefetchedAudio;
    } else if (auto cached = m_cache.find(key, group.text)) {
        groupAudio = std::move(*cached);
    } else {
        QPointer<SynthesisPipeline> self(this);
        // Not the clock itself across the wait: a suspended run must not keep its clock alive.
        const double startedAt = m_clock->continuousNow();
        TTSEngineRef engine = run.engine;
        auto synthesis = engine->synthesize(TTSRequest{group.text, run.voiceID, run.rate});
        auto outcome = co_await std::move(synthesis);
        if (!outcome) {
            if (outcome.error().isCancellation())
                co_return fail(SegmentAudioError(CancellationError{}));
            co_return fail(SegmentAudioError(
                PipelineFailure{SpeechFailureStage::engineSynthesis, engine->failureReason(outcome.error()), index}));
        }
        // `self` is tested before isCurrentRun, which is a member of the pipeline. Without that
        // callback the run counts as current.
        if (token.isCancelled() || !self || (isCurrentRun && !isCurrentRun(run.generation)))
            co_return fail(SegmentAudioError(CancellationError{}));
        const double seconds = m_clock->continuousNow() - startedAt;
        // A refusal only loses the reuse.
        m_cache.store(outcome->samples, key, group.text, outcome->sampleRate, seconds,
                      sparedSegment ? sparedSegment() : std::nullopt);
        groupAudio = CachedSynthesis{std::move(*outcome), seconds};
        fresh = true;
    }

    // A lone segment owns the whole audio, so it skips the split and leaves pendingPieces
    // untouched.
    if (group.range.count() < 2) {
        m_continuationRendering.insert(index, group.range);
        co_return SegmentAudio{std::move(groupAudio), group, fresh};
    }

    auto pieces = ContinuationSynthesis::split(groupAudio.chunk, group);
    if (!pieces)
        co_return fail(SegmentAudioError(noAudioAt(index)));
    // Each piece is charged its share of the group's synthesis time.
    const TTSAudioChunk& chunk = groupAudio.chunk;
    // If a 10 s group took 2 s to synthesise, a 4 s piece is charged 2 * 4 / 10 = 0.8 s. The floor
    // of 0.001 keeps the division away from zero.
    const double groupSeconds = chunk.sampleRate > 0 ? double(chunk.samples.size()) / chunk.sampleRate : 0.0;
    const double divisor = chunk.sampleRate > 0 ? std::max(groupSeconds, 0.001) : 0.001;
    // Surplus pieces are ignored, and members beyond the last piece get none.
    const qint64 members = std::min<qint64>(group.range.count(), pieces->size());
    for (qint64 j = 0; j < members; ++j) {
        const qint64 member = group.range.lowerBound + j;
        const TTSAudioChunk& piece = (*pieces)[j];
        const double length = piece.sampleRate > 0 ? double(piece.samples.size()) / piece.sampleRate : 0.0;
        // Members before the requested index are not kept for delivery, yet their rendering group
        // is still recorded.
        if (member >= index)
            runAudio.pendingPieces.insert(
                member, {CachedSynthesis{piece, groupAudio.synthesisSeconds * length / divisor}, group});
        m_continuationRendering.insert(member, group.range);
    }
    // The requested piece went through the map like the others and is taken out again, leaving
    // only later members pending.
    auto own = runAudio.pendingPieces.find(index);
    if (own == runAudio.pendingPieces.end())
        co_return fail(SegmentAudioError(noAudioAt(index)));
    SegmentAudio audio{std::move(own->first), group, fresh};
    runAudio.pendingPieces.erase(own);
    co_return audio;
}

} // namespace lumavoce
