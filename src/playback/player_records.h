#pragma once

// The small records the player keeps about its work: scheduled buffers, the start-cue episode,
// the opening prefetch, the now-playing description and the inputs of one pipeline run.

#include "foundation/generation.h"
#include "foundation/task.h"
#include "planning/model/reading_plan.h"
#include "platform/nowplaying/now_playing_sink.h"
#include "playback/continuation_synthesis.h"
#include "playback/synthesis_cache_key.h"
#include "speech/engine/tts_engine.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce {

// One buffer given to the output and not yet reported played.
struct QueuedSegment {
    qint64 index = 0;
    // Node timeline frame at which it starts.
    qint64 startFrame = 0;
    qint64 frames = 0;
    // Seconds into the segment of its first frame.
    double offset = 0;

    bool operator==(const QueuedSegment&) const = default;
};

// One playback start during which the start cue may sound once.
struct StartupCueEpisode {
    QUuid id;
    // Continuous-clock seconds of the start request.
    double startedAt = 0;
    double delay = 0;
    QString engineID;
    std::optional<QString> voiceID;
    bool didPlay = false;

    bool operator==(const StartupCueEpisode&) const = default;
};

// The start cue's sound.
class PlaybackStartupCue {
public:
    virtual ~PlaybackStartupCue() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
};

// Synthesis of the group at the position before the listener pressed play.
struct OpeningPrefetch {
    QUuid id;
    SynthesisCacheKey key;
    QString text;
    // Never fails but by cancellation; none when nothing usable came out.
    TaskHandle<std::optional<CachedSynthesis>, CancellationError> task;
};

inline const QString applicationName = QStringLiteral("Lumavoce");

struct PlayerNowPlayingMetadata {
    // Never empty.
    QString title = applicationName;
    std::optional<NowPlayingArtwork> artwork;

    bool operator==(const PlayerNowPlayingMetadata&) const = default;
};

// What one pipeline run is given when it starts.
struct PipelineRun {
    Generation::Ticket generation = 0;
    qint64 startIndex = 0;
    std::optional<StartupCueEpisode> continuingCueWait;
    std::optional<OpeningPrefetch> prefetch;
    TTSEngineRef engine;
    // The voice and rate it reads with.
    std::optional<QString> voiceID;
    float rate = 1.0f;
    // Exclusive end of the segments this run may group and schedule.
    qint64 groupingLimit = 0;
    ReadingPlan plan;
    ContinuationSynthesis::Group group;
    double offset = 0;
};

} // namespace lumavoce
