// The synthesis pipeline: synthesises segments ahead of the listener and schedules their audio.

#include "foundation/thread_context.h"
#include "playback/audio_shaping.h"
#include "playback/continuous_player.h"

#include <algorithm>
#include <coroutine>

namespace lumavoce {

namespace {

constexpr double outputRate = audioOutputSampleRate;
// In low-power mode or when hot, synthesis stops with this much buffered.
constexpr double limitedStopThreshold = 16;
// The first audio of a run waits for more while it is this short and nothing plays yet.
constexpr double openingHoldSeconds = 6;
constexpr qsizetype openingHoldEntries = 2;
// A start offset past the measured audio still leaves this much of the segment to hear.
constexpr double tailKeptOnLateStart = 0.05;

// Suspends the run until the player resumes its buffer waiter. Resumption is posted to the GUI
// thread's event loop, so whoever resumes (a tick, a stop) is never re-entered by the run.
struct BufferWait {
    ContinuousPlayer::BufferWaiterRegistrar registrar;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject* context = detail::currentThreadContext();
        registrar([handle, context] { detail::postTo(context, [handle] { handle.resume(); }); });
    }
    void await_resume() const noexcept { }
};

} // namespace

ContinuousPlayer::RunCheck ContinuousPlayer::checkRun(const QPointer<ContinuousPlayer>& player, const PipelineRun& run,
                                                      const CancellationToken& token)
{
    if (token.isCancelled())
        return RunCheck::cancelled;
    if (!player || !player->m_generation.isCurrent(run.generation))
        return RunCheck::stale;
    return RunCheck::proceed;
}

QCoro::Task<Status<CancellationError>> ContinuousPlayer::runPipeline(QPointer<ContinuousPlayer> player, PipelineRun run,
                                                                     CancellationToken token)
{
    if (!player)
        co_return success();
    std::optional<RunEnding> ending;
    try {
        auto body = player->pipelineBody(player, run, token);
        ending = co_await std::move(body);
    } catch (...) {
        ending = RunEnding(UnclassifiedFailure{});
    }
    if (ending && player)
        player->endRun(*ending, run);
    co_return token.check();
}

void ContinuousPlayer::endRun(const RunEnding& ending, const PipelineRun& run)
{
    // Only a run whose generation is still current may change anything; a stop or restart has
    // always taken a new one before cancelling, so a cancellation seen here is the engine's own.
    if (!m_generation.isCurrent(run.generation))
        return;
    if (std::holds_alternative<CancellationError>(ending)) {
        pause();
        return;
    }
    m_pipeline.setSynthesizing(false);
    if (const auto* failure = std::get_if<PipelineFailure>(&ending))
        reportFailure(failure->stage, failure->reason, failure->segmentIndex);
    else
        reportFailure(SpeechFailureStage::playerPipeline, SpeechFailureReason::unknownEngineFailure, m_segmentIndex);
}

QCoro::Task<std::optional<ContinuousPlayer::RunEnding>> ContinuousPlayer::pipelineBody(QPointer<ContinuousPlayer> self,
                                                                                       PipelineRun run,
                                                                                       CancellationToken token)
{
    // After every suspension: the token, then the player and its generation. A stale run ends
    // silently; `this` is touched only while `self` is alive.
    const auto stopHere = [&]() -> std::optional<std::optional<RunEnding>> {
        switch (checkRun(self, run, token)) {
        case RunCheck::cancelled:
            return std::optional<RunEnding>(RunEnding(CancellationError{}));
        case RunCheck::stale:
            return std::optional<RunEnding>();
        case RunCheck::proceed:
            break;
        }
        return std::nullopt;
    };
    const auto failure = [](SpeechFailureStage stage, SpeechFailureReason reason, qint64 index) {
        return std::optional<RunEnding>(RunEnding(PipelineFailure{stage, reason, index}));
    };

    if (auto end = stopHere())
        co_return *end;

    if (m_startCue.hasSound()) {
        if (!m_outputSchedule.activate())
            co_return failure(SpeechFailureStage::audioActivation, SpeechFailureReason::audioOutputUnavailable,
                              run.startIndex);
        m_startCue.begin(run.generation, cueVoice(), run.continuingCueWait, m_startedAt);
    }

    SynthesisPipeline::RunAudio runAudio;
    if (run.prefetch) {
        m_pipeline.setSynthesizing(true);
        // Joined without the run's token: a prefetch kept for the next run must not be cancelled
        // when this run is.
        auto join = run.prefetch->task.join();
        auto prefetched = co_await std::move(join);
        if (auto end = stopHere())
            co_return *end;
        m_pipeline.forgetOpeningPrefetch(run.prefetch->id);
        m_pipeline.setSynthesizing(false);
        if (prefetched && prefetched->has_value())
            runAudio.prefetchedAudio = **prefetched;
    }

    if (!runAudio.prefetchedAudio) {
        TTSEngineRef engine = run.engine;
        auto prepare = engine->prepare();
        auto prepared = co_await std::move(prepare);
        if (!prepared) {
            if (prepared.error().isCancellation() || token.isCancelled()) {
                if (auto end = stopHere())
                    co_return *end;
                co_return std::optional<RunEnding>(RunEnding(CancellationError{}));
            }
            if (!self || !m_generation.isCurrent(run.generation))
                co_return std::nullopt;
            co_return failure(SpeechFailureStage::enginePreparation, engine->failureReason(prepared.error()),
                              run.startIndex);
        }
        if (auto end = stopHere())
            co_return *end;
    }

    if (!m_startCue.hasSound() && !m_outputSchedule.activate())
        co_return failure(SpeechFailureStage::audioActivation, SpeechFailureReason::audioOutputUnavailable,
                          run.startIndex);
    startTicker(run.generation);

    QList<PendingOpeningAudio> held;
    for (qint64 index = run.startIndex;; ++index) {
        // Back-pressure: wait for room, as often as needed.
        for (;;) {
            const bool limited = limitsSpeculativeWork && limitsSpeculativeWork();
            const bool mustWait =
                limited ? m_bufferedSeconds >= limitedStopThreshold : m_bufferedSeconds >= m_pipeline.watermarks().high;
            if (!mustWait)
                break;
            BufferWait wait{[this, generation = run.generation, token](std::function<void()> resume) {
                registerBufferWaiter(std::move(resume), generation, token);
            }};
            co_await wait;
            if (auto end = stopHere())
                co_return *end;
        }
        if (auto end = stopHere())
            co_return *end;

        m_pipeline.setSynthesizing(true);
        const ReadingSegment& segment = run.plan.segments[index];
        auto obtain = m_pipeline.segmentAudio(index, run, runAudio, token);
        auto obtained = co_await std::move(obtain);
        if (auto end = stopHere())
            co_return *end;
        if (!obtained) {
            if (const auto* pipelineFailure = std::get_if<PipelineFailure>(&obtained.error()))
                co_return std::optional<RunEnding>(RunEnding(*pipelineFailure));
            // The engine reported its synthesis cancelled while this run is current.
            co_return std::optional<RunEnding>(RunEnding(CancellationError{}));
        }
        m_pipeline.setSynthesizing(false);
        const SynthesisPipeline::SegmentAudio& got = *obtained;
        const TTSAudioChunk& chunk = got.audio.chunk;

        m_pipeline.adaptWatermarks(got.audio);

        const QList<float> resampled = linearlyResampled(chunk.samples, chunk.sampleRate, outputRate);
        if (resampled.isEmpty())
            co_return failure(SpeechFailureStage::engineOutput, SpeechFailureReason::noAudio, index);
        const SegmentIndexRange range = got.group.range;
        const double before = index == range.lowerBound ? segment.pause.before : 0;
        const double after = index == range.upperBound - 1 ? segment.pause.after : 0;
        const QList<float> padded = paddedWithSilence(resampled, before, after);
        const double length = double(padded.size()) / outputRate;

        m_durationTimeline.recordMeasured(index, m_segmentIndex, length);
        setDuration(m_durationTimeline.totalDuration());

        double offset = 0;
        if (index == run.startIndex) {
            const double measured = m_durationTimeline.segmentDuration(index);
            offset = std::min(run.offset, std::max(measured - tailKeptOnLateStart, 0.0));
        }
        QList<float> samples = offset > 0 ? droppingLeadingSeconds(padded, offset) : padded;
        const bool lastOfRun = index + 1 >= run.groupingLimit;

        double heldSeconds = 0;
        for (const PendingOpeningAudio& entry : held)
            heldSeconds += double(entry.samples.size()) / outputRate;
        const bool hold = m_outputSchedule.queued().isEmpty() && m_state == PlaybackState::preparing && !lastOfRun
            && held.size() < openingHoldEntries
            && heldSeconds + double(samples.size()) / outputRate <= openingHoldSeconds;
        if (hold) {
            held.append(PendingOpeningAudio{std::move(samples), index, offset});
        } else {
            const std::optional<StartupCueEpisode> episode = m_startCue.episode();
            m_startCue.stop();
            held.append(PendingOpeningAudio{std::move(samples), index, offset});
            for (const PendingOpeningAudio& entry : held) {
                if (!scheduleChunk(entry.samples, entry.index, run.generation, entry.offset))
                    co_return failure(SpeechFailureStage::audioScheduling, SpeechFailureReason::audioOutputUnavailable,
                                      index);
            }
            held.clear();
            if (m_wantsPlayback) {
                if (m_outputSchedule.isReady() && !m_services.audio->isPlaying())
                    m_services.audio->play();
                setState(PlaybackState::playing);
                m_startCue.recordWait(episode, got.fresh, cueVoice());
                if (!m_firstScheduledBufferLatency && m_startedAt)
                    setFirstScheduledBufferLatency(m_services.clock->continuousNow() - *m_startedAt);
            }
        }
        if (lastOfRun)
            co_return std::nullopt;
    }
}

} // namespace lumavoce
