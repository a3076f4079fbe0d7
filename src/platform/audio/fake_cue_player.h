#pragma once

// A CuePlayer factory for tests that counts openings and plays and can be told to fail.

#include "platform/audio/cue_player.h"

#include <memory>

namespace lumavoce {

class FakeCuePlayers {
public:
    struct Counters {
        int opened = 0;
        int played = 0;
        int stopped = 0;
        // The next openings, and then plays, that fail.
        int failingOpenings = 0;
        int failingPlays = 0;
        bool playing = false;
        QByteArray lastBytes;
    };

    FakeCuePlayers()
        : m_counters(std::make_shared<Counters>())
    {
    }

    CuePlayerFactory factory() const;
    Counters& counters() { return *m_counters; }

private:
    std::shared_ptr<Counters> m_counters;
};

} // namespace lumavoce
