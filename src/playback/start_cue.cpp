/*
 * Handles one start episode at a time. begin() opens or resumes an episode and starts a coroutine
 * that waits out the delay, checks again that the chime is still wanted, and plays it. stop()
 * cancels the wait and clears the episode, without which a further begin() does nothing.
 * recordWait() passes the wait of a start that chimed to the timing, which sets the delay of later
 * episodes.
 */
#include "playback/start_cue.h"

#include <QPointer>

#include <algorithm>

namespace lumavoce {

StartCue::StartCue(std::shared_ptr<PlaybackStartupCue> sound, std::shared_ptr<PlaybackClock> clock)
    : m_sound(std::move(sound))
    , m_clock(std::move(clock))
{
}

StartCue::~StartCue()
{
    m_chime.cancel();
}

void StartCue::stop()
{
    m_chime.cancel();
    m_chime = {};
    m_episode.reset();
    if (m_sound)
        m_sound->stop();
}

void StartCue::begin(Generation::Ticket generation, const StartupCueTiming::Key& voice,
                     std::optional<StartupCueEpisode> continuing, std::optional<double> startedAt)
{
    if (!m_sound || m_episode || !stillWaiting || !stillWaiting(generation))
        return;
    const double now = m_clock->continuousNow();
    StartupCueEpisode episode;
    if (continuing) {
        episode = std::move(*continuing);
    } else {
        episode.id = QUuid::createUuid();
        episode.startedAt = startedAt.value_or(now);
        episode.engineID = voice.engineID;
        episode.voiceID = voice.voiceID;
        episode.delay = m_timing.cueDelay(voice);
    }
    m_episode = episode;
    // A resumed episode that has chimed is still adopted, so episode() reports it, but no second
    // wait starts.
    if (episode.didPlay)
        return;

    // A resumed episode keeps its first start time: with a delay of 6 s and 4 s gone, 2 s remain.
    // An overdue chime waits 0 s.
    const double remaining = std::max(episode.delay - (now - episode.startedAt), 0.0);
    QPointer<StartCue> self(this);
    std::shared_ptr<PlaybackClock> clock = m_clock;
    const QUuid id = episode.id;
    m_chime = TaskHandle<Success, CancellationError>::start(
        [self, clock, generation, id, remaining](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
            auto wait = clock->wait(remaining, token);
            auto waited = co_await std::move(wait);
            // The cue may have been destroyed during the wait, so self is tested before it is
            // dereferenced.
            if (!waited || token.isCancelled() || !self)
                co_return token.check();
            StartCue& cue = *self;
            // The id tells this episode from one begun after a stop during the wait.
            if (!cue.m_episode || cue.m_episode->id != id || !cue.stillWaiting(generation))
                co_return success();
            if (cue.holdsChime && cue.holdsChime())
                co_return success();
            cue.m_chime = {};
            // Marked on the stored episode, so a copy passed on to a later begin() or recordWait()
            // carries it.
            cue.m_episode->didPlay = true;
            cue.m_sound->play();
            co_return success();
        });
}

void StartCue::recordWait(const std::optional<StartupCueEpisode>& episode, bool fresh,
                          const StartupCueTiming::Key& voice)
{
    if (!episode || !episode->didPlay || !fresh)
        return;
    if (episode->engineID != voice.engineID || episode->voiceID != voice.voiceID)
        return;
    // Measured from the start of the episode, not from the chime.
    m_timing.record(voice, m_clock->continuousNow() - episode->startedAt);
}

} // namespace lumavoce
