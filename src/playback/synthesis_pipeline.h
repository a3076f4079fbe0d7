#pragma once

// The synthesis side of the player: the run in flight and whether it is synthesising, the
// buffer window that follows from the engine's speed, where each segment's audio comes from (a
// piece left over from its continuation group, the opening prefetch, the synthesis cache or the
// engine), the synthesis of the opening passage before the listener presses play, and which
// group each segment was last rendered with. What a run does with the audio is the player's.
//
// GUI thread only. Its tasks hold the pipeline by QPointer and check, after every wait, their
// cancellation and then their generation (the player's run, or the cache's).

#include "foundation/generation.h"
#include "foundation/result.h"
#include "foundation/task.h"
#include "platform/clock/playback_clock.h"
#include "playback/continuation_synthesis.h"
#include "playback/player_records.h"
#include "playback/speech_failure.h"
#include "playback/synthesis_cache.h"
#include "speech/engine/tts_engine.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace lumavoce {

class SynthesisPipeline : public QObject {
public:
    // The buffer window, in seconds of audio: synthesis stops at `high` and resumes at `low`.
    struct Watermarks {
        double low = 30;
        double high = 60;
        bool operator==(const Watermarks&) const = default;
    };
    // The window that follows from `synthesisSeconds` spent on `sampleCount` samples at
    // `sampleRate`: the slower the engine, the wider the window.
    static Watermarks watermarksFor(qint64 sampleCount, double sampleRate, double synthesisSeconds);

    // The audio of segment `index` within a run.
    struct RunAudio {
        // Pieces of later group members not delivered yet, with the group they were cut from.
        QHash<qint64, std::pair<CachedSynthesis, ContinuationSynthesis::Group>> pendingPieces;
        // Valid only for the run's start index.
        std::optional<CachedSynthesis> prefetchedAudio;
    };
    struct SegmentAudio {
        CachedSynthesis audio;
        ContinuationSynthesis::Group group;
        // Synthesised by the engine for this request.
        bool fresh = false;
    };
    using SegmentAudioError = std::variant<CancellationError, PipelineFailure>;

    // Stores into `cache`, which outlives the pipeline.
    SynthesisPipeline(SynthesisCache& cache, std::shared_ptr<PlaybackClock> clock);
    ~SynthesisPipeline() override;

    // Whether the run of `generation` is still the player's current one.
    std::function<bool(Generation::Ticket generation)> isCurrentRun;
    // The segment whose cached audio is evicted last, asked whenever audio is stored.
    std::function<std::optional<SparedSegment>()> sparedSegment;
    // The identifier of the engine the player reads with now.
    std::function<QString()> currentEngineID;

    // The run in flight: started by the player, cancelled by a stop.
    template<class Body>
    void startRun(Body body)
    {
        m_run = TaskHandle<Success, CancellationError>::start(std::move(body));
    }
    void cancelRun();
    bool hasRun() const { return m_run.isValid(); }
    bool isSynthesizing() const { return m_synthesizing; }
    void setSynthesizing(bool synthesizing) { m_synthesizing = synthesizing; }
    // A run or a synthesis is under way.
    bool isBusy() const { return hasRun() || m_synthesizing; }

    const Watermarks& watermarks() const { return m_watermarks; }
    // Widens or narrows the window after `audio` was obtained.
    void adaptWatermarks(const CachedSynthesis& audio);

    // The audio of segment `index` within `run`: a piece left over from its group, the
    // prefetched audio at the start index, the cache, or one engine synthesis of the group,
    // split per member. Records the group each member was rendered with.
    QCoro::Task<Result<SegmentAudio, SegmentAudioError>> segmentAudio(qint64 index, const PipelineRun& run,
                                                                      RunAudio& runAudio, CancellationToken token);

    // Synthesises `request` as the audio of `key` with `engine` before anything plays, into the
    // cache; stale once cancelled, once the cache was cleared or once the engine was switched.
    void startOpeningPrefetch(TTSEngineRef engine, SynthesisCacheKey key, TTSRequest request);
    const std::optional<OpeningPrefetch>& openingPrefetch() const { return m_openingPrefetch; }
    // Cancels and forgets the prefetch unless its id is `keep`.
    void dropOpeningPrefetch(const std::optional<QUuid>& keep);
    // A run took the prefetch of `id`: it is no longer waiting for one.
    void forgetOpeningPrefetch(const QUuid& id);

    // The group each segment was last rendered with.
    const QHash<qint64, SegmentIndexRange>& continuationRendering() const { return m_continuationRendering; }
    QHash<qint64, SegmentIndexRange>& continuationRendering() { return m_continuationRendering; }

private:
    SynthesisCache& m_cache;
    std::shared_ptr<PlaybackClock> m_clock;
    TaskHandle<Success, CancellationError> m_run;
    bool m_synthesizing = false;
    Watermarks m_watermarks;
    std::optional<OpeningPrefetch> m_openingPrefetch;
    QHash<qint64, SegmentIndexRange> m_continuationRendering;
};

} // namespace lumavoce
