#pragma once

// What the views read of the continuous player and what they ask of it, and nothing more: the
// reader, the playback bar and the settings screens hold a PlayerModel, so tests and screenshots
// can give them a FakePlayerModel. Every signal fires only on a real change.
//
// GUI thread only.

#include "planning/model/reading_plan.h"
#include "playback/playback_state.h"
#include "playback/speech_failure.h"

#include <QObject>
#include <QString>

#include <optional>

namespace lumavoce {

class PlayerModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual PlaybackState state() const = 0;
    virtual const std::optional<ReadingPlan>& plan() const = 0;
    virtual qint64 segmentIndex() const = 0;
    virtual double segmentOffset() const = 0;
    virtual double elapsed() const = 0;
    virtual double duration() const = 0;
    virtual double bufferedSeconds() const = 0;
    virtual float rate() const = 0;
    virtual QString engineDisplayName() const = 0;
    virtual std::optional<QString> errorMessage() const = 0;
    virtual std::optional<QString> fallbackNotice() const = 0;
    virtual std::optional<SpeechFailureRecord> lastSpeechFailure() const = 0;
    virtual qint64 underrunCount() const = 0;
    virtual SleepTimerOption sleepTimerOption() const = 0;
    virtual std::optional<double> sleepTimerRemaining() const = 0;
    virtual bool resumeAfterSystemWake() const = 0;

    bool isActive() const { return lumavoce::isActive(state()); }
    // The segment at segmentIndex, none without a plan or outside it.
    std::optional<ReadingSegment> currentSegment() const;
    // The timeline's duration of the segment at segmentIndex; 0 outside the timeline.
    virtual double currentSegmentDuration() const = 0;

    virtual void play() = 0;
    virtual void jumpToSegment(qint64 index) = 0;
    virtual void seekToElapsed(double seconds) = 0;
    virtual void setSleepTimer(SleepTimerOption option) = 0;
    virtual void cancelSleepTimer() = 0;
    virtual bool checkSleepTimer() = 0;

Q_SIGNALS:
    void stateChanged();
    void planChanged();
    void segmentIndexChanged();
    void segmentOffsetChanged();
    void elapsedChanged();
    void durationChanged();
    void bufferedSecondsChanged();
    void rateChanged();
    void engineDisplayNameChanged();
    void errorMessageChanged();
    void fallbackNoticeChanged();
    void lastSpeechFailureChanged();
    void underrunCountChanged();
    void sleepTimerOptionChanged();
    void sleepTimerRemainingChanged();
};

} // namespace lumavoce
