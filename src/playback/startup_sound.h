#pragma once

// The start cue: a two-note chime, synthesised here and played from in-memory WAV bytes.

#include "platform/audio/cue_player.h"
#include "playback/player_records.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace lumavoce {

// 24960 samples (1.04 s) at 24000 Hz, mono.
QList<float> startupChimeSamples();
// `samples` as a 16-bit PCM WAV file at 24000 Hz, mono.
QByteArray startupChimeWav(const QList<float>& samples);

class StartupSound final : public PlaybackStartupCue {
public:
    explicit StartupSound(CuePlayerFactory factory);
    ~StartupSound() override;

    // Plays the chime once from the start; a player that fails is replaced once, then the failure
    // is only counted: reading never depends on the chime.
    void play() override;
    void stop() override;

    qint64 failedPlaybackCount() const { return m_failedPlaybackCount; }
    const QByteArray& wav() const { return m_wav; }

private:
    bool attempt();

    CuePlayerFactory m_factory;
    QByteArray m_wav;
    std::unique_ptr<CuePlayer> m_player;
    qint64 m_failedPlaybackCount = 0;
};

} // namespace lumavoce
