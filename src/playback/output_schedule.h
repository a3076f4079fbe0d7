#pragma once

// The player's audio on the output's timeline: pieces scheduled back to back, the buffers queued
// and not yet reported played, which of them the listener hears now, and the pipeline's one-slot
// wait for the buffer to drain. What a completion means for the position is the player's.
//
// GUI thread only; the output reports completions on any thread, through the callback given to
// schedule().

#include "foundation/result.h"
#include "platform/audio/audio_output_engine.h"
#include "playback/player_records.h"
#include "speech/engine/speech_error.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace lumavoce {

class OutputSchedule {
public:
    // Why a piece of audio could not be queued for output.
    using ScheduleError = std::variant<SpeechError, AudioOutputError>;

    // A place in the plan: `offset` seconds into segment `index`.
    struct Place {
        qint64 index = 0;
        double offset = 0;
        bool operator==(const Place&) const = default;
    };
    // What the output is playing now: the place heard (none in a gap between buffers, after the
    // last one, or while the output does not run) and the seconds queued ahead of it.
    struct Heard {
        std::optional<Place> place;
        double bufferedSeconds = 0;
    };

    explicit OutputSchedule(std::shared_ptr<AudioOutputEngine> audio);

    // Starts the output unless it runs; from then on it is ready to be played and stopped.
    Status<AudioOutputError> activate();
    bool isReady() const { return m_ready; }
    // The output was made ready and has stopped since: a device change or a reconfiguration.
    bool stoppedUnderneath() const { return m_ready && !m_audio->isRunning(); }

    // Queues `samples` (at the output's rate) of segment `index`, starting `offset` seconds into
    // it: right after the queued audio, and never earlier than schedulingLeadFrames after the
    // frame being played when nothing is queued. `onPlayedBack` runs on any thread once they
    // have played. noAudio for no samples or more than a buffer holds; on failure nothing is
    // queued.
    Status<ScheduleError> schedule(const QList<float>& samples, qint64 index, double offset,
                                   std::function<void()> onPlayedBack);
    // The buffers of segments up to `index` have played.
    void dropPlayedThrough(qint64 index);
    Heard heard() const;
    // Stops the output if it was made ready and forgets every queued buffer.
    void stop();

    // Keeps `resume` until resumeWaiter(); replaces a waiter kept before.
    void holdWaiter(std::function<void()> resume) { m_waiter = std::move(resume); }
    // Runs and forgets the waiter, if one is kept.
    void resumeWaiter();

    const QList<QueuedSegment>& queued() const { return m_queued; }
    // The frame right after the queued audio.
    qint64 nextFrame() const { return m_nextFrame; }

    // A buffer scheduled into a playing output with nothing queued starts this far after the
    // frame being played (about 21 ms), never in the past.
    static constexpr qint64 schedulingLeadFrames = 512;

private:
    std::shared_ptr<AudioOutputEngine> m_audio;
    QList<QueuedSegment> m_queued;
    qint64 m_nextFrame = 0;
    bool m_ready = false;
    std::function<void()> m_waiter;
};

} // namespace lumavoce
