#pragma once

// The pronunciation dictionary of one English dialect: the gold (curated) and silver
// (secondary) word maps grown with their case variants, the dialect's phoneme inventory, the
// stress values for capitalised words and a number speller. Built once by Lexicon::init and
// never changed afterwards, so any number of lookups may read it.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "pronunciation/english/lexicon/data_resources_util.h"
#include "pronunciation/english/lexicon/english_num2word.h"
#include "pronunciation/english/lexicon/lexicon_entry.h"
#include "pronunciation/english/lexicon/lexicon_word_tables.h"
#include "pronunciation/english/tokens/english_vocabulary.h"
#include "pronunciation/english/tokens/m_token.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumavoce {

struct LexiconInventories {
    CharacterSet usPhonemeInventory;
    CharacterSet gbPhonemeInventory;
    CharacterSet usTauVowels;
    QString stressMarks; // primary then secondary
    // Code points of the characters a lexicon word may be made of: ' - A-Z a-z.
    std::vector<char32_t> lexiconCharacters;
};

// Built once, read-only afterwards.
const LexiconInventories& lexiconInventories();

// What a lookup gives: phonemes (absent when not found) and how sure they are (4 gold or fixed,
// 3 silver or spelled letter by letter; a number takes the least of its parts).
struct LexiconResult {
    std::optional<QString> phonemes;
    std::optional<qint64> rating;

    bool found() const { return phonemes.has_value(); }
    bool operator==(const LexiconResult&) const = default;
};

// One piece of a number's reading.
struct NumberPart {
    QString phonemes;
    qint64 rating = 0;
};
using NumberParts = std::vector<NumberPart>;

class Lexicon {
public:
    // Loads gold then silver of the dialect from `resources` (both are validated before either is
    // grown). Fails with the loader's error or the cancellation error; nothing is kept then.
    static Result<std::unique_ptr<const Lexicon>, DictionaryLoadError> init(
        bool british, const QString& resources, const DataResourcesUtil::ExpectedAssets& pins,
        const CancellationToken& token);

    // The file's words plus their case variants: «hello» adds «Hello», «Paris» adds «paris»;
    // one-character words and other mixed case («McDonald», «NASA») add nothing; a word the file
    // holds always keeps its own entry. Checks the token every 4096 words.
    static Result<Dictionary, CancellationError> growDictionary(const DictionaryEntries& entries,
                                                                const CancellationToken& token);

    // Lookups. They only read the lexicon, never fail, and give absent phonemes for what they
    // cannot read.
    LexiconResult lookup(const MToken& token, const TokenContext& context) const;
    LexiconResult getWord(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                          const TokenContext& context) const;
    LexiconResult getSpecialCase(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                                 const TokenContext& context) const;
    bool isKnown(const QString& word) const;
    LexiconResult lookupEntry(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                              const std::optional<TokenContext>& context) const;
    LexiconResult spellLetters(const QString& word) const;
    LexiconResult stemS(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                        const std::optional<TokenContext>& context) const;
    LexiconResult stemEd(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                         const std::optional<TokenContext>& context) const;
    LexiconResult stemIng(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                          const std::optional<TokenContext>& context) const;
    std::optional<QString> appendS(const std::optional<QString>& phonemes) const;
    std::optional<QString> appendEd(const std::optional<QString>& phonemes) const;
    std::optional<QString> appendIng(const std::optional<QString>& phonemes) const;

    // "VERB", "NOUN", "ADV", "ADJ" or "XX": the family of the tag's Penn tag.
    static QString parentTag(std::optional<NLTag> tag, const QString& word);
    static std::optional<QString> applyStress(const std::optional<QString>& phonemes, std::optional<double> stress);
    // Moves each stress mark to just before the first vowel after it.
    static QString restress(const QString& phonemes);

    // Numbers and currency amounts.
    bool isNumber(const QString& word, bool isHead) const;
    LexiconResult getNumber(const QString& word, const std::optional<QString>& currency, bool isHead,
                            const QString& numFlags) const;
    std::optional<QString> appendCurrency(const std::optional<QString>& phonemes,
                                          const std::optional<QString>& currency) const;
    bool extendNumber(const QString& words, bool first, const QString& numFlags, NumberParts& parts) const;
    bool appendLookup(const QString& word, std::optional<double> stress, NumberParts& parts) const;
    bool appendUnit(const QString& unit, qint64 amount, NumberParts& parts) const;
    static std::optional<QString> parseIntegerPart(const QString& text, bool allowEmpty);
    static std::optional<qint64> parseInteger(const QString& text);

    bool british = false;
    std::pair<double, double> capStresses{0.5, 2.0};
    EnglishNum2Word num2Words{QStringLiteral("en_US")};
    Dictionary golds;
    Dictionary silvers;
    CharacterSet vocab{QString()};

private:
    Lexicon() = default;
};

} // namespace lumavoce
