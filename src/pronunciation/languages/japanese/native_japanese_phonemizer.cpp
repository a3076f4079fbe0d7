/*
 * Turns Japanese text into phoneme chunks in three stages: an analysis job on the worker, English
 * readings awaited in between, and an assembly job on the worker. Each call first goes through
 * prepare, which verifies the files and opens the analyser once, then keeps both in the shared
 * prepared state. That state is read and written only inside jobs on the one serial worker, which
 * takes the place of a lock. Each stage fails with its own variant of errors, and wrap turns them
 * into an EngineError at the end.
 */
#include "pronunciation/languages/japanese/native_japanese_phonemizer.h"

#include "foundation/json.h"
#include "foundation/safe_file.h"
#include "pronunciation/languages/japanese/japanese_pack_verification.h"
#include "pronunciation/languages/japanese/japanese_token_check.h"
#include "speech/inference/installed_files.h"

namespace lumavoce {

namespace {

using PrepareFailure = std::variant<JapaneseFrontendError, CancellationError, SafeFileError>;
using AnalysisFailure = std::variant<JapaneseFrontendError, CancellationError, JsonError>;

// The lambda is compiled for each alternative, so a new error type in one of the variants needs an
// EngineError constructor before this builds.
template<class Variant>
EngineError wrap(const Variant& failure)
{
    return std::visit([](const auto& error) { return EngineError(error); }, failure);
}

// What the analysis job hands back: the surfaces are needed for the English stage, and the tokens
// move on to the assembly job.
struct Analysis {
    QList<JapaneseMorphToken> tokens;
    QStringList englishSurfaces;
};

} // namespace

// Only stores its arguments and creates the worker; no pack file is read until prepare runs, so a
// bad folder or pin shows up there.
NativeJapanesePhonemizer::NativeJapanesePhonemizer(QUrl modelsFolder,
                                                   std::optional<EnglishPronunciation> englishPronunciation,
                                                   QMap<QString, JapaneseResourcePins::Asset> pins,
                                                   JapaneseAnalyserOpener openAnalyser)
    : m_modelsFolder(std::move(modelsFolder))
    , m_english(std::move(englishPronunciation))
    , m_pins(std::move(pins))
    , m_openAnalyser(std::move(openAnalyser))
    , m_worker(std::make_unique<SerialWorker>(QStringLiteral("japanese-phonemizer")))
{
}

// The worker finishes its queued jobs, which hold the analyser, before it is gone.
NativeJapanesePhonemizer::~NativeJapanesePhonemizer() = default;

// May be called again at any time. After a success, later calls return at once; after a failure or
// cancellation, the next call starts over, because nothing is stored until the last step.
QCoro::Task<Status<EngineError>> NativeJapanesePhonemizer::prepare(CancellationToken token)
{
    if (token.isCancelled())
        co_return fail(EngineError(CancellationError{}));
    // The job captures copies of the members and not `this`, so it doesn't depend on the object
    // while it runs.
    auto job = [prepared = m_prepared, folder = m_modelsFolder, pins = m_pins, open = m_openAnalyser,
                token]() -> Status<PrepareFailure> {
        if (token.isCancelled())
            return fail(CancellationError{});
        // Tested inside the job, not before it is queued, so that of two overlapping calls the
        // second finds the first one's result and doesn't open the analyser twice.
        if (prepared->frontend && prepared->handle)
            return Success{};
        const auto checked = validatedInstalledFileURL(folder);
        if (!checked)
            return fail(JapaneseFrontendError::unsafeAsset);
        const QString path = checked->toLocalFile();
        auto root = SafeDirectory::openRoot(path);
        if (!root)
            return fail(JapaneseFrontendError::unsafeAsset);
        // `root` stays open until the end of the job, because checkDictionaryUnchanged looks the
        // files up through it again.
        auto verified = verifyJapanesePack(*root, pins, token);
        if (!verified)
            return fail(verified.error());
        // Decodes the bytes that were hashed, not the file on disk.
        auto frontend = JapaneseLegacyFrontend::decodeResources(verified->resources);
        if (!frontend)
            return fail(frontend.error());
        if (token.isCancelled())
            return fail(CancellationError{});
        // The analyser takes a path, not the verified files, which is why their identities are
        // compared right after it opens.
        std::unique_ptr<JapaneseAnalyser> handle =
            open(path + u'/' + QLatin1String(JapaneseResourcePins::dictionaryFolder));
        if (!handle)
            return fail(JapaneseFrontendError::invalidAsset);
        // MeCab reopened the dictionary by path: it must still be the verified files.
        if (const auto unchanged = checkDictionaryUnchanged(*root, *verified); !unchanged)
            return fail(unchanged.error());
        if (token.isCancelled())
            return fail(CancellationError{});
        // Both members are set together, after the last check that can fail, so the state is never
        // half filled.
        prepared->frontend = std::move(*frontend);
        prepared->handle = std::move(handle);
        return Success{};
    };
    auto run = m_worker->run(token, std::move(job));
    const Status<PrepareFailure> result = co_await std::move(run);
    if (!result)
        co_return fail(wrap(result.error()));
    co_return Success{};
}

// The token is checked at each stage, so a cancelled call ends between steps and returns no
// partial chunks.
QCoro::Task<Result<QStringList, EngineError>> NativeJapanesePhonemizer::phonemize(QString text, CancellationToken token)
{
    if (token.isCancelled())
        co_return fail(EngineError(CancellationError{}));
    // Called every time; once the state is filled, this costs just one short job.
    auto preparing = prepare(token);
    const Status<EngineError> prepared = co_await std::move(preparing);
    if (!prepared)
        co_return fail(prepared.error());

    auto analyse = [prepared = m_prepared, text, token]() -> Result<Analysis, AnalysisFailure> {
        if (!prepared->frontend || !prepared->handle)
            return fail(JapaneseFrontendError::unavailable);
        auto normalized = JapaneseLegacyFrontend::normalizeText(text, prepared->frontend->extensions, token);
        if (!normalized)
            return fail(std::visit([](const auto& e) { return AnalysisFailure(e); }, normalized.error()));
        // The same bytes go to the analyser and to checkTokenCoverage, since the token offsets
        // count in them. Offsets checked against the raw input would not match.
        const QByteArray utf8 = normalized->toUtf8();
        // No answer at all is invalidTokenization, whereas an answer that can't be decoded keeps
        // its JsonError.
        const std::optional<QByteArray> json = prepared->handle->analyse(utf8);
        if (!json)
            return fail(JapaneseFrontendError::invalidTokenization);
        auto tokens = decodeJapaneseMorphTokens(*json);
        if (!tokens)
            return fail(tokens.error());
        // The error comes in a narrower variant, so its content is visited and put into
        // AnalysisFailure.
        if (const auto covered = checkTokenCoverage(*tokens, utf8, token); !covered)
            return fail(std::visit([](const auto& e) { return AnalysisFailure(e); }, covered.error()));
        Analysis analysis{std::move(*tokens), {}};
        // Reads from `analysis.tokens` because `tokens` has just been moved from.
        analysis.englishSurfaces = englishSurfaces(analysis.tokens);
        return analysis;
    };
    auto analysing = m_worker->run(token, std::move(analyse));
    Result<Analysis, AnalysisFailure> analysis = co_await std::move(analysing);
    if (!analysis)
        co_return fail(wrap(analysis.error()));

    // These readings are awaited outside the worker, so it is free for other jobs meanwhile. Each
    // distinct surface is asked for once: two "AI" in a text need one reading.
    QHash<QString, QString> english;
    for (const QString& surface : analysis->englishSurfaces) {
        if (token.isCancelled())
            co_return fail(EngineError(CancellationError{}));
        // Tested inside the loop, so text without Latin words works with no English front end.
        // With one such word, the whole text is refused.
        if (!m_english)
            co_return fail(EngineError(JapaneseFrontendError::unsupportedText));
        auto reading = (*m_english)(surface, token);
        Result<QString, EngineError> phonemes = co_await std::move(reading);
        if (!phonemes)
            co_return fail(phonemes.error());
        english.insert(surface, *phonemes);
    }

    // The tokens and readings move into the job, so `analysis->tokens` must not be used after this
    // point.
    auto assemble = [prepared = m_prepared, tokens = std::move(analysis->tokens), english = std::move(english),
                     token]() -> Result<QStringList, JapaneseFrontendFailure> {
        if (token.isCancelled())
            return fail(CancellationError{});
        // Needs no test: the analysis job found the state filled, and nothing here empties it
        // again.
        const JapaneseLegacyFrontend& frontend = *prepared->frontend;
        auto phonemes = JapaneseLegacyFrontend::phonemizeTokens(tokens, english, frontend.table, frontend.words,
                                                                frontend.maximumWordUTF8, token);
        if (!phonemes)
            return fail(phonemes.error());
        // One word longer than the limit makes this fail, and with it the whole call.
        auto chunks = JapaneseLegacyFrontend::chunkPhonemes(*phonemes, chunkLimit, token);
        if (!chunks)
            return fail(chunks.error());
        if (token.isCancelled())
            return fail(CancellationError{});
        return std::move(*chunks);
    };
    auto assembling = m_worker->run(token, std::move(assemble));
    Result<QStringList, JapaneseFrontendFailure> chunks = co_await std::move(assembling);
    if (!chunks)
        co_return fail(wrap(chunks.error()));
    co_return std::move(*chunks);
}

} // namespace lumavoce
