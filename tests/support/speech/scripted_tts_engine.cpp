/*
 * Plays back queued or default answers after waits on the injected clock. The first prepare starts
 * a shared run and later callers join it through handles of their own; synthesize takes its step,
 * replaces the synthesis token and waits. Cancelling goes through those handles and that token,
 * which is how synthesize, cancel() and the destructor end older work. synthesize does not check
 * that the engine is prepared.
 */
#include "support/speech/scripted_tts_engine.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

ScriptedTTSEngine::ScriptedTTSEngine(PlaybackClock& clock, QString identifier)
    : m_clock(clock)
    , m_identifier(std::move(identifier))
{
}

ScriptedTTSEngine::~ScriptedTTSEngine()
{
    endRunningPrepare();
    m_synthesis.cancel();
}

void ScriptedTTSEngine::addVoice(const QString& id, const QString& language)
{
    voices.append(TTSVoice{id, id, language, m_identifier});
}

TTSAudioChunk ScriptedTTSEngine::defaultAudio(const QString& text) const
{
    // Four characters at the default settings give 4 * 0.05 * 24000 = 4800 samples; an empty text
    // still gives one.
    const auto count =
        std::max<qsizetype>(1, qsizetype(std::llround(double(text.size()) * secondsPerCharacter * defaultSampleRate)));
    return TTSAudioChunk{QList<float>(count, 0.25f), defaultSampleRate};
}

QCoro::Task<Status<EngineError>> ScriptedTTSEngine::prepare()
{
    ++prepareCalls;
    if (m_prepared)
        co_return success();
    // Only a run still in progress is joined. After a failed or cancelled run m_prepared is still
    // false, so the next call starts a new one.
    if (m_prepareRun.isValid() && !m_prepareRun.isFinished()) {
        // Join the running preparation through a handle of our own, which a synthesize may end
        // without ending the preparation.
        PrepareTask shared = m_prepareRun;
        PrepareTask joiner =
            PrepareTask::start([shared](CancellationToken) -> QCoro::Task<Result<Success, EngineError>> {
                auto join = shared.join();
                co_return co_await std::move(join);
            });
        m_joiners.push_back(joiner);
        auto joined = joiner.join();
        co_return co_await std::move(joined);
    }
    ++prepareRuns;
    m_prepareRun = PrepareTask::start([this](CancellationToken token) -> QCoro::Task<Result<Success, EngineError>> {
        auto wait = m_clock.wait(prepareDelay, token);
        auto waited = co_await std::move(wait);
        if (!waited)
            co_return fail(EngineError(CancellationError{}));
        if (prepareFailure)
            co_return fail(*prepareFailure);
        // Set only after the wait and the scripted failure are behind, so a cancelled or failed
        // run can be repeated.
        m_prepared = true;
        co_return success();
    });
    // A local handle, because a later prepare may replace m_prepareRun while this caller is still
    // waiting.
    PrepareTask run = m_prepareRun;
    auto joined = run.join();
    co_return co_await std::move(joined);
}

void ScriptedTTSEngine::endRunningPrepare()
{
    if (m_prepareRun.isValid() && !m_prepareRun.isFinished())
        m_prepareRun.cancel();
    // Joiners have separate handles, so each is cancelled as well as the run.
    for (const PrepareTask& joiner : m_joiners)
        joiner.cancel();
    m_joiners.clear();
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> ScriptedTTSEngine::synthesize(TTSRequest request)
{
    ++synthesizeCalls;
    requests.append(request);
    // Ending the run also ends its joiners, so the second knob matters only when the first is off.
    if (synthesizeEndsRunningPrepare) {
        endRunningPrepare();
    } else if (joinedPrepareFailsOnSynthesize) {
        for (const PrepareTask& joiner : m_joiners)
            joiner.cancel();
        m_joiners.clear();
    }
    // A newer synthesis supersedes the older one.
    m_synthesis.cancel();
    CancellationToken token;
    // Keeps this call's token where the next synthesize or cancel() can reach it.
    m_synthesis = token;

    Step step;
    if (!m_steps.empty()) {
        // The step is taken before the wait, so a synthesis that is then cancelled has still used
        // it up.
        step = std::move(m_steps.front());
        m_steps.pop_front();
    } else {
        step = Step{defaultDelay, defaultAudio(request.text)};
    }
    auto wait = m_clock.wait(step.delay, token);
    auto waited = co_await std::move(wait);
    // The token is checked again because a cancellation may arrive after the wait has completed
    // but before this coroutine resumes.
    if (!waited || token.isCancelled())
        co_return fail(EngineError(CancellationError{}));
    if (auto* audio = std::get_if<TTSAudioChunk>(&step.outcome))
        co_return *audio;
    co_return fail(std::get<EngineError>(step.outcome));
}

void ScriptedTTSEngine::cancel()
{
    ++cancelCalls;
    endRunningPrepare();
    m_synthesis.cancel();
}

SpeechFailureReason ScriptedTTSEngine::failureReason(const EngineError& error) const
{
    // Scripted failures carry their own reason; other errors get the shared mapping.
    if (const auto* scripted = error.as<ScriptedEngineFailure>())
        return scripted->reason;
    return fromSpeechError(error);
}

} // namespace lumavoce
