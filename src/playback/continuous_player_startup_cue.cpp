// The chime that tells the listener that reading is on its way, after a delay learned from
// earlier starts with the same engine and voice.

#include "playback/continuous_player.h"

#include <algorithm>

namespace lumavoce {

void ContinuousPlayer::stopStartupCue()
{
    m_startupCueTask.cancel();
    m_startupCueTask = {};
    m_startupCueEpisode.reset();
    if (m_startupCue)
        m_startupCue->stop();
}

void ContinuousPlayer::beginStartupCueEpisode(Generation::Ticket generation,
                                              std::optional<StartupCueEpisode> continuing,
                                              std::optional<double> startedAt)
{
    if (!m_startupCue || m_startupCueEpisode || !m_generation.isCurrent(generation) || !m_wantsPlayback
        || m_state != PlaybackState::preparing || !m_queued.isEmpty())
        return;
    const double now = m_services.clock->continuousNow();
    StartupCueEpisode episode;
    if (continuing) {
        episode = std::move(*continuing);
    } else {
        episode.id = QUuid::createUuid();
        episode.startedAt = startedAt.value_or(now);
        episode.engineID = m_engineID;
        episode.voiceID = m_resolvedVoiceID;
        episode.delay = m_startupCueTiming.cueDelay({episode.engineID, episode.voiceID});
    }
    m_startupCueEpisode = episode;
    if (episode.didPlay)
        return;

    const double remaining = std::max(episode.delay - (now - episode.startedAt), 0.0);
    QPointer<ContinuousPlayer> self(this);
    std::shared_ptr<PlaybackClock> clock = m_services.clock;
    const QUuid id = episode.id;
    m_startupCueTask = TaskHandle<Success, CancellationError>::start(
        [self, clock, generation, id, remaining](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
            auto wait = clock->wait(remaining, token);
            auto waited = co_await std::move(wait);
            if (!waited || token.isCancelled() || !self)
                co_return token.check();
            ContinuousPlayer& player = *self;
            if (!player.m_generation.isCurrent(generation) || !player.m_startupCueEpisode
                || player.m_startupCueEpisode->id != id || !player.m_wantsPlayback
                || player.m_state != PlaybackState::preparing || !player.m_queued.isEmpty())
                co_return success();
            if (player.checkSleepTimer())
                co_return success();
            player.m_startupCueTask = {};
            player.m_startupCueEpisode->didPlay = true;
            player.m_startupCue->play();
            co_return success();
        });
}

void ContinuousPlayer::recordStartupWait(const std::optional<StartupCueEpisode>& episode, bool fresh)
{
    if (!episode || !episode->didPlay || !fresh)
        return;
    if (episode->engineID != m_engineID || episode->voiceID != m_resolvedVoiceID)
        return;
    m_startupCueTiming.record({episode->engineID, episode->voiceID},
                              m_services.clock->continuousNow() - episode->startedAt);
}

} // namespace lumavoce
