#pragma once

// Cuts Mandarin book text into tokens that tile it: runs of Han characters for the segmenter,
// dates, times, amounts, numbers and symbols written out as Mandarin words, Latin-script words for
// the English phonemizer, and punctuation and white space as the text the voice pauses on.
// Pure: no state, no files. Full-width ASCII is folded first (offsets do not change).

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "pronunciation/languages/mandarin/mandarin_errors.h"

#include <QList>
#include <QString>

namespace lumavoce {

struct MandarinTextToken {
    enum class Kind { han, expandedMandarin, latin, punctuation };

    qsizetype sourceLocation = 0; // UTF-16 units of the input text
    qsizetype sourceLength = 0;
    QString spoken; // what stands for the covered text (see Kind)
    Kind kind = Kind::punctuation;

    bool operator==(const MandarinTextToken&) const = default;
};

namespace MandarinTextNormalizer {

inline constexpr qsizetype maximumInputLength = 4096;

// The tokens of `text` in order; inputTooLong above 4096 units, unsupportedSource (offset in
// `count`) at a character no rule reads.
Result<QList<MandarinTextToken>, MandarinFrontendFailure> normalize(const QString& text,
                                                                    const CancellationToken& token = {});

// The whole number in Mandarin ("10500" → 一万零五百); digit by digit above 16 digits or with a
// leading zero; a text with a non-digit comes back unchanged.
QString readNumber(const QString& digits);
// The digit words of the text's digits, one after another; other characters are skipped.
QString readDigits(const QString& text);
// A number with optional sign, thousands commas and decimal point ("-1,234.5" → 负一千二百三十四点五).
QString readDecimal(const QString& text);

} // namespace MandarinTextNormalizer
} // namespace lumavoce
