// Synthesis of the opening passage before the listener presses play.

#include "playback/continuous_player.h"

namespace lumavoce {

void ContinuousPlayer::startOpeningPrefetch()
{
    if (m_openingPrefetch || (limitsSpeculativeWork && limitsSpeculativeWork())
        || !m_engine->capabilities().supportsIdlePrefetch || !m_plan || m_segmentIndex < 0
        || m_segmentIndex >= m_plan->segments.size())
        return;
    const qint64 count = m_plan->segments.size();
    const auto stop = m_sleepTimer.chapterStopIndex();
    const qint64 limit = stop && *stop < count ? *stop : count;
    const ContinuationSynthesis::Group group =
        ContinuationSynthesis::group(m_plan->segments, m_segmentIndex, std::max(limit, m_segmentIndex + 1));
    const SynthesisCacheKey key = cacheKey(group);

    QPointer<ContinuousPlayer> self(this);
    TTSEngineRef engine = m_engine;
    const Generation::Ticket cacheGeneration = m_synthesisCache.generation();
    const TTSRequest request{group.text, m_resolvedVoiceID, m_rate};
    using Outcome = Result<std::optional<CachedSynthesis>, CancellationError>;
    auto task = TaskHandle<std::optional<CachedSynthesis>, CancellationError>::start(
        [self, engine, cacheGeneration, key, request](CancellationToken token) -> QCoro::Task<Outcome> {
            const std::optional<CachedSynthesis> none;
            // Stale once cancelled, once the cache was emptied or once the engine was switched.
            const auto stale = [&] {
                return token.isCancelled() || !self || !self->m_synthesisCache.isCurrent(cacheGeneration)
                    || self->m_engine->identifier() != key.engineID;
            };
            // Prepared to the end before the synthesis: a synthesis may end a running prepare.
            auto prepare = engine->prepare();
            auto prepared = co_await std::move(prepare);
            if (!prepared || stale())
                co_return none;
            // The clock is the player's, reached through it: a task that held the clock itself
            // would keep a virtual clock, and the wait that suspends this task, alive for good.
            const double startedAt = self->m_services.clock->continuousNow();
            auto synthesis = engine->synthesize(request);
            auto chunk = co_await std::move(synthesis);
            if (!chunk || stale())
                co_return none;
            const double seconds = self->m_services.clock->continuousNow() - startedAt;
            if (!self->m_synthesisCache.store(chunk->samples, key, request.text, chunk->sampleRate, seconds,
                                              self->sparedSegment()))
                co_return none;
            co_return std::optional<CachedSynthesis>(CachedSynthesis{std::move(*chunk), seconds});
        });
    m_openingPrefetch = OpeningPrefetch{QUuid::createUuid(), key, group.text, std::move(task)};
}

} // namespace lumavoce
