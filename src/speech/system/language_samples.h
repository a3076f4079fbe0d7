#pragma once

// A few ordinary sentences of each language a book is commonly read in, written for checking
// what a system voice does with the language's text (see system_voice_language_check.h).

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

struct LanguageSample {
    // The reading language the sample stands for, as a normalised tag ("de", "zh-Hant").
    QString language;
    QString text;
};

// Every sample, one per language.
const QList<LanguageSample>& languageSamples();

// The sample for a reading language, none when the language has none. Chinese is told apart
// by what is spoken: Cantonese for Hong Kong, Macao and "yue", else Mandarin in simplified
// characters, or in traditional ones for the Hant script and Taiwan.
std::optional<LanguageSample> languageSampleFor(const QString& readingLanguage);

} // namespace lumavoce
