#pragma once

// Detection of a document's language from its text, for documents that declare none: the text
// is sampled, each sample is recognised, the scripts are checked for a mix, and the samples vote.
// All lengths are UTF-16 units. Synchronous and pure apart from the recogniser it is given.

#include "documents/document_language.h"
#include "platform/language/language_recognizer.h"
#include "platform/text/text_range.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumavoce::SpeechLanguagePolicy {

// What the recogniser says about one sample.
struct LanguageObservation {
    // Best hypothesis as the recogniser names it; none when it has no hypothesis.
    std::optional<QString> identifier;
    double confidence = 0;
    double runnerUpConfidence = 0;
    // Scalars of general categories L and M.
    qint64 letterCount = 0;

    bool operator==(const LanguageObservation&) const = default;
};

// Up to 20 ranges of about 1024 units spread over the text, widened to whole composed characters;
// a range that widens past 2048 units is dropped.
QList<TextRange> sampleRanges(const QString& text);
QStringList sampleText(const QString& text);

LanguageObservation observe(const QString& sample, const LanguageRecognizer& recognizer);

// True when more than one script class holds at least 80 letters and a fifth of all letters.
bool classifyScripts(const QString& text);

DocumentLanguageMetadata decideLanguages(const QList<LanguageObservation>& observations, bool isMixedScript);

// Whether the text holds a letter (general category L or M) at all: a text without one has no
// language to detect.
bool containsLetters(const QString& text);

// Metadata with no tag or exactly one canonical tag. Never fails.
DocumentLanguageMetadata detectDocumentLanguages(const QString& text, const LanguageRecognizer& recognizer);
// The same with the shipped recogniser.
DocumentLanguageMetadata detectDocumentLanguages(const QString& text);

} // namespace lumavoce::SpeechLanguagePolicy
