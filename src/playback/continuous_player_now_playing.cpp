// What the system's now-playing controls show.

#include "playback/continuous_player.h"
#include "playback/now_playing_info.h"

namespace lumavoce {

void ContinuousPlayer::publishNowPlaying()
{
    NowPlayingSink* sink = m_services.nowPlaying.get();
    if (!sink)
        return;
    if (!m_plan) {
        sink->setNowPlayingInfo(std::nullopt);
        sink->setPlaybackState(NowPlayingPlaybackState::stopped);
        return;
    }
    NowPlayingInfo info = nowPlayingInfoDictionary(m_state == PlaybackState::playing, m_nowPlayingMetadata.title,
                                                   m_nowPlayingMetadata.artwork, m_duration, m_elapsed);
    info.documentID = m_plan->documentID;
    sink->setNowPlayingInfo(info);
    sink->setPlaybackState(nowPlayingState(m_state));
}

} // namespace lumavoce
