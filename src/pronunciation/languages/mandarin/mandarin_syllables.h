#pragma once

// The constant tables of Mandarin reading: which scalars are Han, how punctuation is read, the
// tone arrows and the 426 syllable templates. Built once per process on first use; safe from any
// thread.

#include "foundation/result.h"
#include "speech/mandarin/mandarin_frontend.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumavoce::mandarin {

// A scalar in U+3400...U+9FFF, U+F900...U+FAFF, U+20000...U+323AF or U+3007.
bool isHanScalar(char32_t scalar);

// The reading of a punctuation scalar (33 rows), or nothing when it has none.
std::optional<QString> punctuationReading(char32_t scalar);

// Toneless syllable (ü written v) to its template; "0" marks where the tone arrow goes.
const QHash<QString, QString>& syllableTemplates();

// One tone-numbered syllable ("zhong1") to its phonemes; invalidPinyin with the syllable when it
// has no tone digit, nothing before it or no template.
Result<QString, MandarinFrontendError> pinyinToPhonemes(QStringView syllable);

// Every syllable's phonemes joined with nothing between them; emptyPronunciation for no syllable.
Result<QString, MandarinFrontendError> wordPhonemes(const QStringList& syllables);

} // namespace lumavoce::mandarin
