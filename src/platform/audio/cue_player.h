#pragma once

// CuePlayer: plays one short sound held in memory (the start cue, WAV bytes). GUI thread.

#include <QByteArray>

#include <functional>
#include <memory>

namespace lumavoce {

class CuePlayer {
public:
    virtual ~CuePlayer() = default;

    virtual bool isPlaying() const = 0;
    // Plays from the start, once, at full volume; false when playing could not begin.
    virtual bool playFromStart() = 0;
    // Stops and rewinds to the start.
    virtual void stop() = 0;

protected:
    CuePlayer() = default;
};

// Opens a player over WAV bytes; null when the bytes cannot be played.
using CuePlayerFactory = std::function<std::unique_ptr<CuePlayer>(const QByteArray& wav)>;

} // namespace lumavoce
