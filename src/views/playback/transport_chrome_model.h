#pragma once

// When the playback bar shows its position row. In the library the row always shows; in the
// reader, while a book plays and nothing pins it, it hides at the first clock tick 4 seconds or
// more after the last interaction and comes back with the next one.
//
// The model works on explicit times: the visibility changes only when `chromeNow`, the policy
// or one of the inputs changes, never by time passing alone. A value type; the bar owns one.

#include "playback/playback_state.h"
#include "reader/text/reader_follow_policy.h"

#include <QDateTime>

namespace lumavoce {

// What besides the clock decides the row's visibility.
struct TransportChromeInputs {
    bool showsReader = false;
    PlaybackState state = PlaybackState::idle;
    bool isSeeking = false;
    bool voiceOverEnabled = false;
    bool hasErrorMessage = false;
    bool hasFallbackNotice = false;
    bool textSelection = false;
    bool operator==(const TransportChromeInputs&) const = default;
};

class TransportChromeModel {
public:
    static constexpr int tickMilliseconds = 500;

    explicit TransportChromeModel(QDateTime createdAt)
        : m_chromeNow(std::move(createdAt))
    {
    }

    const ReaderChromePolicy& chrome() const { return m_chrome; }
    const QDateTime& chromeNow() const { return m_chromeNow; }

    // Hidden only while every pin is off and the stored clock has reached the deadline.
    bool isChromeVisible(const TransportChromeInputs& inputs) const;

    // An interaction at `now`: while playing a new 4-second countdown, otherwise none.
    void noteInteraction(const QDateTime& now, PlaybackState state);

    // One tick of the bar's clock at `t`. Moves `chromeNow` to `t` only at the tick that first
    // reaches the deadline, and says whether it did (the moment the row may fade out).
    bool chromeTick(const QDateTime& t);

private:
    ReaderChromePolicy m_chrome;
    QDateTime m_chromeNow;
};

} // namespace lumavoce
