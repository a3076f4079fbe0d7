#pragma once

// The reading language of a book: resolution of its language metadata into one of five outcomes,
// and the user's per-book choice that overrides the metadata.

#include "documents/document_language.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

struct ResolvedReadingLanguage {
    // In this order.
    enum class Kind { english, mandarin, choiceRequired, unusable, other };

    Kind kind = Kind::english;
    // For `other`: the normalised locale tag (language[-Script][-REGION]), such as "pt-BR".
    QString tag;

    static ResolvedReadingLanguage english() { return {Kind::english, {}}; }
    static ResolvedReadingLanguage mandarin() { return {Kind::mandarin, {}}; }
    static ResolvedReadingLanguage choiceRequired() { return {Kind::choiceRequired, {}}; }
    static ResolvedReadingLanguage unusable() { return {Kind::unusable, {}}; }
    static ResolvedReadingLanguage other(const QString& tag) { return {Kind::other, tag}; }

    bool operator==(const ResolvedReadingLanguage&) const = default;
};

namespace SpeechLanguagePolicy {

// Total: absent metadata reads as English; anything unclear asks the user to choose.
ResolvedReadingLanguage resolveReadingLanguage(const std::optional<DocumentLanguageMetadata>& metadata);

} // namespace SpeechLanguagePolicy

// The per-book override of the reading language, identified, compared and hashed by its stored
// tag.
class ReadingLanguageChoice {
public:
    // In the order the settings list them.
    enum class Case {
        automatic,
        english,
        mandarin,
        dutch,
        french,
        hindi,
        german,
        italian,
        japanese,
        brazilianPortuguese,
        spanish,
        ukrainian,
    };

    ReadingLanguageChoice() = default;
    ReadingLanguageChoice(Case value)
        : m_case(value)
    {
    }

    static QList<ReadingLanguageChoice> allCases();
    // Exactly one of the stored tags (case-sensitive; the empty text is automatic), else none.
    static std::optional<ReadingLanguageChoice> fromRawValue(const QString& rawValue);

    Case value() const { return m_case; }
    // The stored tag: empty for automatic, "en-US", "zh-CN", ...
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const;

    bool operator==(const ReadingLanguageChoice&) const = default;

private:
    Case m_case = Case::automatic;
};

size_t qHash(const ReadingLanguageChoice& choice, size_t seed = 0) noexcept;

} // namespace lumavoce
