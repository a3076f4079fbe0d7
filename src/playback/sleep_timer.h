#pragma once

// The sleep timer's clockwork: the deadline of a timed option on the uptime clock with the one
// wait for it, and the segment at which the end-of-chapter option stops. What the options mean
// and what happens when the timer is due are the player's.
//
// GUI thread only. The wait holds the timer by QPointer and checks the generation it started
// with, so a disarmed or destroyed timer is never called back.

#include "foundation/generation.h"
#include "foundation/task.h"
#include "platform/clock/playback_clock.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class SleepTimer : public QObject {
public:
    explicit SleepTimer(std::shared_ptr<PlaybackClock> clock);
    ~SleepTimer() override;

    // Asked when the wait reaches the deadline: true when the timer fired. Otherwise the time is
    // not up yet on the uptime clock (the machine slept) and the timer waits for the rest.
    std::function<bool()> onDue;

    // Due `seconds` from now on the uptime clock; replaces any earlier deadline and its wait.
    void arm(double seconds);
    // No deadline, no wait and no chapter stop; a wait under way becomes stale.
    void disarm();
    std::optional<double> deadline() const { return m_deadline; }
    // Uptime seconds left until the deadline, zero or less once it has passed.
    std::optional<double> remaining() const;

    // Stops at the end of the chapter holding `index`: the next of `chapterStarts` (ascending,
    // not empty), or `segmentCount` after the last. An index before the first start counts as
    // in the first chapter.
    void stopAtEndOfChapter(const QList<qint64>& chapterStarts, qint64 index, qint64 segmentCount);
    void clearChapterStop() { m_chapterStop.reset(); }
    std::optional<qint64> chapterStopIndex() const { return m_chapterStop; }

private:
    void scheduleWait();

    std::shared_ptr<PlaybackClock> m_clock;
    std::optional<double> m_deadline;
    TaskHandle<Success, CancellationError> m_wait;
    Generation m_generation;
    std::optional<qint64> m_chapterStop;
};

} // namespace lumavoce
