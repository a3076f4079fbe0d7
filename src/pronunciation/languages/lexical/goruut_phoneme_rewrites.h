#pragma once

// What the lexical front end does to the bridge's phonemes before it accepts them: the
// rewrites for Kokoro voices, Hindi and Ukrainian, and the test against the pack's allowed
// symbols; and the Italian final accent (a word such as "città" is sent without its accent and
// its stress is placed back on the final vowel). Refusals are unsupportedPhone.

#include "foundation/result.h"
#include "pronunciation/languages/lexical/goruut_lexicon.h"

#include <optional>

namespace lumavoce {

struct ItalianFinalAccent {
    QString bridgeWord;      // the word with its final vowel plain
    char32_t plainVowel = 0; // 'a', 'e', 'i', 'o' or 'u'
    char32_t stressedPhoneme = 0;
};

struct GoruutPhonemeRewrites {
    // The rewritten phonemes, still decomposed (NFD).
    static Result<QString, OptionalSpeechError> validatePhonemes(const QString& phonemes, const GoruutLexicon& lexicon);
    // Applies to a word of at least two scalars whose last scalar, and no other, is an accented
    // vowel of the table.
    static std::optional<ItalianFinalAccent> italianAccents(const QString& word);
    static Result<QString, OptionalSpeechError> placeStressMarks(const QString& phonemes, char32_t plainVowel,
                                                                 char32_t stressedPhoneme);

    static constexpr qsizetype maximumScalars = 256;
};

} // namespace lumavoce
