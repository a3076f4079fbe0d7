#pragma once

// How long starts took for each engine and voice, learned while the player lives, so the start
// cue only sounds when a start is slower than usual.

#include <QHash>
#include <QString>

#include <optional>

namespace lumavoce {

class StartupCueTiming {
public:
    struct Key {
        QString engineID;
        std::optional<QString> voiceID;
        bool operator==(const Key&) const = default;
    };

    // Learns a wait of `seconds`: only 2 to 120 s count, averaged with what was known; a ninth
    // pair of engine and voice starts the memory over.
    void record(const Key& key, double seconds);
    std::optional<double> expectedWait(const Key& key) const;
    // Seconds from a start request until the cue may sound.
    double cueDelay(const Key& key) const;
    qsizetype size() const { return m_expectedWaits.size(); }

private:
    QHash<Key, double> m_expectedWaits;
};

size_t qHash(const StartupCueTiming::Key& key, size_t seed = 0) noexcept;

} // namespace lumavoce
