/*
 * Sizes the playback buffer from the engine's measured speed and synthesises the opening passage
 * ahead of play. The prefetch task prepares the engine, synthesises, and stores the audio in the
 * shared cache, while its handle waits in m_openingPrefetch under a fresh id. After each wait the
 * task tests whether its result is still wanted before it touches the pipeline.
 */
#include "playback/synthesis_pipeline.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace lumavoce {

SynthesisPipeline::SynthesisPipeline(SynthesisCache& cache, std::shared_ptr<PlaybackClock> clock)
    : m_cache(cache)
    , m_clock(std::move(clock))
{
}

SynthesisPipeline::~SynthesisPipeline()
{
    m_run.cancel();
    if (m_openingPrefetch)
        m_openingPrefetch->task.cancel();
}

SynthesisPipeline::Watermarks SynthesisPipeline::watermarksFor(qint64 sampleCount, double sampleRate,
                                                               double synthesisSeconds)
{
    // An unusable rate counts as 0.1 s of audio, and shorter lengths are raised to that; the
    // negated comparison below also catches NaN.
    double audioSeconds = sampleRate > 0 ? double(sampleCount) / sampleRate : 0.1;
    if (!(audioSeconds >= 0.1))
        audioSeconds = 0.1;
    const double ratio = synthesisSeconds / audioSeconds;
    // 8 s spent on 10 s of audio gives a ratio of 0.8, so low is 36 and high 56. A ratio of 0.5
    // gives 22.5, raised to 30, with high 50. NaN keeps low at 30.
    double low = 30;
    if (std::isinf(ratio))
        low = ratio > 0 ? 45 : 30;
    else if (!std::isnan(ratio))
        low = std::min(std::max(45 * ratio, 30.0), 45.0);
    const double high = std::min(std::max(low + 20, 45.0), 75.0);
    return {low, high};
}

// Clearing the handle makes hasRun() false, but m_synthesizing is left alone, so isBusy() can stay
// true until setSynthesizing(false).
void SynthesisPipeline::cancelRun()
{
    m_run.cancel();
    m_run = {};
}

void SynthesisPipeline::adaptWatermarks(const CachedSynthesis& audio)
{
    m_watermarks = watermarksFor(audio.chunk.samples.size(), audio.chunk.sampleRate, audio.synthesisSeconds);
}

void SynthesisPipeline::dropOpeningPrefetch(const std::optional<QUuid>& keep)
{
    // Without a `keep` id, whatever prefetch is waiting is dropped.
    if (!m_openingPrefetch || (keep && m_openingPrefetch->id == *keep))
        return;
    m_openingPrefetch->task.cancel();
    m_openingPrefetch.reset();
}

// Unlike dropOpeningPrefetch, this requests no cancellation. The id test leaves a newer prefetch
// in place.
void SynthesisPipeline::forgetOpeningPrefetch(const QUuid& id)
{
    if (m_openingPrefetch && m_openingPrefetch->id == id)
        m_openingPrefetch.reset();
}

void SynthesisPipeline::startOpeningPrefetch(TTSEngineRef engine, SynthesisCacheKey key, TTSRequest request)
{
    QPointer<SynthesisPipeline> self(this);
    // Taken before the task starts, so emptying the cache during either wait makes the result
    // stale.
    const Generation::Ticket cacheGeneration = m_cache.generation();
    const QString text = request.text;
    using Outcome = Result<std::optional<CachedSynthesis>, CancellationError>;
    auto task = TaskHandle<std::optional<CachedSynthesis>, CancellationError>::start(
        [self, engine, cacheGeneration, key, request](CancellationToken token) -> QCoro::Task<Outcome> {
            const std::optional<CachedSynthesis> none;
            // Stale once cancelled, once the cache was emptied or once the engine was switched.
            const auto stale = [&] {
                // `self` must be tested before the cache is reached through it. Without a
                // currentEngineID callback the engine comparison is skipped.
                return token.isCancelled() || !self || !self->m_cache.isCurrent(cacheGeneration)
                    || (self->currentEngineID && self->currentEngineID() != key.engineID);
            };
            // Prepared to the end before the synthesis: a synthesis may end a running prepare.
            auto prepare = engine->prepare();
            auto prepared = co_await std::move(prepare);
            if (!prepared || stale())
                co_return none;
            // The clock is reached through the pipeline: a task that held the clock itself would
            // keep a virtual clock, and the wait that suspends this task, alive for good.
            const double startedAt = self->m_clock->continuousNow();
            auto synthesis = engine->synthesize(request);
            auto chunk = co_await std::move(synthesis);
            if (!chunk || stale())
                co_return none;
            const double seconds = self->m_clock->continuousNow() - startedAt;
            const std::optional<SparedSegment> spared = self->sparedSegment ? self->sparedSegment() : std::nullopt;
            // The samples are stored before the chunk is moved into the result, and a refused
            // store yields no audio.
            if (!self->m_cache.store(chunk->samples, key, request.text, chunk->sampleRate, seconds, spared))
                co_return none;
            co_return std::optional<CachedSynthesis>(CachedSynthesis{std::move(*chunk), seconds});
        });
    m_openingPrefetch = OpeningPrefetch{QUuid::createUuid(), std::move(key), text, std::move(task)};
}

} // namespace lumavoce
