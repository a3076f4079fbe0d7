#pragma once

// The lexical front end's tokenizer: a segment's text, composed, without soft hyphens, with
// U+2019 read as an apostrophe and lower-cased by the locale's rules, cut into word tokens and
// punctuation tokens (punctuation read through a fixed table), with every number replaced by its
// words in the locale's language. Every refusal is unsupportedText.

#include "foundation/result.h"
#include "pronunciation/languages/lexical/goruut_pronunciation_text.h"
#include "speech/engine/optional_speech_error.h"

namespace lumavoce {

using GoruutToken = GoruutPronunciationText::Token;

struct GoruutTextNormalizer {
    static Result<QList<GoruutToken>, OptionalSpeechError> normalizeText(const QString& text, const QString& locale);
    // The words of a number text ("-1.234,5") in the locale's language.
    static Result<QString, OptionalSpeechError> numberWords(const QString& number, const QString& locale);

    static constexpr qsizetype maximumTextUnits = 4096;
    static constexpr qsizetype maximumWordScalars = 80;
    static constexpr qsizetype maximumTokens = 1000;
    static constexpr qsizetype maximumNumberDigits = 15;
};

} // namespace lumavoce
