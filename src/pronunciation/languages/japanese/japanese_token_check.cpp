/*
 * Compares the analyser's tokens with the UTF-8 text they came from, and picks out the words to be
 * read as English. The coverage check moves a cursor through the text, and every byte must belong
 * to a token or to a blank gap. englishSurfaces looks only at the surfaces, so it relies on the
 * coverage check having been passed first.
 */
#include "pronunciation/languages/japanese/japanese_token_check.h"

#include "foundation/utf8_text.h"
#include "planning/math/contextual_math_speech.h"
#include "planning/text/speech_text_helpers.h"

#include <QSet>

namespace lumavoce {

namespace {

bool isBlankRange(QByteArrayView bytes)
{
    // Bytes that are not valid UTF-8 count as not blank, so the gap is refused.
    const auto text = strictUTF8(bytes);
    return text && !hasNonWhitespaceContent(*text);
}

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace

Status<JapaneseFrontendFailure> checkTokenCoverage(const QList<JapaneseMorphToken>& tokens, const QByteArray& utf8,
                                                   const CancellationToken& token)
{
    const auto invalid = fail(JapaneseFrontendError::invalidTokenization);
    const qint64 size = utf8.size();
    qint64 cursor = 0;
    for (const JapaneseMorphToken& morph : tokens) {
        if (token.isCancelled())
            return fail(CancellationError{});
        if (!morph.startUTF8 || !morph.lengthUTF8)
            return invalid;
        const qint64 start = *morph.startUTF8;
        const qint64 length = *morph.lengthUTF8;
        // The cursor is never negative, so the first test catches negative offsets as well as
        // overlaps. The length is compared with `size - start` because `start + length` could
        // overflow on huge values.
        if (start < cursor || length < 1 || start > size || length > size - start)
            return invalid;
        const auto surface = strictUTF8(QByteArrayView(utf8).sliced(start, length));
        if (!surface || *surface != morph.surface)
            return invalid;
        // For "あ い" the tokens are bytes 0 to 2 and 4 to 6, and this checks byte 3. A skipped
        // character would fail here.
        if (!isBlankRange(QByteArrayView(utf8).sliced(cursor, start - cursor)))
            return invalid;
        cursor = start + length;
    }
    // Without this last range, an answer that stops early would pass.
    if (!isBlankRange(QByteArrayView(utf8).sliced(cursor)))
        return invalid;
    return Success{};
}

QStringList englishSurfaces(const QList<JapaneseMorphToken>& tokens)
{
    QStringList surfaces;
    QSet<QString> seen;
    for (const JapaneseMorphToken& morph : tokens) {
        // The set prevents repeats while the list keeps the order. Spelling is compared exactly,
        // so "Go" and "go" are both listed.
        if (isAscii(morph.surface) && ContextualMathSpeech::containsLetter(morph.surface)
            && !seen.contains(morph.surface)) {
            seen.insert(morph.surface);
            surfaces.append(morph.surface);
        }
    }
    return surfaces;
}

} // namespace lumavoce
