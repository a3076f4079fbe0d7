/*
 * Backs the player that views talk to in tests with stored values in place of playback. Commands
 * append to one list, and those with a visible effect then go through the same setters a test
 * calls directly. Each setter hands its field and the matching base-class signal to one helper,
 * which decides whether anything is announced. Recording comes first, so a command that changes
 * nothing still shows up in the list.
 */
#include "support/views/fake_player_model.h"

namespace lumavoce {

namespace {

// The signals are declared on PlayerModel, hence the member pointer to the base class. The field
// is written before the signal goes out, so a slot that calls the getter reads the new value.
template<class T>
void assign(FakePlayerModel& model, T& field, const T& value, void (PlayerModel::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(model.*changed)();
}

} // namespace

void FakePlayerModel::play()
{
    commands << QStringLiteral("play");
    // Without a plan the request is recorded but the state stays put; a player that is already
    // active is also left alone.
    if (m_plan && !isActive())
        setState(PlaybackState::playing);
}

void FakePlayerModel::jumpToSegment(qint64 index)
{
    commands << QStringLiteral("jump %1").arg(index);
    // With three segments, 0 to 2 move the position, while -1 and 3 are only recorded.
    if (m_plan && index >= 0 && index < m_plan->segments.size()) {
        setSegmentIndex(index);
        // The index signal has already gone out here, so its listeners still read the old offset.
        setSegmentOffset(0);
    }
}

void FakePlayerModel::seekToElapsed(double seconds)
{
    commands << QStringLiteral("seek %1").arg(seconds);
}

void FakePlayerModel::setSleepTimer(SleepTimerOption option)
{
    commands << QStringLiteral("sleep %1").arg(rawValue(option));
    setSleepTimerOption(option);
    setSleepTimerRemaining(timedSeconds(option));
}

void FakePlayerModel::cancelSleepTimer()
{
    commands << QStringLiteral("cancelSleep");
    setSleepTimerOption(SleepTimerOption::off);
    setSleepTimerRemaining(std::nullopt);
}

bool FakePlayerModel::checkSleepTimer()
{
    commands << QStringLiteral("checkSleep");
    // The answer is whatever the test chose beforehand; the timer fields and the state are not
    // touched.
    return sleepTimerFires;
}

void FakePlayerModel::updatePosition()
{
    commands << QStringLiteral("updatePosition");
}

void FakePlayerModel::stop()
{
    commands << QStringLiteral("stop");
    // The timer is cleared before the state changes, so a stateChanged listener already finds it
    // off.
    setSleepTimerOption(SleepTimerOption::off);
    setSleepTimerRemaining(std::nullopt);
    setState(PlaybackState::stopped);
}

void FakePlayerModel::setState(PlaybackState value)
{
    assign(*this, m_state, value, &PlayerModel::stateChanged);
}
void FakePlayerModel::setPlan(const std::optional<ReadingPlan>& value)
{
    assign(*this, m_plan, value, &PlayerModel::planChanged);
}
void FakePlayerModel::setSegmentIndex(qint64 value)
{
    assign(*this, m_segmentIndex, value, &PlayerModel::segmentIndexChanged);
}
void FakePlayerModel::setSegmentOffset(double value)
{
    assign(*this, m_segmentOffset, value, &PlayerModel::segmentOffsetChanged);
}
void FakePlayerModel::setElapsed(double value)
{
    assign(*this, m_elapsed, value, &PlayerModel::elapsedChanged);
}
void FakePlayerModel::setDuration(double value)
{
    assign(*this, m_duration, value, &PlayerModel::durationChanged);
}
void FakePlayerModel::setBufferedSeconds(double value)
{
    assign(*this, m_bufferedSeconds, value, &PlayerModel::bufferedSecondsChanged);
}
void FakePlayerModel::setRate(float value)
{
    assign(*this, m_rate, value, &PlayerModel::rateChanged);
}
void FakePlayerModel::setEngineDisplayName(const QString& value)
{
    assign(*this, m_engineDisplayName, value, &PlayerModel::engineDisplayNameChanged);
}
void FakePlayerModel::setErrorMessage(const std::optional<QString>& value)
{
    assign(*this, m_errorMessage, value, &PlayerModel::errorMessageChanged);
}
void FakePlayerModel::setFallbackNotice(const std::optional<QString>& value)
{
    assign(*this, m_fallbackNotice, value, &PlayerModel::fallbackNoticeChanged);
}
void FakePlayerModel::setLastSpeechFailure(const std::optional<SpeechFailureRecord>& value)
{
    assign(*this, m_lastSpeechFailure, value, &PlayerModel::lastSpeechFailureChanged);
}
void FakePlayerModel::setUnderrunCount(qint64 value)
{
    assign(*this, m_underrunCount, value, &PlayerModel::underrunCountChanged);
}
void FakePlayerModel::setSleepTimerOption(SleepTimerOption value)
{
    assign(*this, m_sleepTimerOption, value, &PlayerModel::sleepTimerOptionChanged);
}
void FakePlayerModel::setSleepTimerRemaining(std::optional<double> value)
{
    assign(*this, m_sleepTimerRemaining, value, &PlayerModel::sleepTimerRemainingChanged);
}

} // namespace lumavoce
