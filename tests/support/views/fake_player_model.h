/*
 * Lets a test drive a view from both ends: it pushes values in through the plain setters and reads
 * back from the command list what the view asked for. Commands and setters share the same private
 * fields, so a view cannot tell which of the two caused a change. Nothing here advances with time:
 * elapsed, buffered and remaining seconds keep their values until a setter or a command writes
 * them.
 */
#pragma once

// A PlayerModel that holds plain fields, for tests and screenshots: setters notify only on a
// change, and every command is recorded (and acts like the player where a view can see it:
// jumping moves segmentIndex, play makes it play).

#include "views/toolkit/player_model.h"

#include <QStringList>

namespace lumavoce {

class FakePlayerModel final : public PlayerModel {
    Q_OBJECT

public:
    using PlayerModel::PlayerModel;

    PlaybackState state() const override { return m_state; }
    // The reference points at the model's own field, so a later setPlan changes what a caller
    // holding it sees.
    const std::optional<ReadingPlan>& plan() const override { return m_plan; }
    qint64 segmentIndex() const override { return m_segmentIndex; }
    double segmentOffset() const override { return m_segmentOffset; }
    double elapsed() const override { return m_elapsed; }
    double duration() const override { return m_duration; }
    double bufferedSeconds() const override { return m_bufferedSeconds; }
    float rate() const override { return m_rate; }
    QString engineDisplayName() const override { return m_engineDisplayName; }
    std::optional<QString> errorMessage() const override { return m_errorMessage; }
    std::optional<QString> fallbackNotice() const override { return m_fallbackNotice; }
    std::optional<SpeechFailureRecord> lastSpeechFailure() const override { return m_lastSpeechFailure; }
    qint64 underrunCount() const override { return m_underrunCount; }
    SleepTimerOption sleepTimerOption() const override { return m_sleepTimerOption; }
    std::optional<double> sleepTimerRemaining() const override { return m_sleepTimerRemaining; }
    bool resumeAfterSystemWake() const override { return m_resumeAfterSystemWake; }
    double currentSegmentDuration() const override { return m_currentSegmentDuration; }

    void play() override;
    void jumpToSegment(qint64 index) override;
    // Recorded only: elapsed and the segment position stay as they are, and a test that needs them
    // moved calls the setters.
    void seekToElapsed(double seconds) override;
    void setSleepTimer(SleepTimerOption option) override;
    void cancelSleepTimer() override;
    bool checkSleepTimer() override;
    void updatePosition() override;
    void stop() override;

    // The setters from here on leave no entry in the commands list, so test setup does not mix
    // with what the view requested.
    void setState(PlaybackState value);
    void setPlan(const std::optional<ReadingPlan>& value);
    void setSegmentIndex(qint64 value);
    void setSegmentOffset(double value);
    void setElapsed(double value);
    void setDuration(double value);
    void setBufferedSeconds(double value);
    void setRate(float value);
    void setEngineDisplayName(const QString& value);
    void setErrorMessage(const std::optional<QString>& value);
    void setFallbackNotice(const std::optional<QString>& value);
    void setLastSpeechFailure(const std::optional<SpeechFailureRecord>& value);
    void setUnderrunCount(qint64 value);
    // Changes the option alone, whereas setSleepTimer also records a command and fills in the
    // remaining seconds.
    void setSleepTimerOption(SleepTimerOption value);
    void setSleepTimerRemaining(std::optional<double> value);
    // Sends no signal, unlike its neighbours, so a view sees the new value only when it next reads
    // it.
    void setCurrentSegmentDuration(double value) { m_currentSegmentDuration = value; }
    // What checkSleepTimer answers.
    bool sleepTimerFires = false;

    // The commands received, in order: "play", "jump 4", "seek 12.5", "sleep oneHour", ...
    QStringList commands;

private:
    PlaybackState m_state = PlaybackState::idle;
    // Empty at first, which makes play() and jumpToSegment() record without acting until setPlan
    // supplies one.
    std::optional<ReadingPlan> m_plan;
    qint64 m_segmentIndex = 0;
    double m_segmentOffset = 0;
    double m_elapsed = 0;
    double m_duration = 0;
    double m_bufferedSeconds = 0;
    float m_rate = 1.0F;
    QString m_engineDisplayName;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_fallbackNotice;
    std::optional<SpeechFailureRecord> m_lastSpeechFailure;
    qint64 m_underrunCount = 0;
    SleepTimerOption m_sleepTimerOption = SleepTimerOption::off;
    std::optional<double> m_sleepTimerRemaining;
    // No method in this class writes it, so the getter answers false.
    bool m_resumeAfterSystemWake = false;
    double m_currentSegmentDuration = 0;
};

} // namespace lumavoce
