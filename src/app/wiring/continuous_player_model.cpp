#include "app/wiring/continuous_player_model.h"

#include "playback/continuous_player.h"

namespace lumavoce {

ContinuousPlayerModel::ContinuousPlayerModel(ContinuousPlayer& player, QObject* parent)
    : PlayerModel(parent)
    , m_player(&player)
{
    connect(&player, &ContinuousPlayer::stateChanged, this, &PlayerModel::stateChanged);
    connect(&player, &ContinuousPlayer::planChanged, this, &PlayerModel::planChanged);
    connect(&player, &ContinuousPlayer::segmentIndexChanged, this, &PlayerModel::segmentIndexChanged);
    connect(&player, &ContinuousPlayer::segmentOffsetChanged, this, &PlayerModel::segmentOffsetChanged);
    connect(&player, &ContinuousPlayer::elapsedChanged, this, &PlayerModel::elapsedChanged);
    connect(&player, &ContinuousPlayer::durationChanged, this, &PlayerModel::durationChanged);
    connect(&player, &ContinuousPlayer::bufferedSecondsChanged, this, &PlayerModel::bufferedSecondsChanged);
    connect(&player, &ContinuousPlayer::rateChanged, this, &PlayerModel::rateChanged);
    connect(&player, &ContinuousPlayer::engineDisplayNameChanged, this, &PlayerModel::engineDisplayNameChanged);
    connect(&player, &ContinuousPlayer::errorMessageChanged, this, &PlayerModel::errorMessageChanged);
    connect(&player, &ContinuousPlayer::fallbackNoticeChanged, this, &PlayerModel::fallbackNoticeChanged);
    connect(&player, &ContinuousPlayer::lastSpeechFailureChanged, this, &PlayerModel::lastSpeechFailureChanged);
    connect(&player, &ContinuousPlayer::underrunCountChanged, this, &PlayerModel::underrunCountChanged);
    connect(&player, &ContinuousPlayer::sleepTimerOptionChanged, this, &PlayerModel::sleepTimerOptionChanged);
    connect(&player, &ContinuousPlayer::sleepTimerRemainingChanged, this, &PlayerModel::sleepTimerRemainingChanged);
}

namespace {
const std::optional<ReadingPlan> noPlan;
}

PlaybackState ContinuousPlayerModel::state() const
{
    return m_player ? m_player->state() : PlaybackState::idle;
}
const std::optional<ReadingPlan>& ContinuousPlayerModel::plan() const
{
    return m_player ? m_player->plan() : noPlan;
}
qint64 ContinuousPlayerModel::segmentIndex() const
{
    return m_player ? m_player->segmentIndex() : 0;
}
double ContinuousPlayerModel::segmentOffset() const
{
    return m_player ? m_player->segmentOffset() : 0;
}
double ContinuousPlayerModel::elapsed() const
{
    return m_player ? m_player->elapsed() : 0;
}
double ContinuousPlayerModel::duration() const
{
    return m_player ? m_player->duration() : 0;
}
double ContinuousPlayerModel::bufferedSeconds() const
{
    return m_player ? m_player->bufferedSeconds() : 0;
}
float ContinuousPlayerModel::rate() const
{
    return m_player ? m_player->rate() : 1.0F;
}
QString ContinuousPlayerModel::engineDisplayName() const
{
    return m_player ? m_player->engineDisplayName() : QString();
}
std::optional<QString> ContinuousPlayerModel::errorMessage() const
{
    return m_player ? m_player->errorMessage() : std::nullopt;
}
std::optional<QString> ContinuousPlayerModel::fallbackNotice() const
{
    return m_player ? m_player->fallbackNotice() : std::nullopt;
}
std::optional<SpeechFailureRecord> ContinuousPlayerModel::lastSpeechFailure() const
{
    return m_player ? m_player->lastSpeechFailure() : std::nullopt;
}
qint64 ContinuousPlayerModel::underrunCount() const
{
    return m_player ? m_player->underrunCount() : 0;
}
SleepTimerOption ContinuousPlayerModel::sleepTimerOption() const
{
    return m_player ? m_player->sleepTimerOption() : SleepTimerOption::off;
}
std::optional<double> ContinuousPlayerModel::sleepTimerRemaining() const
{
    return m_player ? m_player->sleepTimerRemaining() : std::nullopt;
}
bool ContinuousPlayerModel::resumeAfterSystemWake() const
{
    return m_player && m_player->resumeAfterSystemWake();
}
double ContinuousPlayerModel::currentSegmentDuration() const
{
    return m_player ? m_player->currentSegmentDuration() : 0;
}

void ContinuousPlayerModel::play()
{
    if (m_player)
        m_player->play();
}
void ContinuousPlayerModel::jumpToSegment(qint64 index)
{
    if (m_player)
        m_player->jumpToSegment(index);
}
void ContinuousPlayerModel::seekToElapsed(double seconds)
{
    if (m_player)
        m_player->seekToElapsed(seconds);
}
void ContinuousPlayerModel::setSleepTimer(SleepTimerOption option)
{
    if (m_player)
        m_player->setSleepTimer(option);
}
void ContinuousPlayerModel::cancelSleepTimer()
{
    if (m_player)
        m_player->setSleepTimer(SleepTimerOption::off);
}
bool ContinuousPlayerModel::checkSleepTimer()
{
    return m_player && m_player->checkSleepTimer();
}

void ContinuousPlayerModel::updatePosition()
{
    if (m_player)
        m_player->updatePosition();
}

void ContinuousPlayerModel::stop()
{
    if (m_player)
        m_player->stop();
}

} // namespace lumavoce
