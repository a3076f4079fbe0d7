/*
 * Turns a text request into one audio chunk by bridging a callback-driven synthesiser to a
 * coroutine. A request first ends its predecessor, is validated, has its voices checked, and then
 * suspends on a PendingSynthesis while buffers gather in a collector on the synthesiser's thread.
 * Three things can wake it: the collected result, the watchdog or a cancel, all handled on the GUI
 * thread. Whichever comes first takes the pending object out of the shared state, and the request
 * ID makes later arrivals for an ended request fall away.
 */
#include "speech/system/system_tts_engine.h"

#include "foundation/cancellation.h"
#include "foundation/thread_context.h"
#include "platform/text/whitespace.h"
#include "speech/engine/speech_error.h"
#include "documents/language/speech_voice_locale.h"
#include "speech/system/pcm_collector.h"

#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace lumavoce {

namespace {

using SynthesisResult = Result<TTSAudioChunk, EngineError>;

// The one suspended synthesis call of an engine. Resumed exactly once, always through the
// event loop of the GUI thread, so a caller is never re-entered from inside cancel().
class PendingSynthesis {
public:
    explicit PendingSynthesis(QObject* context)
        : m_context(context)
    {
    }

    // Only the first result counts; later ones are dropped. If nobody waits yet, the result is
    // just stored, and await_ready() then lets the caller continue without suspending.
    void resume(SynthesisResult result)
    {
        if (m_result)
            return;
        m_result.emplace(std::move(result));
        if (m_waiter)
            detail::postTo(m_context, [waiter = m_waiter] { waiter.resume(); });
    }

    // Holds its own reference to the pending object, because the state gives its reference up
    // before resuming and the result must survive until await_resume() moves it out.
    struct Awaiter {
        std::shared_ptr<PendingSynthesis> pending;
        bool await_ready() const noexcept { return pending->m_result.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { pending->m_waiter = waiter; }
        SynthesisResult await_resume() { return std::move(*pending->m_result); }
    };

private:
    QObject* m_context;
    std::coroutine_handle<> m_waiter;
    std::optional<SynthesisResult> m_result;
};

SynthesisResult failure(SpeechError error)
{
    return fail(EngineError(error));
}

SynthesisResult cancellation()
{
    return fail(EngineError(CancellationError{}));
}

} // namespace

// Shared by the engine and its running coroutines, which may outlive the engine. It is touched on
// the GUI thread alone, so it has no lock.
struct SystemTTSEngine::State {
    std::optional<QString> language;
    QString identifier;
    std::shared_ptr<SystemSpeechSynthesizer> synthesizer;
    Options options;
    // Taken from the thread that constructs the state; resumptions, finished audio and watchdog
    // calls are all delivered there.
    QObject* context = detail::currentThreadContext();

    std::shared_ptr<PendingSynthesis> pending;
    // Names the request whose audio or timeout is still accepted. Replacing it is enough to disown
    // callbacks already queued in the event loop.
    QUuid requestID = QUuid::createUuid();
    QTimer watchdog;
    // The matching voices, best first, each once: loaded on first need and at each preparation.
    std::optional<QList<TTSVoice>> cachedVoices;

    QList<TTSVoice> loadVoices() const;
    // The reference points into cachedVoices, which the next preparation overwrites, so it must
    // not be kept across a co_await.
    const QList<TTSVoice>& loadedVoices();
    // Decides, off this thread, which loaded voices read the language.
    QCoro::Task<void> checkVoices();
    // The loaded voices but those known not to read the language.
    QList<TTSVoice> voices();
    void cancel();
    void finish(const QUuid& id, CollectedAudio audio);
    void watchdogExpired(const QUuid& id);
};

QList<TTSVoice> SystemTTSEngine::State::loadVoices() const
{
    if (!language)
        return {};
    // Ranking works on pairs of voice and language, so a voice declaring two matching languages
    // comes back twice. The order is kept, because run() takes the first voice when none is
    // requested.
    const QList<SystemVoiceCandidate> ranked =
        SpeechLanguagePolicy::rankSystemVoices(systemVoiceCandidates(synthesizer->voices()), *language);
    QList<TTSVoice> voices;
    QSet<QString> seen;
    for (const SystemVoiceCandidate& candidate : ranked) {
        // A voice appears once, at its best-ranked language.
        if (seen.contains(candidate.id))
            continue;
        seen.insert(candidate.id);
        voices.append({candidate.id, candidate.name, candidate.language, identifier});
    }
    return voices;
}

// The identifiers are copied out before suspending, so a reload of the cached list during the wait
// does not affect the check.
QCoro::Task<void> SystemTTSEngine::State::checkVoices()
{
    if (!language)
        co_return;
    QStringList identifiers;
    for (const TTSVoice& voice : loadedVoices())
        identifiers.append(voice.id);
    // At once when every voice is decided already.
    auto checking = options.languageCheck->decideInBackground(identifiers, *language, synthesizer);
    co_await std::move(checking);
}

const QList<TTSVoice>& SystemTTSEngine::State::loadedVoices()
{
    if (!cachedVoices)
        cachedVoices = loadVoices();
    return *cachedVoices;
}

// Dereferencing the language is valid inside the loop: without a language loadVoices() returns an
// empty list and the body does not run.
QList<TTSVoice> SystemTTSEngine::State::voices()
{
    QList<TTSVoice> readable;
    for (const TTSVoice& voice : loadedVoices()) {
        const std::optional<SystemVoiceReading> reading = options.languageCheck->decided(voice.id, *language);
        // An undecided voice is kept, so a list read before the check may shrink after it.
        if (!reading || reading->reads)
            readable.append(voice);
    }
    return readable;
}

void SystemTTSEngine::State::cancel()
{
    // A finished result may already be posted but not yet delivered; the new ID makes finish()
    // ignore it.
    requestID = QUuid::createUuid();
    watchdog.stop();
    synthesizer->stopSpeaking();
    // The member is emptied before resuming, so no second ending can find the same waiter.
    if (const auto waiting = std::exchange(pending, nullptr))
        waiting->resume(cancellation());
}

void SystemTTSEngine::State::finish(const QUuid& id, CollectedAudio audio)
{
    if (id != requestID)
        return;
    // The ID stays unchanged after a normal end, so the empty pending pointer is what marks this
    // request as answered.
    const auto waiting = std::exchange(pending, nullptr);
    if (!waiting)
        return;
    watchdog.stop();
    if (audio.samples.isEmpty())
        waiting->resume(failure(SpeechError::noAudio));
    else
        waiting->resume(TTSAudioChunk{std::move(audio.samples), audio.sampleRate});
}

void SystemTTSEngine::State::watchdogExpired(const QUuid& id)
{
    if (id != requestID || !pending)
        return;
    const auto waiting = std::exchange(pending, nullptr);
    // Audio that completes while the synthesiser is being stopped still carries the old ID and is
    // dropped.
    requestID = QUuid::createUuid();
    synthesizer->stopSpeaking();
    waiting->resume(failure(SpeechError::noAudio));
}

SystemTTSEngine::SystemTTSEngine(const std::optional<QString>& language)
    : SystemTTSEngine(language, makeSystemSpeechSynthesizer())
{
}

SystemTTSEngine::SystemTTSEngine(const std::optional<QString>& language,
                                 std::shared_ptr<SystemSpeechSynthesizer> synthesizer, Options options)
    : m_state(std::make_shared<State>())
{
    // A language that does not normalise still gives a usable object, but one without voices,
    // whose prepare() fails with noVoice.
    m_state->language = language ? SpeechLanguagePolicy::normalizedLanguageTag(*language) : std::nullopt;
    if (m_state->language == u"en-US")
        m_state->identifier = QStringLiteral("apple.system");
    else
        m_state->identifier =
            QStringLiteral("apple.system.") + m_state->language.value_or(QStringLiteral("unavailable"));
    m_state->synthesizer = std::move(synthesizer);
    m_state->options = options;
    m_state->watchdog.setSingleShot(true);
    m_state->watchdog.setTimerType(Qt::PreciseTimer);
}

SystemTTSEngine::~SystemTTSEngine()
{
    // Ends a waiting request and guarantees that no buffer callback of it runs any more.
    m_requests.cancel();
    m_state->cancel();
}

const std::optional<QString>& SystemTTSEngine::language() const
{
    return m_state->language;
}

QString SystemTTSEngine::identifier() const
{
    return m_state->identifier;
}

QString SystemTTSEngine::displayName() const
{
    return QStringLiteral("System speech");
}

QList<TTSVoice> SystemTTSEngine::availableVoices() const
{
    return m_state->voices();
}

// There is no fixed default; a request without a voice ID gets the best-ranked voice that is not
// known to misread the language.
std::optional<QString> SystemTTSEngine::defaultVoiceID() const
{
    return std::nullopt;
}

TTSEngineCapabilities SystemTTSEngine::capabilities() const
{
    return {};
}

QCoro::Task<Status<EngineError>> SystemTTSEngine::prepare()
{
    auto preparing = m_requests.prepare([state = m_state](CancellationToken) -> QCoro::Task<Status<EngineError>> {
        // Reloaded every time, so voices installed in the meantime appear (and are checked).
        state->cachedVoices = state->loadVoices();
        auto checking = state->checkVoices();
        co_await std::move(checking);
        // Empty both when no voice matches the language and when every matching one failed the
        // check.
        if (state->voices().isEmpty())
            co_return fail(EngineError(SpeechError::noVoice));
        co_return success();
    });
    Status<EngineError> outcome = co_await std::move(preparing);
    co_return outcome;
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> SystemTTSEngine::synthesize(TTSRequest request)
{
    // run() is static and takes its arguments by value, so its coroutine frame owns the state and
    // the request and needs neither this lambda nor the engine.
    auto synthesizing = m_requests.synthesize([state = m_state, request = std::move(request)](CancellationToken token) {
        return run(state, request, token);
    });
    SynthesisResult result = co_await std::move(synthesizing);
    co_return result;
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> SystemTTSEngine::run(std::shared_ptr<State> state, TTSRequest request,
                                                                     CancellationToken token)
{
    // The superseded request's synthesis stops and its late buffers are ignored.
    state->cancel();

    // These checks follow the cancel, so even a request refused here has ended the previous one.
    if (request.text.size() > maximumTextLength)
        co_return failure(SpeechError::tooLong);
    // NaN would pass both comparisons, hence the separate finite test.
    if (!std::isfinite(request.rate) || request.rate < minimumRate || request.rate > maximumRate)
        co_return failure(SpeechError::unavailable);
    if (isBlank(request.text))
        co_return failure(SpeechError::noAudio);
    // Without a preparation first, the voices are checked here (at once when known).
    auto checking = state->checkVoices();
    co_await std::move(checking);
    // While the voices were being checked nothing was pending, so State::cancel() had no waiter to
    // resume; the token is how a cancel from that time is noticed.
    if (token.isCancelled())
        co_return cancellation();

    // A local copy, because chosen points into it until the utterance is built.
    const QList<TTSVoice> voices = state->voices();
    const TTSVoice* chosen = nullptr;
    if (request.voiceID) {
        const auto found = std::find_if(voices.begin(), voices.end(),
                                        [&](const TTSVoice& voice) { return voice.id == *request.voiceID; });
        // A requested voice that is not offered is an error; no other voice is put in its place.
        if (found == voices.end())
            co_return failure(SpeechError::unavailable);
        chosen = &*found;
    } else {
        if (voices.isEmpty())
            co_return failure(SpeechError::noVoice);
        chosen = &voices.front();
    }

    // The voice must still be installed, suit the language and be neither novelty nor personal.
    const QList<SystemVoiceDescription> installed = state->synthesizer->voices();
    const auto system = std::find_if(installed.begin(), installed.end(), [&](const SystemVoiceDescription& voice) {
        return voice.identifier == chosen->id;
    });
    if (system == installed.end() || !state->language || system->isNovelty || system->isPersonal)
        co_return failure(SpeechError::noVoice);
    const bool suits = std::any_of(system->languages.begin(), system->languages.end(), [&](const auto& language) {
        return SpeechLanguagePolicy::voiceMatchesLanguage(language.tag, *state->language);
    });
    if (!suits)
        co_return failure(SpeechError::noVoice);

    const SpeechRateRange rates = state->synthesizer->rateRange();
    // The requested rate is a factor on the normal rate, clamped to the synthesiser's range. With
    // a normal of 100 and a maximum of 150, for example, a factor of 1.2 gives 120 and a factor of
    // 2 gives 150.
    const float rate = std::min(std::max(request.rate * rates.normal, rates.minimum), rates.maximum);
    // The text goes to the synthesiser untrimmed.
    const SynthesisUtterance utterance{system->identifier, request.text, rate};

    // From here to the final co_await nothing suspends, so the ID, the pending object and the
    // watchdog change together as seen from the event loop.
    const QUuid id = QUuid::createUuid();
    state->requestID = id;
    const auto collector = std::make_shared<PCMCollector>();
    const auto pending = std::make_shared<PendingSynthesis>(state->context);
    state->pending = pending;

    const std::weak_ptr<State> weak = state;
    // The timer is reused, so the previous request's connection must go or one more would pile up
    // with each request.
    QObject::disconnect(&state->watchdog, nullptr, nullptr, nullptr);
    // The state owns the timer and the timer owns this lambda; a strong reference here would keep
    // the state alive in a cycle.
    QObject::connect(&state->watchdog, &QTimer::timeout, state->context, [weak, id] {
        if (const auto strong = weak.lock())
            strong->watchdogExpired(id);
    });
    // Armed once, before writing starts, and not extended by arriving buffers: the timeout covers
    // the whole synthesis.
    state->watchdog.start(state->options.watchdogTimeout);

    QObject* context = state->context;
    // Runs on the synthesiser's thread and touches only the collector, which it co-owns so that
    // late buffers still have a valid target. The context is captured separately to avoid reading
    // the state from this thread.
    state->synthesizer->write(utterance, [collector, weak, id, context](const SynthesizedAudioBuffer& buffer) {
        std::optional<CollectedAudio> ended = collector->append(buffer);
        if (!ended)
            return;
        detail::postTo(context, [weak, id, audio = std::move(*ended)]() mutable {
            if (const auto strong = weak.lock())
                strong->finish(id, std::move(audio));
        });
    });

    // A named awaiter and result: g++ 12 mishandles temporaries of a co_await inside co_return.
    PendingSynthesis::Awaiter awaiter{pending};
    SynthesisResult result = co_await awaiter;
    co_return result;
}

void SystemTTSEngine::cancel()
{
    m_requests.cancel();
    // Stops the synthesiser and answers the suspended call; with nothing pending it resumes
    // nobody.
    m_state->cancel();
}

SpeechFailureReason SystemTTSEngine::failureReason(const EngineError& error) const
{
    return fromSpeechError(error);
}

} // namespace lumavoce
