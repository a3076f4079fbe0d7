// Recording a playback failure, then carrying on with the fallback voice or stopping in the failed
// state with a message that names the page and the passage. A failure the listener can remedy (a
// voice that is not installed), and one of an engine loaded as unable to read the book, is told in
// plain words, without the diagnostic code (the failure record keeps it).

#include "playback/continuous_player.h"

namespace lumavoce {

namespace {

// An engine named inside a sentence: the system voice as such, any other by its display name.
QString nameInSentence(const TTSEngine& engine)
{
    if (engine.identifier().startsWith(QLatin1String("apple.system")))
        return QStringLiteral("the system voice");
    return engine.displayName();
}

} // namespace

SpeechFailureRecord ContinuousPlayer::makeFailureRecord(SpeechFailureStage stage, SpeechFailureReason reason,
                                                        qint64 index) const
{
    const qint64 count = segmentCount();
    const qint64 passage = m_plan && index >= 0 && index < count ? index : std::max<qint64>(m_segmentIndex, 0);
    SpeechFailureRecord record;
    record.stage = stage;
    record.reason = reason;
    record.pageNumber = m_plan && passage < count ? m_plan->segments[passage].pageRange.lowerBound + 1 : 1;
    record.passageNumber = passage + 1;
    return record;
}

void ContinuousPlayer::reportFailure(SpeechFailureStage stage, SpeechFailureReason reason, qint64 index)
{
    const SpeechFailureRecord record = makeFailureRecord(stage, reason, index);
    setLastSpeechFailure(record);
    const QString page = QString::number(record.pageNumber);
    const QString passage = QString::number(record.passageNumber);
    const QString code = record.diagnosticCode();

    if (isEngineStage(stage) && m_fallbackEngine && m_fallbackEngine->identifier() != m_engine->identifier()) {
        // A failure the listener can remedy is told plainly; the record keeps its code for the
        // reading checks.
        const QString notice = isRemediedByListener(reason)
            ? message(reason) + QStringLiteral(" Until then, ") + nameInSentence(*m_fallbackEngine)
                + QStringLiteral(" reads.")
            : m_engine->displayName() + QStringLiteral(" could not read page ") + page + QStringLiteral(", passage ")
                + passage + QStringLiteral(". ") + message(reason) + QStringLiteral(" [") + code
                + QStringLiteral("] Continuing with ") + m_fallbackEngine->displayName() + u'.';
        switchToFallbackEngine(m_fallbackEngine, notice);
        return;
    }

    QString text;
    if (m_unreadableReason && isEngineStage(stage)) {
        // Known before reading began, and told then in these words: the same words now.
        text = *m_unreadableReason;
    } else if (isAudioStage(stage)) {
        text = message(reason) + QStringLiteral(" Page ") + page + QStringLiteral(", passage ") + passage
            + QStringLiteral(". [") + code + QStringLiteral("] Check your audio route and try again.");
    } else {
        text = m_engine->displayName() + QStringLiteral(" could not read page ") + page + QStringLiteral(", passage ")
            + passage + QStringLiteral(". ") + message(reason) + QStringLiteral(" [") + code
            + QStringLiteral("] Choose another voice or try again.");
    }
    notifyPosition();
    haltOutput(true);
    setErrorMessage(text);
    setState(PlaybackState::failed);
    publishNowPlaying();
}

void ContinuousPlayer::switchToFallbackEngine(TTSEngineRef engine, const std::optional<QString>& notice)
{
    updatePosition();
    const bool wanted = m_wantsPlayback;
    const std::optional<StartupCueEpisode> episode = notice ? m_startCue.episode() : std::nullopt;
    haltOutput(true);

    m_engine = std::move(engine);
    m_unreadableReason.reset();
    setEngineID(m_engine->identifier());
    setEngineDisplayName(m_engine->displayName());
    setVoiceID(std::nullopt);
    setResolvedVoiceID(resolvedVoiceIDFor(std::nullopt));
    setFallbackNotice(notice);
    if (!notice)
        setLastSpeechFailure(std::nullopt);
    if (!m_plan)
        return;
    rebuildDurationTimeline();
    start(m_segmentIndex, 0, {.play = wanted, .continuingCueWait = episode});
    if (!wanted)
        startOpeningPrefetch();
}

} // namespace lumavoce
