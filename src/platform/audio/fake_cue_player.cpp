#include "platform/audio/fake_cue_player.h"

namespace lumavoce {

namespace {

class FakeCuePlayer final : public CuePlayer {
public:
    explicit FakeCuePlayer(std::shared_ptr<FakeCuePlayers::Counters> counters)
        : m_counters(std::move(counters))
    {
    }

    bool isPlaying() const override { return m_counters->playing; }
    bool playFromStart() override
    {
        if (m_counters->failingPlays > 0) {
            --m_counters->failingPlays;
            return false;
        }
        ++m_counters->played;
        m_counters->playing = true;
        return true;
    }
    void stop() override
    {
        ++m_counters->stopped;
        m_counters->playing = false;
    }

private:
    std::shared_ptr<FakeCuePlayers::Counters> m_counters;
};

} // namespace

CuePlayerFactory FakeCuePlayers::factory() const
{
    auto counters = m_counters;
    return [counters](const QByteArray& wav) -> std::unique_ptr<CuePlayer> {
        counters->lastBytes = wav;
        if (counters->failingOpenings > 0) {
            --counters->failingOpenings;
            return nullptr;
        }
        ++counters->opened;
        return std::make_unique<FakeCuePlayer>(counters);
    };
}

} // namespace lumavoce
