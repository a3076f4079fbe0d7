#pragma once

// NowPlayingSink: where the system's now-playing controls learn what is being read. GUI thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace lumavoce {

// A book cover shown by the system: its size in points and its encoded image.
struct NowPlayingArtwork {
    double width = 0;
    double height = 0;
    QByteArray imageData;

    bool operator==(const NowPlayingArtwork&) const = default;
};

struct NowPlayingInfo {
    // The book's document identifier: names the track, never its text.
    QUuid documentID;
    QString title;
    QString artist;
    double duration = 0;
    double elapsed = 0;
    // 1.0 while audio plays, else 0.0.
    double playbackRate = 0;
    double defaultPlaybackRate = 1.0;
    bool isLiveStream = false;
    std::optional<NowPlayingArtwork> artwork;

    bool operator==(const NowPlayingInfo&) const = default;
};

enum class NowPlayingPlaybackState : std::uint8_t { playing, paused, stopped };

class NowPlayingSink {
public:
    virtual ~NowPlayingSink() = default;

    // None clears what the system shows.
    virtual void setNowPlayingInfo(const std::optional<NowPlayingInfo>& info) = 0;
    virtual void setPlaybackState(NowPlayingPlaybackState state) = 0;

protected:
    NowPlayingSink() = default;
};

// Shows nothing: what a desktop without a now-playing service gives.
class SilentNowPlayingSink final : public NowPlayingSink {
public:
    void setNowPlayingInfo(const std::optional<NowPlayingInfo>&) override { }
    void setPlaybackState(NowPlayingPlaybackState) override { }
};

// Remembers every publication, for tests.
class FakeNowPlayingSink final : public NowPlayingSink {
public:
    void setNowPlayingInfo(const std::optional<NowPlayingInfo>& info) override
    {
        current = info;
        ++infoCount;
    }
    void setPlaybackState(NowPlayingPlaybackState state) override
    {
        playbackState = state;
        states.append(state);
    }

    std::optional<NowPlayingInfo> current;
    NowPlayingPlaybackState playbackState = NowPlayingPlaybackState::stopped;
    QList<NowPlayingPlaybackState> states;
    int infoCount = 0;
};

} // namespace lumavoce
