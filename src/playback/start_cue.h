#pragma once

// The start cue: a chime telling the listener that reading is on its way, sounded at most once
// per start episode, after a delay learned from earlier starts with the same engine and voice,
// unless the first audio comes first. When a start counts as still waiting is the player's.
//
// GUI thread only. The chime's wait holds the cue by QPointer and checks the episode it was
// started for, so a stopped or destroyed cue never chimes.

#include "foundation/generation.h"
#include "foundation/task.h"
#include "platform/clock/playback_clock.h"
#include "playback/player_records.h"
#include "playback/startup_cue_timing.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class StartCue : public QObject {
public:
    // Without `sound` the cue stays silent and never begins an episode.
    StartCue(std::shared_ptr<PlaybackStartupCue> sound, std::shared_ptr<PlaybackClock> clock);
    ~StartCue() override;

    // Whether the start of the run of `generation` still waits for its first audio: asked before
    // an episode begins and again before the chime.
    std::function<bool(Generation::Ticket generation)> stillWaiting;
    // Asked last, right before the chime: true keeps it silent (reading has just been ended).
    std::function<bool()> holdsChime;

    bool hasSound() const { return m_sound != nullptr; }
    // Begins the episode of a start of the run of `generation` with `voice` at `startedAt`
    // (continuous seconds, now when none), or carries on `continuing`; the chime waits for what
    // is left of the delay. Nothing while an episode is under way.
    void begin(Generation::Ticket generation, const StartupCueTiming::Key& voice,
               std::optional<StartupCueEpisode> continuing, std::optional<double> startedAt);
    // Ends the episode and silences the chime.
    void stop();
    // The first audio of `episode` has started; `fresh` when the engine made it for this start.
    // A start that chimed teaches the timing its wait, while `voice` is still the episode's.
    void recordWait(const std::optional<StartupCueEpisode>& episode, bool fresh, const StartupCueTiming::Key& voice);

    const std::optional<StartupCueEpisode>& episode() const { return m_episode; }
    const StartupCueTiming& timing() const { return m_timing; }

private:
    std::shared_ptr<PlaybackStartupCue> m_sound;
    std::shared_ptr<PlaybackClock> m_clock;
    TaskHandle<Success, CancellationError> m_chime;
    std::optional<StartupCueEpisode> m_episode;
    StartupCueTiming m_timing;
};

} // namespace lumavoce
