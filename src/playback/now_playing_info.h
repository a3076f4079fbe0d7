#pragma once

// The player's now-playing description and what it publishes to the desktop.

#include "platform/nowplaying/now_playing_sink.h"
#include "playback/playback_state.h"
#include "playback/player_records.h"

#include <QImage>
#include <QString>

namespace lumavoce {

// Covers are kept at most this many pixels on their longer side.
inline constexpr int nowPlayingArtworkMaxPixels = 512;

// The title trimmed ("Lumavoce" when nothing remains) and, for a cover of positive size, its
// artwork (PNG, scaled down to at most 512 px).
PlayerNowPlayingMetadata makeNowPlayingArtwork(const QString& title, const QImage& cover);

// What the desktop shows: rate 1.0 only while audio plays, whatever the listener's speed.
NowPlayingInfo nowPlayingInfoDictionary(bool playing, const QString& title,
                                        const std::optional<NowPlayingArtwork>& artwork, double duration,
                                        double elapsed);

// preparing and paused show as paused, playing as playing, every other state as stopped.
NowPlayingPlaybackState nowPlayingState(PlaybackState state);

} // namespace lumavoce
