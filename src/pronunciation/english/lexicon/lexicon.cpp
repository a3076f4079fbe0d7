/*
 * Builds the lexicon of one dialect: init loads both dictionary files, grows each through
 * growDictionary and hands out the object once every step has succeeded. The phoneme set picked
 * from lexiconInventories is both what the loader checks the files against and what the lexicon
 * keeps as its vocab. Small helpers do the case work and spare plain ASCII words the full Unicode
 * routines.
 */
#include "pronunciation/english/lexicon/lexicon.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "pronunciation/english/tokens/character_walk.h"

namespace lumavoce {

namespace {

constexpr qsizetype cancellationStride = 4096;

// ICU's title casing, with the common case of a plain ASCII word done directly (same result).
QString capitalizedWord(const QString& word)
{
    if (isAsciiLetters(word))
        return word.left(1).toUpper() + word.mid(1).toLower();
    return capitalized(word);
}

QString lowercasedWord(const QString& word)
{
    return isAsciiLetters(word) ? word.toLower() : lowercased(word);
}

// Counts composed characters rather than UTF-16 units, so a letter with a combining mark counts as
// one and growDictionary gives it no variant.
qsizetype characterCount(const QString& word)
{
    if (isAsciiLetters(word))
        return word.size();
    return composedCharacterCount(word);
}

} // namespace

const LexiconInventories& lexiconInventories()
{
    // A function-local static: the first call builds the sets, and concurrent first calls wait for
    // it.
    static const LexiconInventories inventories = [] {
        std::vector<char32_t> characters{U'\'', U'-'};
        for (char32_t c = U'A'; c <= U'Z'; ++c)
            characters.push_back(c);
        for (char32_t c = U'a'; c <= U'z'; ++c)
            characters.push_back(c);
        // The values are matched to the fields by position, and three of them share a type, so a
        // swapped pair would still compile.
        return LexiconInventories{
            CharacterSet(QStringLiteral("AIOWYbdfhijklmnpstuvwzæðŋɑɔəɛɜɡɪɹɾʃʊʌʒʤʧˈˌθᵊᵻʔ")),
            CharacterSet(QStringLiteral("AIQWYabdfhijklmnpstuvwzðŋɑɒɔəɛɜɡɪɹʃʊʌʒʤʧˈˌːθᵊ")),
            CharacterSet(QStringLiteral("AIOWYiuæɑəɛɪɹʊʌ")),
            QStringLiteral("ˈˌ"),
            std::move(characters),
        };
    }();
    return inventories;
}

Result<Dictionary, CancellationError> Lexicon::growDictionary(const DictionaryEntries& entries,
                                                              const CancellationToken& token)
{
    Dictionary variants;
    qsizetype count = 0;
    for (const auto& [word, entry] : entries) {
        // The count is tested before it grows, so a token cancelled beforehand stops the work at
        // the first word.
        if (count++ % cancellationStride == 0 && token.isCancelled())
            return fail(CancellationError{});
        if (characterCount(word) < 2)
            continue;
        const QString lower = lowercasedWord(word);
        if (word == lower) {
            const QString capital = capitalizedWord(word);
            if (capital != word)
                variants.insert(capital, entry);
        } else if (capitalizedWord(lower) == word) {
            // Reached when title-casing the lower form gives the word back: «paris» returns to
            // «Paris», but «mcdonald» becomes «Mcdonald», not «McDonald».
            variants.insert(lower, entry);
        }
    }
    // The file's own entries win over any variant.
    Dictionary grown = std::move(variants);
    // Room for variants and entries together, the most the map can hold, so the inserts below need
    // not rehash.
    grown.reserve(grown.size() + qsizetype(entries.size()));
    for (const auto& [word, entry] : entries)
        grown.insert(word, entry);
    return grown;
}

Result<std::unique_ptr<const Lexicon>, DictionaryLoadError> Lexicon::init(bool british, const QString& resources,
                                                                          const DataResourcesUtil::ExpectedAssets& pins,
                                                                          const CancellationToken& token)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<Lexicon> lexicon(new Lexicon);
    lexicon->british = british;
    // lookup uses the first value for words with some capitals and the second for words all in
    // capitals.
    lexicon->capStresses = {0.5, 2.0};
    lexicon->num2Words = EnglishNum2Word(british ? QStringLiteral("en_GB") : QStringLiteral("en_US"));
    const LexiconInventories& inventories = lexiconInventories();
    const CharacterSet& inventory = british ? inventories.gbPhonemeInventory : inventories.usPhonemeInventory;
    const QString gold = british ? QStringLiteral("gb_gold.json") : QStringLiteral("us_gold.json");
    const QString silver = british ? QStringLiteral("gb_silver.json") : QStringLiteral("us_silver.json");

    auto goldEntries = DataResourcesUtil::loadDictionary(gold, resources, inventory, pins, token);
    if (!goldEntries)
        return goldEntries.failure();
    auto silverEntries = DataResourcesUtil::loadDictionary(silver, resources, inventory, pins, token);
    if (!silverEntries)
        return silverEntries.failure();

    auto golds = growDictionary(*goldEntries, token);
    if (!golds)
        return fail(DictionaryLoadError(golds.error()));
    // The grown map has its own copies by now; dropping the parsed entries first keeps peak memory
    // down while silver grows.
    goldEntries->clear();
    auto silvers = growDictionary(*silverEntries, token);
    if (!silvers)
        return fail(DictionaryLoadError(silvers.error()));
    lexicon->golds = std::move(*golds);
    lexicon->silvers = std::move(*silvers);
    lexicon->vocab = inventory;
    return std::unique_ptr<const Lexicon>(std::move(lexicon));
}

} // namespace lumavoce
