/*
 * Turns a text segment into phoneme chunks through two jobs on the phonemizer's serial worker. The
 * first loads the lexicon and publishes it in the shared Prepared; the second tokenizes the text,
 * gets one string per token and hands the strings, in token order, to joinGoruutChunks. phonemize
 * awaits prepare itself, so a caller need not call prepare first. Jobs fail with LexicalFailure,
 * which the coroutines turn into EngineError. One token that cannot be spoken fails the whole
 * segment.
 */
#include "pronunciation/languages/lexical/goruut_language_phonemizer.h"

#include "pronunciation/languages/lexical/bridge/lumavoce_goruut.h"
#include "pronunciation/languages/lexical/goruut_chunks.h"
#include "pronunciation/languages/lexical/goruut_phoneme_rewrites.h"
#include "pronunciation/languages/lexical/pronunciation_folder.h"
#include "speech/inference/installed_files.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace lumavoce {

namespace {

using LexicalFailure = std::variant<OptionalSpeechError, CancellationError, SafeFileError>;

// Lifts a failure with fewer alternatives into LexicalFailure. It compiles only while every
// alternative of Variant can also make a LexicalFailure, so a new error type in a callee must be
// added there too.
template<class Variant>
LexicalFailure widened(const Variant& failure)
{
    return std::visit([](const auto& error) { return LexicalFailure(error); }, failure);
}

// The step from the jobs' failure type to the public one; each coroutine applies it once, after
// its job has returned.
EngineError wrap(const LexicalFailure& failure)
{
    return std::visit([](const auto& error) { return EngineError(error); }, failure);
}

// The bridge's answer, decoded: absent keys stay empty; nothing when it is not such an object.
struct BridgeResult {
    std::optional<QString> normalized;
    std::optional<QString> consumed;
    std::optional<QString> phonemes;
    std::optional<QString> error;
};

// A missing key is accepted and leaves its field empty, but a key of the wrong type rejects the
// whole answer. So {} gives four empty fields, while {"phonemes":null} gives nothing. Judging
// which fields are required is left to throughBridge.
std::optional<BridgeResult> decodeBridgeResult(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    BridgeResult result;
    for (const auto& [key, field] :
         {std::pair{u"normalized", &result.normalized}, std::pair{u"consumed", &result.consumed},
          std::pair{u"phonemes", &result.phonemes}, std::pair{u"error", &result.error}}) {
        const QJsonValue value = object.value(QStringView(key));
        // Undefined means the key is absent. A JSON null is not undefined, so it goes on to the
        // string test and fails there.
        if (value.isUndefined())
            continue;
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    return result;
}

// The word cascade: lexicon, the French override, compound pieces, then the bridge.
class WordPronouncer {
public:
    WordPronouncer(const GoruutLexicon& lexicon, const QUrl& folder, const GoruutWordCall& wordCall)
        : m_lexicon(lexicon)
        , m_folder(folder)
        , m_wordCall(wordCall)
    {
    }

    // Tries the sources in order and stops at the first that applies. Pieces of a compound go
    // through the same cascade, and since a piece holds no "-" or "'", the recursion is one level
    // deep.
    Result<QString, OptionalSpeechError> pronounce(const QString& word) const
    {
        // The match is exact, on the composed, lower-case form normalizeText produces. Asking the
        // lexicon first lets an entry for a whole compound win over its pieces. The value needs no
        // rewriting, as load has already tested it against the allowed symbols.
        if (const auto entry = m_lexicon.lookup.constFind(word); entry != m_lexicon.lookup.constEnd())
            return *entry;
        if (m_lexicon.locale == u"fr-FR" && word == u"vole")
            return QStringLiteral("vˈɔl");
        const QStringList pieces = GoruutPronunciationText::splitWords(word);
        // "porte-clé" becomes "porte" and "clé", pronounced apart and joined with a space, which
        // load guarantees is an allowed symbol. One failing piece fails the word.
        if (pieces.size() >= 2) {
            QStringList spoken;
            for (const QString& piece : pieces) {
                auto phonemes = pronounce(piece);
                if (!phonemes)
                    return phonemes.failure();
                spoken.append(*phonemes);
            }
            return spoken.join(u' ');
        }
        return throughBridge(word);
    }

private:
    // Sends one word to the bridge and accepts only a complete answer with phonemes the voice can
    // read. For Italian, "città" goes out as "citta" and the accent kept here decides where the
    // stress returns.
    Result<QString, OptionalSpeechError> throughBridge(const QString& word) const
    {
        std::optional<ItalianFinalAccent> accent;
        if (m_lexicon.locale == u"it-IT")
            accent = GoruutPhonemeRewrites::italianAccents(word);
        const QString bridgeWord = accent ? accent->bridgeWord : word;
        // Worked out for each bridge word, so a path failure does not touch segments the lexicon
        // covers entirely.
        auto root = canonicalBridgePath(m_folder);
        if (!root)
            return root.failure();
        const std::optional<QByteArray> answer =
            m_wordCall(root->toUtf8(), m_lexicon.goruutLanguage.toUtf8(), bridgeWord.toUtf8());
        if (!answer)
            return fail(OptionalSpeechError::unsupportedText);
        const std::optional<BridgeResult> result = decodeBridgeResult(*answer);
        // The two texts in the answer must both be present and equal. An "error" key refuses the
        // word even when its string is empty, because only its presence is tested.
        if (!result || result->error || !result->normalized || !result->consumed
            || *result->normalized != *result->consumed || !result->phonemes || result->phonemes->isEmpty())
            return fail(OptionalSpeechError::unsupportedText);
        // Rewriting comes before stress placement, which compares and edits the symbols in their
        // rewritten form.
        auto phonemes = GoruutPhonemeRewrites::validatePhonemes(*result->phonemes, m_lexicon);
        // Returns either the refusal or, for a word with no final accent, the finished phonemes.
        if (!phonemes || !accent)
            return phonemes;
        return GoruutPhonemeRewrites::placeStressMarks(*phonemes, accent->plainVowel, accent->stressedPhoneme);
    }

    const GoruutLexicon& m_lexicon;
    const QUrl& m_folder;
    const GoruutWordCall& m_wordCall;
};

// The punctuation token's text in the pack's symbols: an apostrophe and a quotation mark stand
// in for each other when the voice reads only one of them.
Result<QString, OptionalSpeechError> punctuationString(const QString& mark, const GoruutLexicon& lexicon)
{
    // With only '"' allowed, "'" is spoken as '"', and the other way round. When the voice reads
    // both or neither, the mark stays as it is, and in the second case the test below refuses it.
    QString text = mark;
    const bool apostrophe = lexicon.allowed.contains(U'\'');
    const bool quotation = lexicon.allowed.contains(U'"');
    if (text == u"'" && !apostrophe && quotation)
        text = QStringLiteral("\"");
    else if (text == u"\"" && !quotation && apostrophe)
        text = QStringLiteral("'");
    if (text.isEmpty() || !lexicon.allows(text))
        return fail(OptionalSpeechError::unsupportedPhone);
    return text;
}

} // namespace

GoruutWordCall lexicalBridgeWordCall()
{
    return [](const QByteArray& root, const QByteArray& language, const QByteArray& word) -> std::optional<QByteArray> {
        // The bridge takes C strings, which end at the first zero byte. normalizeText refuses text
        // holding U+0000, so a word from there is not cut short.
        char* answer = LumavoceGoruutWord(root.constData(), language.constData(), word.constData());
        if (answer == nullptr)
            return std::nullopt;
        // The bytes are copied before the answer is released; the QByteArray owns its data and
        // outlives the bridge's buffer.
        QByteArray bytes(answer, qsizetype(std::strlen(answer)));
        LumavoceGoruutFree(answer);
        return bytes;
    };
}

GoruutLanguagePhonemizer::GoruutLanguagePhonemizer(QUrl installedModelsURL, QString locale, GoruutWordCall wordCall)
    : m_installedModelsURL(std::move(installedModelsURL))
    , m_locale(locale == u"es" ? QStringLiteral("es-ES") : std::move(locale))
    , m_wordCall(std::move(wordCall))
    , m_worker(std::make_unique<SerialWorker>(QStringLiteral("lexical-phonemizer")))
{
}

// Members are destroyed in reverse order, so the worker goes first. The jobs capture copies and a
// shared Prepared, never this object.
GoruutLanguagePhonemizer::~GoruutLanguagePhonemizer() = default;

QCoro::Task<Status<EngineError>> GoruutLanguagePhonemizer::prepare(CancellationToken token)
{
    if (token.isCancelled())
        co_return fail(EngineError(CancellationError{}));
    auto job = [prepared = m_prepared, models = m_installedModelsURL, locale = m_locale,
                token]() -> Status<LexicalFailure> {
        // Tested again because the token may have been cancelled while the job waited for the
        // worker.
        if (token.isCancelled())
            return fail(CancellationError{});
        // A stored lexicon marks preparation as done, so later calls return here without touching
        // the disk.
        if (prepared->lexicon)
            return Success{};
        const std::optional<GoruutLanguageRow> row = goruutLanguageRow(locale);
        if (!row)
            return fail(OptionalSpeechError::invalidSelection);
        auto folder = verifyPronunciationFolder(models);
        if (!folder)
            return fail(folder.error());
        auto bytes = readPronunciationLexicon(*folder);
        if (!bytes)
            return fail(widened(bytes.error()));
        auto lexicon = GoruutLexicon::load(*bytes, locale);
        if (!lexicon)
            return fail(lexicon.error());
        // The last chance to cancel before anything is stored. Until here the results are locals,
        // so a failed or cancelled prepare leaves Prepared empty and a later call can try again.
        if (token.isCancelled())
            return fail(CancellationError{});
        prepared->folder = *folder;
        prepared->lexicon = std::move(*lexicon);
        return Success{};
    };
    auto run = m_worker->run(token, std::move(job));
    const Status<LexicalFailure> result = co_await std::move(run);
    if (!result)
        co_return fail(wrap(result.error()));
    co_return Success{};
}

QCoro::Task<Result<QStringList, EngineError>> GoruutLanguagePhonemizer::phonemize(QString text, CancellationToken token)
{
    auto preparing = prepare(token);
    const Status<EngineError> prepared = co_await std::move(preparing);
    if (!prepared)
        co_return fail(prepared.error());

    auto job = [prepared = m_prepared, wordCall = m_wordCall, locale = m_locale, text,
                token]() -> Result<QStringList, LexicalFailure> {
        // Guards the dereference below; once prepare has succeeded, no code here clears the
        // lexicon.
        if (!prepared->lexicon)
            return fail(OptionalSpeechError::notPrepared);
        const GoruutLexicon& lexicon = *prepared->lexicon;
        auto tokens = GoruutTextNormalizer::normalizeText(text, locale);
        if (!tokens)
            return fail(tokens.error());
        // Text of white space alone gives no tokens.
        if (tokens->isEmpty())
            return fail(OptionalSpeechError::unsupportedText);
        // Holds references to the lexicon, the folder and the captured call, all of which live as
        // long as this job.
        const WordPronouncer words(lexicon, prepared->folder, wordCall);
        QStringList strings;
        bool sawWord = false;
        for (const GoruutToken& item : *tokens) {
            // Cancellation is seen between tokens; a bridge call under way is not interrupted.
            if (token.isCancelled())
                return fail(CancellationError{});
            auto spoken = item.kind == GoruutToken::Kind::word ? words.pronounce(item.text)
                                                               : punctuationString(item.text, lexicon);
            if (!spoken)
                return fail(spoken.error());
            sawWord = sawWord || item.kind == GoruutToken::Kind::word;
            strings.append(*spoken);
        }
        // Punctuation alone, such as "...", has nothing to say and is refused even though each
        // mark was readable.
        if (!sawWord)
            return fail(OptionalSpeechError::unsupportedText);
        auto chunks = joinGoruutChunks(strings, chunkLimit, lexicon.allowed, token);
        if (!chunks)
            return fail(widened(chunks.error()));
        return std::move(*chunks);
    };
    auto run = m_worker->run(token, std::move(job));
    Result<QStringList, LexicalFailure> chunks = co_await std::move(run);
    if (!chunks)
        co_return fail(wrap(chunks.error()));
    co_return std::move(*chunks);
}

} // namespace lumavoce
