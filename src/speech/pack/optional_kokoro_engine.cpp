/*
 * Prepares one Kokoro language pack and turns passages into audio. Preparation checks the style
 * table, readies the front end, reads the vocabulary, then loads the shared session and installs
 * the voice there. The stored vocabulary doubles as the mark of being prepared, and synthesis is
 * refused until it is set. A passage then goes from text to phoneme chunks, to token ids, to audio
 * per chunk, to one joined result. Both operations run through the same request object, which is
 * also what cancelling acts on.
 */
#include "speech/pack/optional_kokoro_engine.h"

#include "speech/engine/pack_audio_accumulator.h"
#include "speech/engine/speech_error.h"
#include "speech/kokoro/kokoro_failure_reason.h"
#include "speech/inference/installed_files.h"
#include "speech/inference/verified_kokoro_voice.h"
#include "speech/optional/japanese_frontend_error.h"

namespace lumavoce {

namespace {

// Upper limit for one passage: 64 chunks are accepted, 65 end the request with invalidChunks
// before anything is encoded.
constexpr qsizetype maximumChunks = 64;

// The switch has no default, so the final return is reached only by a value outside the listed
// cases.
SpeechFailureReason classifyJapanese(JapaneseFrontendError error)
{
    switch (error) {
    case JapaneseFrontendError::unavailable:
        return SpeechFailureReason::assetsUnavailable;
    case JapaneseFrontendError::unsafeAsset:
    case JapaneseFrontendError::invalidAsset:
        return SpeechFailureReason::assetsInvalid;
    case JapaneseFrontendError::inputTooLong:
        return SpeechFailureReason::passageTooLong;
    case JapaneseFrontendError::unsupportedText:
    case JapaneseFrontendError::unsupportedReading:
        return SpeechFailureReason::unsupportedText;
    case JapaneseFrontendError::invalidTokenization:
    case JapaneseFrontendError::invalidChunks:
        return SpeechFailureReason::pronunciationInvalidOutput;
    }
    return SpeechFailureReason::unknownEngineFailure;
}

EngineError cancelled()
{
    return EngineError(CancellationError{});
}

// Takes the concrete error out of its variant, so that the type tests in failureReason find the
// error itself and not the variant around it.
template<class... Ts>
EngineError unwrap(const std::variant<Ts...>& failure)
{
    return std::visit([](const auto& error) { return EngineError(error); }, failure);
}

// Reads and decodes the pack's style table: exactly the pinned file, then the catalogue's checks.
Result<VerifiedKokoroVoice, EngineError> readVoice(const SelectedLanguagePack& selection, const QUrl& folder,
                                                   const QList<SelectedLanguagePack>& catalog,
                                                   const CancellationToken& token)
{
    // Must come before first(), which requires a non-empty list.
    if (selection.verifiedAuditionAssets.isEmpty())
        return fail(OptionalSpeechError::invalidAsset);
    // Only the first pinned asset is used, so the order of that list matters: the style table's
    // pin has to lead it.
    const LanguagePackAuditionAsset& pin = selection.verifiedAuditionAssets.first();
    auto bytes =
        verifyInstalledAsset(selection.voiceID + QStringLiteral(".bin"), folder, pin.byteCount, pin.sha256, token);
    if (!bytes)
        return fail(unwrap(bytes.error()));
    // Decodes the bytes just checked against the pin instead of opening the file again, so what
    // was verified is what gets installed.
    auto voice = VerifiedKokoroVoice::load(*bytes, selection.voiceID, token, catalog);
    if (!voice)
        return fail(unwrap(voice.error()));
    return std::move(*voice);
}

} // namespace

Result<std::shared_ptr<OptionalKokoroEngine>, OptionalSpeechError> OptionalKokoroEngine::create(
    const SelectedLanguagePack& selection, const QUrl& modelsURL, OptionalLanguagePhonemizerRef frontend,
    KokoroPackRuntime runtime)
{
    // The lookup has to precede the return below, which moves the runtime into the engine.
    const std::optional<SelectedLanguagePack> entry = runtime.catalogEntry(selection.id);
    if (!matchesCatalogue(selection, LanguagePackEngineKind::kokoro, entry))
        return fail(OptionalSpeechError::invalidSelection);
    // The constructor is private, so make_shared could not call it; a member function can use new
    // directly.
    return std::shared_ptr<OptionalKokoroEngine>(
        new OptionalKokoroEngine(selection, modelsURL, std::move(frontend), std::move(runtime)));
}

OptionalKokoroEngine::OptionalKokoroEngine(SelectedLanguagePack selection, QUrl modelsURL,
                                           OptionalLanguagePhonemizerRef frontend, KokoroPackRuntime runtime)
    : SelectedPackEngine(std::move(selection), std::move(modelsURL), std::move(frontend))
    , m_runtime(std::move(runtime))
{
}

OptionalKokoroEngine::~OptionalKokoroEngine() = default;

QString OptionalKokoroEngine::identifier() const
{
    // The language code keeps engines for different languages apart: "fr" gives
    // "kokoro.onnx.cpu.fr". The same string goes into the voice that availableVoices returns.
    return QStringLiteral("kokoro.onnx.cpu.") + selection().languageCode;
}

QString OptionalKokoroEngine::displayName() const
{
    return QStringLiteral("Kokoro on-device");
}

QCoro::Task<Status<EngineError>> OptionalKokoroEngine::prepare()
{
    if (m_vocabulary)
        co_return success();
    // The session is touched last: a failure in the style table, the front end or the vocabulary
    // returns before this preparation asks anything of the session that other engines may share.
    auto preparing =
        m_requests.prepare([selection = selection(), folder = modelsURL(), frontend = frontend(), runtime = m_runtime](
                               CancellationToken token) -> QCoro::Task<Result<KokoroVocabulary, EngineError>> {
            // Holds its own copies because it is handed to the file worker, which keeps the
            // reading and hashing out of this coroutine.
            auto read = [selection, folder, catalog = runtime.catalog, token] {
                return readVoice(selection, folder, catalog, token);
            };
            auto voiceTask = runtime.fileWorker->run(token, std::move(read));
            auto voice = co_await std::move(voiceTask);
            if (!voice)
                co_return voice.failure();
            auto preparedTask = frontend->prepare(token);
            auto prepared = co_await std::move(preparedTask);
            if (!prepared)
                co_return prepared.failure();
            // Runs inline and takes no token, so a cancellation is noticed only by the check that
            // follows it.
            auto vocabulary = KokoroTokens::loadTokenizerVocabulary(runtime.vocabularyFolder, runtime.tokenizerSha256);
            if (!vocabulary)
                co_return fail(unwrap(vocabulary.error()));
            if (token.isCancelled())
                co_return fail(cancelled());
            auto loadedTask = runtime.session->loadPack(token);
            auto loaded = co_await std::move(loadedTask);
            if (!loaded)
                co_return fail(unwrap(loaded.error()));
            // The style table is moved into the session here; synthesis later refers to it by
            // voice id alone.
            auto installedTask = runtime.session->installOptionalVoice(std::move(*voice), token);
            auto installed = co_await std::move(installedTask);
            if (!installed)
                co_return fail(unwrap(installed.error()));
            // A cancellation that arrives while the voice is being installed still ends as an
            // error, so the vocabulary is not handed back and the engine stays unprepared.
            if (token.isCancelled())
                co_return fail(cancelled());
            co_return std::move(*vocabulary);
        });
    Result<KokoroVocabulary, EngineError> outcome = co_await std::move(preparing);
    if (!outcome)
        co_return outcome.failure();
    // Another preparation may have stored its vocabulary while this one was suspended; the first
    // one stored is kept.
    if (!m_vocabulary)
        m_vocabulary = std::move(*outcome);
    co_return success();
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> OptionalKokoroEngine::synthesize(TTSRequest request)
{
    // Passing this check proves that the vocabulary is present, which the dereference in the
    // capture list below relies on.
    if (std::optional<EngineError> refused = refusal(request, m_vocabulary.has_value()))
        co_return fail(std::move(*refused));

    auto synthesizing =
        m_requests.synthesize([frontend = frontend(), session = m_runtime.session, vocabulary = *m_vocabulary,
                               voiceID = selection().voiceID, text = request.text, rate = request.rate](
                                  CancellationToken token) -> QCoro::Task<Result<TTSAudioChunk, EngineError>> {
            auto phonemizedTask = frontend->phonemize(text, token);
            auto phonemized = co_await std::move(phonemizedTask);
            if (!phonemized)
                co_return phonemized.failure();
            const QStringList& chunks = *phonemized;
            if (chunks.isEmpty() || chunks.size() > maximumChunks)
                co_return fail(OptionalSpeechError::invalidChunks);
            // Every chunk is encoded before the model runs at all.
            QList<std::vector<std::int64_t>> encoded;
            encoded.reserve(chunks.size());
            for (const QString& chunk : chunks) {
                if (token.isCancelled())
                    co_return fail(cancelled());
                // One chunk that cannot be encoded fails the whole passage, before any model time
                // is spent on the others.
                auto ids = KokoroTokens::encodeChunkIDs(chunk, vocabulary, token);
                if (!ids)
                    co_return fail(unwrap(ids.error()));
                encoded.append(std::move(*ids));
            }
            PackAudioAccumulator accumulator;
            for (const std::vector<std::int64_t>& ids : encoded) {
                if (token.isCancelled())
                    co_return fail(cancelled());
                auto audioTask = session->synthesize(ids, voiceID, rate, token);
                auto audio = co_await std::move(audioTask);
                if (!audio)
                    co_return fail(unwrap(audio.error()));
                // A refusal here drops the audio joined so far; the caller gets the complete
                // passage or an error, never a part.
                auto appended = accumulator.appendValidatedPackAudio(audio->samples, audio->sampleRate, token);
                if (!appended)
                    co_return fail(unwrap(appended.error()));
            }
            // The check in the loop runs before each chunk, so this one catches a cancellation
            // that arrives during the last.
            if (token.isCancelled())
                co_return fail(cancelled());
            // Also guards the dereference of the optional sample rate in the result below.
            if (!accumulator.sampleRate || accumulator.samples.isEmpty())
                co_return fail(SpeechError::noAudio);
            co_return TTSAudioChunk{std::move(accumulator.samples), *accumulator.sampleRate};
        });
    Result<TTSAudioChunk, EngineError> outcome = co_await std::move(synthesizing);
    co_return outcome;
}

void OptionalKokoroEngine::cancel()
{
    // Reaches preparation and synthesis alike, since both were started through this object. The
    // stored vocabulary is untouched, so a prepared engine stays prepared.
    m_requests.cancel();
}

SpeechFailureReason OptionalKokoroEngine::failureReason(const EngineError& error) const
{
    // Voice asset and Japanese front end errors are settled here first; everything else falls
    // through to the shared Kokoro mapping.
    if (error.is<KokoroVoiceAssetError>())
        return SpeechFailureReason::invalidVoiceData;
    if (const auto* japanese = error.as<JapaneseFrontendError>())
        return classifyJapanese(*japanese);
    return kokoroFailureReason(error);
}

} // namespace lumavoce
