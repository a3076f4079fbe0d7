/*
 * Loads a verified Piper voice and runs it over phoneme strings, with the work done as jobs on one
 * serial worker. The public coroutines copy their arguments into a job that also shares ownership
 * of the state, then await its result. Running a passage begins with the same load routine, which
 * returns the held voice when it matches and otherwise verifies and opens the right one. Each
 * string then passes through identifier mapping, inference, output checks and levelling before it
 * is joined to the rest. A failure at some string discards the audio gathered before it.
 */
#include "speech/piper/onnx_piper_session.h"

#include "platform/onnx/onnx_runtime.h"
#include "speech/engine/pack_audio_accumulator.h"
#include "speech/inference/installed_files.h"
#include "speech/inference/model_output.h"

#include <cmath>
#include <cstring>

namespace lumavoce {

namespace {

constexpr qsizetype maximumPhonemeStrings = 64;

EngineError cancelled()
{
    return EngineError(CancellationError{});
}

// Takes the concrete error out of a helper's variant and wraps that, not the variant, so code
// asking the EngineError for OptionalSpeechError still finds it. For example, a variant holding
// unsupportedPhone becomes an EngineError holding that same OptionalSpeechError.
template<class... Ts>
EngineError unwrap(const std::variant<Ts...>& failure)
{
    return std::visit([](const auto& error) { return EngineError(error); }, failure);
}

// Only the loaded voice is state; everything else a job needs is handed to it.
using LoadedRef = std::shared_ptr<const ONNXPiperSession::Loaded>;

} // namespace

struct ONNXPiperSession::State {
    // Read by pins() on the caller's thread and by load on the worker without a lock, so it must
    // stay unchanged after construction.
    PiperVoicePins pins;
    std::shared_ptr<Loaded> loaded; // worker thread only

    Result<LoadedRef, EngineError> load(const SelectedLanguagePack& selection, const QUrl& folder,
                                        const CancellationToken& token);
    Result<PiperAudio, EngineError> run(const QStringList& phonemes, const SelectedLanguagePack& selection,
                                        const QUrl& folder, float speed, const CancellationToken& token);
};

PiperVoicePins PiperVoicePins::builtIn()
{
    return {[](const QString& id) { return SelectedLanguagePack::catalogEntry(id); },
            [](const QString& voiceID) { return PiperModelIdentity::forVoice(voiceID); }};
}

std::shared_ptr<ONNXPiperSession> ONNXPiperSession::shared()
{
    // Kept for the life of the process (never destroyed during static teardown, when no event
    // loop is left to finish its worker's jobs).
    static const auto* session = new std::shared_ptr<ONNXPiperSession>(std::make_shared<ONNXPiperSession>());
    // The caller gets a copy. The reference kept on the heap holds the count above zero even when
    // no engine is left.
    return *session;
}

ONNXPiperSession::ONNXPiperSession(PiperVoicePins pins)
    : m_state(std::make_shared<State>(State{std::move(pins), nullptr}))
    , m_worker(QStringLiteral("piper-session"))
{
}

ONNXPiperSession::~ONNXPiperSession() = default;

const PiperVoicePins& ONNXPiperSession::pins() const
{
    return m_state->pins;
}

QCoro::Task<Result<std::shared_ptr<const ONNXPiperSession::Loaded>, EngineError>> ONNXPiperSession::load(
    SelectedLanguagePack selection, QUrl modelsURL, CancellationToken token)
{
    // The job and the task are named values: temporaries inside a co_await expression are not
    // safe with every compiler we build with.
    auto job = [state = m_state, selection, modelsURL, token] { return state->load(selection, modelsURL, token); };
    auto loading = m_worker.run(token, std::move(job));
    auto loaded = co_await std::move(loading);
    co_return loaded;
}

QCoro::Task<Result<PiperAudio, EngineError>> ONNXPiperSession::run(QStringList phonemes, SelectedLanguagePack selection,
                                                                   QUrl modelsURL, float speed, CancellationToken token)
{
    // The job owns copies of its arguments and a share of the state, so it depends neither on this
    // coroutine's frame nor on the session object.
    auto job = [state = m_state, phonemes, selection, modelsURL, speed, token] {
        return state->run(phonemes, selection, modelsURL, speed, token);
    };
    auto running = m_worker.run(token, std::move(job));
    auto audio = co_await std::move(running);
    co_return audio;
}

QCoro::Task<void> ONNXPiperSession::unloadVoice(QString voiceID)
{
    // Done as a worker job because the loaded voice may only be touched there, in turn with loads
    // and runs. No token is passed, so a caller cannot cancel it.
    auto job = [state = m_state, voiceID] {
        // Only the voice identifier is compared, so the voice is dropped whichever folder it came
        // from. Someone still holding a reference to it keeps it in memory until they let go.
        if (state->loaded && state->loaded->voiceID == voiceID)
            state->loaded.reset();
    };
    auto unloading = m_worker.run(std::move(job));
    co_await std::move(unloading);
}

Result<LoadedRef, EngineError> ONNXPiperSession::State::load(const SelectedLanguagePack& selection, const QUrl& folder,
                                                             const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(cancelled());
    // This comes before the reuse test, so a selection that differs from its catalogue entry is
    // refused even when its voice is already loaded. The check for an empty asset list is also
    // what makes first() valid further down.
    const std::optional<SelectedLanguagePack> entry = pins.catalogEntry(selection.id);
    const std::optional<PiperModelIdentity> identity = pins.identity(selection.voiceID);
    if (!entry || *entry != selection || selection.engineKind != LanguagePackEngineKind::piper || !identity
        || selection.verifiedAuditionAssets.isEmpty())
        return fail(OptionalSpeechError::invalidSelection);
    // Both the voice and the folder must match. The same voice in another folder is verified and
    // opened afresh. Refusals above this point leave the current voice in place.
    if (loaded && loaded->voiceID == selection.voiceID && loaded->modelsURL == folder)
        return LoadedRef(loaded);

    // Drop the old voice first, so that a failed load leaves no voice loaded.
    loaded.reset();
    // The configuration is verified, decoded and validated before the model is read, so a voice
    // with a mismatched configuration fails without that work.
    auto configurationBytes = verifyInstalledAsset(selection.voiceID + QStringLiteral(".onnx.json"), folder,
                                                   identity->configurationBytes, identity->configurationSHA256, token);
    if (!configurationBytes)
        return fail(unwrap(configurationBytes.error()));
    auto configuration = PiperModelConfiguration::decode(*configurationBytes);
    if (!configuration)
        return fail(OptionalSpeechError::invalidAsset);
    if (auto valid = configuration->validate(selection, identity); !valid)
        return fail(valid.error());
    // The first listed asset supplies the size and hash that the .onnx file must match.
    const LanguagePackAuditionAsset& pinnedModel = selection.verifiedAuditionAssets.first();
    auto modelBytes = verifyInstalledAsset(selection.voiceID + QStringLiteral(".onnx"), folder, pinnedModel.byteCount,
                                           pinnedModel.sha256, token);
    if (!modelBytes)
        return fail(unwrap(modelBytes.error()));
    if (token.isCancelled())
        return fail(cancelled());

    // The model runs from exactly the bytes that were verified; the file is not reopened.
    auto session = ONNXSession::fromBytes(*modelBytes);
    if (!session)
        return fail(OptionalSpeechError::runtimeFailure);
    auto inputs = (*session)->inputNames();
    auto outputs = (*session)->outputNames();
    if (!inputs || !outputs)
        return fail(OptionalSpeechError::runtimeFailure);
    // The names must agree with the tensors that run supplies. A pack with a speaker needs four
    // inputs, the last being sid; a pack without one needs exactly three, so a model that asks for
    // a speaker is refused there.
    QStringList expectedInputs{QStringLiteral("input"), QStringLiteral("input_lengths"), QStringLiteral("scales")};
    if (selection.speakerID)
        expectedInputs.append(QStringLiteral("sid"));
    if (!sameNameSet(*inputs, expectedInputs) || !sameNameSet(*outputs, {QStringLiteral("output")}))
        return fail(OptionalSpeechError::incompatibleModel);
    // Last chance to stop before the voice is published. A cancellation here leaves no voice
    // loaded, since the old one is already gone.
    if (token.isCancelled())
        return fail(cancelled());
    // Assigned only once every check has passed, so a non-null voice is one that was verified and
    // whose input and output names fit.
    loaded = std::make_shared<Loaded>(Loaded{
        selection.voiceID, folder, std::shared_ptr<ONNXSession>(std::move(*session)), std::move(*configuration)});
    return LoadedRef(loaded);
}

Result<PiperAudio, EngineError> ONNXPiperSession::State::run(const QStringList& phonemes,
                                                             const SelectedLanguagePack& selection, const QUrl& folder,
                                                             float speed, const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(cancelled());
    // Checked before loading, so an empty or oversized passage neither reads files nor displaces
    // the current voice.
    if (phonemes.isEmpty() || phonemes.size() > maximumPhonemeStrings)
        return fail(OptionalSpeechError::invalidChunks);
    // Calls the state's load directly because this already runs on the worker. The returned
    // reference keeps the voice alive for the whole passage.
    auto voice = load(selection, folder, token);
    if (!voice)
        return voice.failure();
    const PiperModelConfiguration& configuration = (*voice)->configuration;
    // The scales depend only on the configuration and the speed, so they are computed once and
    // reused for every string.
    auto scales = configuration.scales(speed);
    if (!scales)
        return fail(scales.error());

    // Every string is mapped before the model runs at all.
    QList<QList<qint64>> identifierLists;
    identifierLists.reserve(phonemes.size());
    for (const QString& text : phonemes) {
        auto ids = PiperText::phonemeIDs(text, configuration, token);
        if (!ids)
            return fail(unwrap(ids.error()));
        identifierLists.append(std::move(*ids));
    }

    const qint64 sampleRate = configuration.audio.sample_rate;
    const std::vector<float> scaleValues(scales->begin(), scales->end());
    PackAudioAccumulator accumulator;
    for (const QList<qint64>& ids : identifierLists) {
        if (token.isCancelled())
            return fail(cancelled());
        // A batch of one. Nine identifiers give an input of shape {1, 9} and an input_lengths
        // holding the single value 9.
        const std::int64_t count = ids.size();
        QList<NamedTensor> inputs{
            {QStringLiteral("input"),
             ONNXTensor::fromInt64(std::vector<std::int64_t>(ids.begin(), ids.end()), {1, count})},
            {QStringLiteral("input_lengths"), ONNXTensor::fromInt64({count}, {1})},
            {QStringLiteral("scales"), ONNXTensor::fromFloat(scaleValues, {3})},
        };
        // Present under the same condition as in load, so the inputs match the names checked
        // there.
        if (selection.speakerID)
            inputs.append({QStringLiteral("sid"), ONNXTensor::fromInt64({*selection.speakerID}, {1})});
        auto outputs = (*voice)->session->run(inputs, {QStringLiteral("output")});
        if (!outputs)
            return fail(OptionalSpeechError::runtimeFailure);
        // The model call is not given the token, so a cancellation during inference is first
        // noticed here.
        if (token.isCancelled())
            return fail(cancelled());

        const auto output = outputs->constFind(QStringLiteral("output"));
        if (output == outputs->constEnd() || output->elementType != TensorElementType::float32)
            return fail(OptionalSpeechError::invalidAudio);
        // The shape gives the sample count, which the next check holds against the real byte size
        // before anything is copied.
        auto sampleCount = checkPiperOutputTensor(output->shape, sampleRate);
        if (!sampleCount)
            return fail(sampleCount.error());
        // A float32 takes four bytes, so 1000 samples must come with exactly 4000 bytes. This
        // keeps the copy loop below within the buffer.
        if (output->bytes.size() != 4 * *sampleCount)
            return fail(OptionalSpeechError::invalidAudio);

        QList<float> samples(*sampleCount);
        for (qsizetype i = 0; i < *sampleCount; ++i) {
            // Looks at the token at samples 0, 4096, 8192 and so on, which keeps a long copy
            // cancellable without a check per sample.
            if (i % 4096 == 0 && token.isCancelled())
                return fail(cancelled());
            float sample;
            // Copied bytewise because the buffer is raw bytes, and reading it through a float
            // pointer would break the language's aliasing rules.
            std::memcpy(&sample, output->bytes.constData() + 4 * i, sizeof sample);
            // One infinite or NaN sample fails the whole passage, before it can reach the gain
            // calculation.
            if (!std::isfinite(sample))
                return fail(OptionalSpeechError::invalidAudio);
            samples[i] = sample;
        }
        // The gain comes from this string's samples alone, so a quiet string and a loud one are
        // levelled separately.
        const std::optional<float> gain = audioLevelGain(samples);
        if (!gain)
            return fail(OptionalSpeechError::invalidAudio); // silent or broken output
        if (auto scaled = applyGain(samples, *gain, token); !scaled)
            return fail(cancelled());
        if (auto appended = accumulator.appendValidatedPackAudio(samples, double(sampleRate), token); !appended)
            return fail(unwrap(appended.error()));
    }
    if (token.isCancelled())
        return fail(cancelled());
    // The rate is optional and is dereferenced below, so it must be known to be set. Having no
    // samples is reported as noAudio and not as an empty success.
    if (!accumulator.sampleRate || accumulator.samples.isEmpty())
        return fail(SpeechError::noAudio);
    return PiperAudio{std::move(accumulator.samples), *accumulator.sampleRate};
}

} // namespace lumavoce
