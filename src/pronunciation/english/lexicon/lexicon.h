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
#include "pronunciation/english/tokens/english_vocabulary.h"

#include <QString>

#include <memory>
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
