#pragma once

// The PlayerModel of the real ContinuousPlayer: reads pass straight through and the player's
// change signals are forwarded one to one.

#include "playback/continuous_player.h"
#include "views/toolkit/player_model.h"

#include <QPointer>

namespace lumavoce {

class ContinuousPlayerModel final : public PlayerModel {
    Q_OBJECT

public:
    // `player` must outlive the model, or the model must be dropped with it (it is held weakly).
    explicit ContinuousPlayerModel(ContinuousPlayer& player, QObject* parent = nullptr);

    PlaybackState state() const override;
    const std::optional<ReadingPlan>& plan() const override;
    qint64 segmentIndex() const override;
    double segmentOffset() const override;
    double elapsed() const override;
    double duration() const override;
    double bufferedSeconds() const override;
    float rate() const override;
    QString engineDisplayName() const override;
    std::optional<QString> errorMessage() const override;
    std::optional<QString> fallbackNotice() const override;
    std::optional<SpeechFailureRecord> lastSpeechFailure() const override;
    qint64 underrunCount() const override;
    SleepTimerOption sleepTimerOption() const override;
    std::optional<double> sleepTimerRemaining() const override;
    bool resumeAfterSystemWake() const override;
    double currentSegmentDuration() const override;

    void play() override;
    void jumpToSegment(qint64 index) override;
    void seekToElapsed(double seconds) override;
    void setSleepTimer(SleepTimerOption option) override;
    void cancelSleepTimer() override;
    bool checkSleepTimer() override;
    void updatePosition() override;
    void stop() override;

    ContinuousPlayer* player() const { return m_player; }

private:
    QPointer<ContinuousPlayer> m_player;
};

} // namespace lumavoce
