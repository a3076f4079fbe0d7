// Position, rate, seeking, voice and chapter operations of the player.

#include "playback/audio_shaping.h"
#include "playback/continuous_player.h"
#include "playback/playback_rate.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

void ContinuousPlayer::notifyPosition()
{
    if (onPosition)
        onPosition(m_segmentIndex, m_segmentOffset);
}

void ContinuousPlayer::setRate(float requested)
{
    if (!std::isfinite(requested))
        return;
    const float snapped = snappedPlaybackRate(requested);
    if (!m_plan || m_segmentIndex < 0 || m_segmentIndex >= m_plan->segments.size()
        || m_segmentIndex >= m_durationTimeline.count()) {
        setRateValue(snapped);
        return;
    }
    if (m_state == PlaybackState::completed) {
        // A finished book stays finished at its very end; the next Play restarts it.
        setRateValue(snapped);
        m_durationTimeline.rescale(m_rate);
        setDuration(m_durationTimeline.totalDuration());
        keepCompletedPositionAtEnd();
        return;
    }
    updatePosition();
    const bool wanted = m_wantsPlayback;
    const double oldRate = m_rate;
    setRateValue(snapped);

    // Spoken time scales with the rate; the pauses around it do not.
    const PauseMetadata& pause = m_plan->segments[m_segmentIndex].pause;
    const double lead = clampedPauseSeconds(pause.before);
    const double trail = clampedPauseSeconds(pause.after);
    const double speech = std::max(m_durationTimeline.segmentDuration(m_segmentIndex) - lead - trail, 0.0);
    const double ratio = oldRate / double(m_rate);
    const double old = m_segmentOffset;
    double offset;
    if (old <= lead)
        offset = std::max(old, 0.0);
    else if (old <= lead + speech)
        offset = lead + (old - lead) * ratio;
    else
        offset = lead + speech * ratio + std::min(old - lead - speech, trail);

    m_durationTimeline.rescale(m_rate);
    setDuration(m_durationTimeline.totalDuration());
    start(m_segmentIndex, offset, {.play = wanted, .clearSynthesisCache = true});
}

void ContinuousPlayer::seekToElapsed(double seconds)
{
    const auto target = m_durationTimeline.position(seconds);
    if (!target)
        return;
    start(target->segmentIndex, std::max(target->offset, 0.0), {.play = m_wantsPlayback, .clearSynthesisCache = true});
}

void ContinuousPlayer::jumpToSegment(qint64 index)
{
    if (!m_plan || index < 0 || index >= m_plan->segments.size())
        return;
    start(index, 0, {.play = m_wantsPlayback, .clearSynthesisCache = true});
}

void ContinuousPlayer::selectVoice(const QString& voiceID)
{
    setVoiceID(voiceID);
    setResolvedVoiceID(resolvedVoiceIDFor(voiceID));
    rebuildDurationTimeline();
    if (m_state == PlaybackState::completed) {
        keepCompletedPositionAtEnd();
        return;
    }
    start(m_segmentIndex, 0, {.play = m_wantsPlayback, .clearSynthesisCache = true});
}

std::optional<ReadingSegment> ContinuousPlayer::currentSegment() const
{
    if (!m_plan || m_segmentIndex < 0 || m_segmentIndex >= m_plan->segments.size())
        return std::nullopt;
    return m_plan->segments[m_segmentIndex];
}

double ContinuousPlayer::currentSegmentDuration() const
{
    return m_durationTimeline.segmentDuration(m_segmentIndex);
}

void ContinuousPlayer::setChapterStartSegmentIndices(const QList<qint64>& indices)
{
    if (!m_plan || m_plan->segments.isEmpty()) {
        setChapterStartSegmentIndicesValue({});
        m_sleepTimer.clearChapterStop();
        return;
    }
    const qint64 count = m_plan->segments.size();
    QList<qint64> starts;
    for (qint64 index : indices) {
        if (index >= 0 && index < count)
            starts.append(index);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    if (starts.isEmpty() || starts.front() != 0)
        starts.prepend(0);
    if (starts == m_chapterStartSegmentIndices)
        return;

    const bool busy = isActive() || m_pipeline.isBusy() || !m_outputSchedule.queued().isEmpty();
    const bool restart =
        m_sleepTimerOption == SleepTimerOption::endOfChapter && busy && m_state != PlaybackState::completed;
    if (restart)
        updatePosition();
    setChapterStartSegmentIndicesValue(starts);
    refreshEndOfChapterStopIndex(m_segmentIndex);
    if (restart)
        start(m_segmentIndex, m_segmentOffset, {.play = m_wantsPlayback, .clearSynthesisCache = true});
}

void ContinuousPlayer::refreshEndOfChapterStopIndex(qint64 index)
{
    if (m_sleepTimerOption != SleepTimerOption::endOfChapter || !m_plan || m_plan->segments.isEmpty()
        || m_chapterStartSegmentIndices.isEmpty()) {
        m_sleepTimer.clearChapterStop();
        return;
    }
    m_sleepTimer.stopAtEndOfChapter(m_chapterStartSegmentIndices, index, m_plan->segments.size());
}

std::optional<QString> ContinuousPlayer::resolvedVoiceIDFor(const std::optional<QString>& voiceID) const
{
    const QList<TTSVoice> voices = m_engine->availableVoices();
    const auto offered = [&](const QString& id) {
        return std::any_of(voices.cbegin(), voices.cend(), [&](const TTSVoice& voice) { return voice.id == id; });
    };
    if (voiceID && offered(*voiceID))
        return voiceID;
    if (const auto fallback = m_engine->defaultVoiceID(); fallback && offered(*fallback))
        return fallback;
    if (!voices.isEmpty())
        return voices.front().id;
    return std::nullopt;
}

std::optional<QString> ContinuousPlayer::timelineLanguage() const
{
    if (m_resolvedVoiceID) {
        for (const TTSVoice& voice : m_engine->availableVoices()) {
            if (voice.id == *m_resolvedVoiceID)
                return voice.language;
        }
    }
    if (!m_plan)
        return std::nullopt;
    if (m_plan->languageOverride)
        return m_plan->languageOverride->identifier;
    if (m_plan->languageMetadata && m_plan->languageMetadata->tags.size() == 1)
        return m_plan->languageMetadata->tags.front().identifier;
    return std::nullopt;
}

void ContinuousPlayer::rebuildDurationTimeline()
{
    if (!m_plan)
        return;
    m_durationTimeline.rebuildBaseline(m_plan->segments, timelineLanguage(), m_segmentIndex);
    setDuration(m_durationTimeline.totalDuration());
}

} // namespace lumavoce
