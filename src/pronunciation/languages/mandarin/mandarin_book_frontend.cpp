/*
 * Turns a passage into phonemes by walking the normaliser's tokens in text order and making pieces
 * from them: one for punctuation, a Latin word or a rewrite, and one per word for Han text. The
 * pieces are then joined, trimmed and measured against the caller's limit in a single step at the
 * end. Two flags run through the walk, one for spacing and one for whether anything was spoken.
 * The first failure ends the walk, and no partial pronunciation is returned. The loader checks a
 * resource file and wraps the resulting segmenter with the English reading.
 */
#include "pronunciation/languages/mandarin/mandarin_book_frontend.h"

#include "platform/text/whitespace.h"
#include "pronunciation/languages/mandarin/mandarin_phoneme_assembly.h"
#include "pronunciation/languages/mandarin/mandarin_speech_chunks.h"
#include "pronunciation/languages/mandarin/mandarin_text_normalizer.h"

namespace lumavoce {

namespace {

using Kind = MandarinFrontendError::Kind;

// The voice's vocabulary has neither the hyphen-minus nor the apostrophe, so a chunk holding one
// could not be encoded: the hyphen reads as the dash pause it marks, the apostrophe as nothing.
QString voicedPunctuation(QString spoken)
{
    spoken.replace(u'-', QChar(0x2014));
    spoken.remove(u'\'');
    return spoken;
}

EngineError engineError(const MandarinFrontendFailure& failure)
{
    return EngineError(failure);
}

} // namespace

NativeMandarinBookFrontend::NativeMandarinBookFrontend(MandarinLegacyFrontend han, MandarinEnglishReading english)
    : m_han(std::move(han))
    , m_english(std::move(english))
{
}

QCoro::Task<Result<MandarinPronunciation, EngineError>> NativeMandarinBookFrontend::phonemize(
    QString text, qsizetype phonemeLimit, CancellationToken token) const
{
    // Copies, so that the walk does not depend on this object while it waits for English readings.
    const MandarinLegacyFrontend han = m_han;
    const MandarinEnglishReading english = m_english;
    // A limit outside 1 to 65536 is refused before any text is read, with the same error kind as
    // bad resource data.
    if (phonemeLimit < 1 || phonemeLimit > maximumPhonemeLimit)
        co_return fail(EngineError(mandarin::invalidResource()));
    auto tokens = MandarinTextNormalizer::normalize(text, token);
    if (!tokens)
        co_return fail(engineError(tokens.error()));

    QList<mandarin::MandarinPhonePiece> pieces;
    // True while the previous piece was spoken, so that the next spoken piece starts with a space.
    // Punctuation clears it: for Han, Latin, comma, Latin, the first Latin word gets a space and
    // the second does not.
    bool afterSpeech = false;
    bool anySpoken = false;
    const QString space = QStringLiteral(" ");
    for (const MandarinTextToken& each : *tokens) {
        // Tested once per token, so a cancelled passage does not start another reading.
        if (token.isCancelled())
            co_return fail(EngineError(CancellationError{}));
        mandarin::MandarinPhonePiece piece;
        piece.sourceLocation = each.sourceLocation;
        piece.sourceLength = each.sourceLength;
        switch (each.kind) {
        case MandarinTextToken::Kind::punctuation:
            piece.phones = voicedPunctuation(each.spoken);
            pieces.append(std::move(piece));
            afterSpeech = false;
            break;
        case MandarinTextToken::Kind::latin: {
            auto reading = english(each.spoken, token);
            auto phonemes = co_await std::move(reading);
            if (!phonemes)
                co_return fail(phonemes.error());
            // A reading of nothing but white space is an error, since the word would otherwise
            // vanish from the speech without notice.
            if (trimmedText(*phonemes).isEmpty())
                co_return fail(EngineError(mandarin::frontendError(Kind::emptyPronunciation)));
            // The separating space is part of this piece's phones, so it falls inside this word's
            // span and not the previous one's.
            piece.phones = (afterSpeech ? space : QString()) + *phonemes;
            piece.isLatin = true;
            pieces.append(std::move(piece));
            afterSpeech = true;
            anySpoken = true;
            break;
        }
        case MandarinTextToken::Kind::expandedMandarin: {
            // The segmenter gets the widest limit here, since the caller's limit covers the whole
            // passage and is tested at assembly.
            auto read = han.segment(each.spoken, maximumPhonemeLimit, token);
            if (!read)
                co_return fail(engineError(read.error()));
            piece.phones = (afterSpeech ? space : QString()) + read->phonemes;
            // A rewrite has no word-by-word match in the source, so the pinyin of all its words is
            // gathered into one piece that covers the whole token.
            for (const MandarinPhoneSpan& span : read->spans)
                piece.pinyin += span.pinyin;
            // A rewrite counts as spoken only if it gave pinyin; phonemes without any do not save
            // the passage from the final test.
            anySpoken = anySpoken || !piece.pinyin.isEmpty();
            pieces.append(std::move(piece));
            afterSpeech = true;
            break;
        }
        case MandarinTextToken::Kind::han: {
            auto read = han.segment(each.spoken, maximumPhonemeLimit, token);
            if (!read) {
                if (const auto* error = std::get_if<MandarinFrontendError>(&read.error());
                    error && error->kind == Kind::missingPronunciation) {
                    MandarinFrontendError moved = *error;
                    // The segmenter counts from the start of the token, so the token's place in
                    // the passage is added: a missing character at 2 in a token at 10 is reported
                    // at 12.
                    moved.count += each.sourceLocation;
                    co_return fail(EngineError(moved));
                }
                co_return fail(engineError(read.error()));
            }
            bool first = true;
            for (const MandarinPhoneSpan& span : read->spans) {
                // Checked before slicing because QString::mid clips a range that is out of bounds,
                // which would give a word the wrong phonemes without an error.
                if (span.phonemeLocation < 0 || span.phonemeLength < 0
                    || span.phonemeLocation + span.phonemeLength > read->phonemes.size())
                    co_return fail(EngineError(mandarin::invalidResource()));
                mandarin::MandarinPhonePiece word;
                word.sourceLocation = each.sourceLocation + span.sourceLocation;
                word.sourceLength = span.sourceLength;
                // Only the token's first word may need a space added; later words take their slice
                // of the segmenter's phonemes as it stands.
                word.phones = (first && afterSpeech ? space : QString())
                    + read->phonemes.mid(span.phonemeLocation, span.phonemeLength);
                word.pinyin = span.pinyin;
                anySpoken = anySpoken || !word.pinyin.isEmpty();
                pieces.append(std::move(word));
                first = false;
            }
            afterSpeech = true;
            break;
        }
        }
    }
    // Empty text and text of punctuation alone both end here.
    if (!anySpoken)
        co_return fail(EngineError(mandarin::frontendError(Kind::emptyPronunciation)));
    auto assembled = mandarin::assemblePronunciation(text, pieces, phonemeLimit);
    if (!assembled)
        co_return fail(EngineError(assembled.error()));
    co_return std::move(*assembled);
}

// Uses no member of this object, so a pronunciation can be cut without regard to which front end
// made it.
Result<QList<MandarinSpeechChunk>, EngineError> NativeMandarinBookFrontend::makeChunks(
    const MandarinPronunciation& pronunciation, qsizetype phonemeLimit, const CancellationToken& token) const
{
    auto chunks = MandarinSpeechChunks::makeChunks(pronunciation, phonemeLimit, token);
    if (!chunks)
        return fail(EngineError(chunks.error()));
    return std::move(*chunks);
}

NativeMandarinFrontendLoader::NativeMandarinFrontendLoader()
    : NativeMandarinFrontendLoader(mandarinEnglishReading())
{
}

NativeMandarinFrontendLoader::NativeMandarinFrontendLoader(MandarinEnglishReading english)
    : m_english(std::move(english))
{
}

Result<std::shared_ptr<const MandarinBookFrontend>, EngineError> NativeMandarinFrontendLoader::loadResources(
    const QByteArray& json, const QString& expectedSha256, const CancellationToken& token) const
{
    auto loaded = MandarinLegacyFrontend::loadResources(json, expectedSha256, token);
    if (!loaded)
        return fail(EngineError(loaded.error()));
    // The front end receives its own copy of the English reading, so it can outlive the loader,
    // and the loader can be used again.
    return std::shared_ptr<const MandarinBookFrontend>(
        std::make_shared<NativeMandarinBookFrontend>(std::move(*loaded), m_english));
}

} // namespace lumavoce
