#include "playback/now_playing_info.h"

#include <QBuffer>

namespace lumavoce {

PlayerNowPlayingMetadata makeNowPlayingArtwork(const QString& title, const QImage& cover)
{
    PlayerNowPlayingMetadata metadata;
    const QString trimmed = title.trimmed();
    metadata.title = trimmed.isEmpty() ? applicationName : trimmed;
    if (cover.isNull() || cover.width() <= 0 || cover.height() <= 0)
        return metadata;
    QImage image = cover;
    if (image.width() > nowPlayingArtworkMaxPixels || image.height() > nowPlayingArtworkMaxPixels)
        image = image.scaled(nowPlayingArtworkMaxPixels, nowPlayingArtworkMaxPixels, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return metadata;
    metadata.artwork = NowPlayingArtwork{double(cover.width()), double(cover.height()), png};
    return metadata;
}

NowPlayingInfo nowPlayingInfoDictionary(bool playing, const QString& title,
                                        const std::optional<NowPlayingArtwork>& artwork, double duration,
                                        double elapsed)
{
    NowPlayingInfo info;
    info.title = title;
    info.artist = applicationName;
    info.duration = duration;
    info.elapsed = elapsed;
    info.playbackRate = playing ? 1.0 : 0.0;
    info.defaultPlaybackRate = 1.0;
    info.isLiveStream = false;
    info.artwork = artwork;
    return info;
}

NowPlayingPlaybackState nowPlayingState(PlaybackState state)
{
    switch (state) {
    case PlaybackState::preparing:
    case PlaybackState::paused:
        return NowPlayingPlaybackState::paused;
    case PlaybackState::playing:
        return NowPlayingPlaybackState::playing;
    default:
        return NowPlayingPlaybackState::stopped;
    }
}

} // namespace lumavoce
