/*
 * Finds the phonemes of one token by trying ever looser readings. lookup normalises the text and
 * derives a stress from its capitals; getWord then tries the special cases, the dictionaries and
 * the word without its s, ed or ing ending, and what stays unread may still be a number.
 * Dictionary readings go through lookupEntry, which falls back to spelling letter by letter.
 * Absent phonemes mean «not read here» and send the caller to its next attempt, so the order of
 * the attempts decides which reading wins. The methods only read the maps that init filled.
 */
#include "pronunciation/english/lexicon/lexicon.h"

#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"
#include "pronunciation/english/lexicon/lexicon_text_p.h"
#include "pronunciation/english/tokens/character_walk.h"

#include <cmath>

namespace lumavoce {

using namespace lexicon_text;

namespace {

const QString primary = QStringLiteral("ˈ");
const QString secondary = QStringLiteral("ˌ");

// Tells two cases apart: a null pointer when the key is missing, a pointer to an empty optional
// when the key is stored with a null value. The pointer refers into the map.
const std::optional<QString>* taggedValue(const TaggedPhonemes& tagged, const QString& key)
{
    const auto found = tagged.constFind(key);
    return found == tagged.constEnd() ? nullptr : &*found;
}

// The plain phoneme string stored under `word`, absent for a missing or tagged entry.
std::optional<QString> plainEntry(const Dictionary& dictionary, const QString& word)
{
    const auto found = dictionary.constFind(word);
    if (found == dictionary.constEnd())
        return std::nullopt;
    if (const auto* phonemes = std::get_if<QString>(&*found))
        return *phonemes;
    return std::nullopt;
}

LexiconResult fixed(const QString& phonemes)
{
    return {phonemes, 4};
}

// Digits of any script become ASCII digits; a character without a whole value 0 to 9 stays.
QString asciiDigits(const QString& word)
{
    if (isAscii(word))
        return word;
    QString result;
    result.reserve(word.size());
    for (const QString& character : characters(word)) {
        // Only a character made of a single code point is converted, so a digit with a combining
        // mark stays whole. An Arabic-Indic three becomes 3.
        const char32_t scalar = scalarAt(character, 0);
        if (character.size() == utf16Length(scalar) && hasNumericType(scalar)) {
            const double value = numericValue(scalar);
            if (value >= 0 && value <= 9 && std::floor(value) == value) {
                result.append(QChar(u'0' + int(value)));
                continue;
            }
        }
        result.append(character);
    }
    return result;
}

// Accepts dotted runs of one or two letters: «U.S.» splits into U and S, «Ph.D.» into Ph and D.
// «etc.» leaves a single piece and fails, as does «U..S» with its empty middle piece.
bool isAbbreviation(const QString& word)
{
    qsizetype begin = 0;
    qsizetype end = word.size();
    while (begin < end && word[begin] == u'.')
        ++begin;
    while (end > begin && word[end - 1] == u'.')
        --end;
    const QStringList pieces = word.mid(begin, end - begin).split(u'.');
    if (pieces.size() < 2)
        return false;
    for (const QString& piece : pieces) {
        const qsizetype count = characterCount(piece);
        if (count < 1 || count > 2 || !allLetters(piece))
            return false;
    }
    // Tests each whole character the way spellLetters does, so a word accepted here is not turned
    // down there for holding a non-letter.
    for (const QString& character : characters(word)) {
        if (character != QLatin1String(".") && !isLetterCharacter(character))
            return false;
    }
    return true;
}

} // namespace

LexiconResult Lexicon::lookup(const MToken& token, const TokenContext& context) const
{
    // An alias replaces the written text altogether. Curly quotes become ' because the contraction
    // and possessive tests, and the lexicon's character list, know only the straight one.
    QString word = token._.alias.value_or(token.text);
    word.replace(u'\u2018', u'\'').replace(u'\u2019', u'\'');
    if (!isAscii(word))
        word = asciiDigits(compatibilityComposition(word));

    // «hello» carries no stress value, «Hello» takes the first of capStresses (0.5) and «HELLO»
    // the second (2.0).
    std::optional<double> wordStress;
    if (!isLowerCase(word))
        wordStress = isUpperCase(word) ? capStresses.second : capStresses.first;

    // The currency is added before the token's own stress, so that stress applies to the whole
    // phrase. In the number branch getNumber receives the currency itself, so it is not appended
    // again there.
    const LexiconResult result = getWord(word, token.tag, wordStress, context);
    if (result.found())
        return {applyStress(appendCurrency(result.phonemes, token._.currency), token._.stress), result.rating};
    if (isNumber(word, token._.is_head)) {
        const LexiconResult number = getNumber(word, token._.currency, token._.is_head, token._.num_flags);
        return {applyStress(number.phonemes, token._.stress), number.rating};
    }
    return {};
}

LexiconResult Lexicon::getWord(const QString& original, std::optional<NLTag> tag, std::optional<double> stress,
                               const TokenContext& context) const
{
    const LexiconResult special = getSpecialCase(original, tag, stress, context);
    if (special.found())
        return special;

    QString word = original;
    const QString wl = lower(word);
    // Decides whether the capitals may be dropped. The word must be absent as written, consist of
    // letters and apostrophes, be all capitals or have capitals only at its start, and be readable
    // in lower case. «McDonald» fails, since «cDonald» is not lower case.
    const auto useLowerCase = [&] {
        // Every test must hold; the cheapest go first.
        if (word == wl || characterCount(word) < 2)
            return false;
        QString bare = word;
        bare.remove(u'\'');
        if (!allLetters(bare))
            return false;
        // A named entity shorter than 8 characters keeps its capitals, which lookupEntry may need
        // to choose spelling over an ordinary word.
        if (isNamedEntityTag(tag) && characterCount(word) < 8)
            return false;
        if (golds.contains(word) || silvers.contains(word))
            return false;
        const QString rest = droppingFirstCharacter(word);
        if (!isUpperCase(word) && !isLowerCase(rest))
            return false;
        // The suffix stems are tried here only to see whether they succeed; their phonemes are
        // thrown away and worked out again below.
        return golds.contains(wl) || silvers.contains(wl) || stemS(wl, tag, stress, context).found()
            || stemEd(wl, tag, stress, context).found() || stemIng(wl, tag, stress, context).found();
    };
    if (useLowerCase())
        word = wl;

    // A known word is settled here even when lookupEntry finds no phonemes; its endings are not
    // tried.
    if (isKnown(word))
        return lookupEntry(word, tag, stress, context);
    // A plural possessive is looked up as a singular one, «dogs'» as «dog's»; if that is unknown,
    // the next step tries «dogs».
    if (word.endsWith(QLatin1String("s'"))) {
        const QString possessive = word.chopped(2) + QStringLiteral("'s");
        if (isKnown(possessive))
            return lookupEntry(possessive, tag, stress, context);
    }
    if (word.endsWith(u'\'')) {
        const QString bare = word.chopped(1);
        if (isKnown(bare))
            return lookupEntry(bare, tag, stress, context);
    }
    if (LexiconResult s = stemS(word, tag, stress, context); s.found())
        return s;
    if (LexiconResult ed = stemEd(word, tag, stress, context); ed.found())
        return ed;
    // Without a stress from capitals the ing form still passes 0.5 to its stem, unlike the s and
    // ed forms, which pass none.
    return stemIng(word, tag, stress ? stress : std::optional<double>(0.5), context);
}

// Handles symbols, abbreviations and small words whose sound depends on tag or context. An empty
// result lets getWord go on with the ordinary lookup. Order matters: symbols come before the test
// for a dot, so a symbol containing one is still found.
LexiconResult Lexicon::getSpecialCase(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                                      const TokenContext& context) const
{
    const LexiconWordTables& tables = lexiconWordTables();
    const auto is = [&](std::initializer_list<const char*> forms) {
        for (const char* form : forms) {
            if (word == QLatin1String(form))
                return true;
        }
        return false;
    };

    // A punctuation tag that matches no entry here falls through to the general symbol table,
    // which is read whatever the tag.
    if (tag == NLTag::punctuation) {
        if (const auto found = tables.punctuationSymbolWords.constFind(word);
            found != tables.punctuationSymbolWords.constEnd())
            return lookupEntry(*found, std::nullopt, -0.5, context);
    }
    if (const auto found = tables.lexiconSymbolWords.constFind(word); found != tables.lexiconSymbolWords.constEnd())
        return lookupEntry(*found, std::nullopt, std::nullopt, context);
    // A word with a dot ends here: either it is spelled as an abbreviation, or no later special
    // case is tried.
    if (word.contains(u'.'))
        return isAbbreviation(word) ? spellLetters(word) : LexiconResult{};
    // The article gets the weak vowel; under any other tag the letter's name is given.
    if (is({"a", "A"}))
        return fixed(tag == NLTag::determiner ? QStringLiteral("ɐ") : QStringLiteral("ˈA"));
    if (is({"am", "Am", "AM"})) {
        if (tag && pennTagForNLTag(tag, word).startsWith(QLatin1String("NN")))
            return spellLetters(word);
        // The stored full form is used when nothing is known to follow, when the word has capitals
        // or when it is stressed. Otherwise «am» inside a sentence is weak.
        if (!context.futureVowel || word != QLatin1String("am") || (stress && *stress > 0))
            return fixed(plainEntry(golds, QStringLiteral("am")).value_or(QStringLiteral("ɐm")));
        return fixed(QStringLiteral("ɐm"));
    }
    if (is({"an", "An", "AN"})) {
        // Only the all-capital form can be spelled as letters; «An» stays the article even under a
        // noun tag.
        if (word == QLatin1String("AN") && tag && pennTagForNLTag(tag, word).startsWith(QLatin1String("NN")))
            return spellLetters(word);
        return fixed(QStringLiteral("ɐn"));
    }
    if (word == QLatin1String("I") && tag && isPersonalPronoun(tag, word))
        return fixed(QStringLiteral("ˌI"));
    if (is({"by", "By", "BY"}) && parentTag(tag, word) == QLatin1String("ADV"))
        return fixed(QStringLiteral("bˈI"));
    if (is({"to", "To"}) || (word == QLatin1String("TO") && tag == NLTag::preposition)) {
        // futureVowel has three states: absent, next sound a vowel, next sound not a vowel. Absent
        // takes the dictionary form; otherwise «to eat» gets tʊ and «to go» gets tə.
        if (!context.futureVowel) {
            // Without a plain gold entry there is no sound reading here; the caller falls back.
            const auto gold = plainEntry(golds, QStringLiteral("to"));
            return gold ? fixed(*gold) : LexiconResult{};
        }
        return fixed(*context.futureVowel ? QStringLiteral("tʊ") : QStringLiteral("tə"));
    }
    if (is({"in", "In"}) || (word == QLatin1String("IN") && !isNamedEntityTag(tag))) {
        // Weak only as a preposition with something following; with futureVowel absent, or under
        // another tag, «in» keeps its stress.
        const bool weak = tag && context.futureVowel && tag == NLTag::preposition;
        return fixed(weak ? QStringLiteral("ɪn") : QStringLiteral("ˈɪn"));
    }
    // An absent futureVowel does not equal true, so «the» with nothing after it takes ðə, as
    // before a consonant.
    if (is({"the", "The"}) || (word == QLatin1String("THE") && tag == NLTag::determiner))
        return fixed(context.futureVowel == true ? QStringLiteral("ði") : QStringLiteral("ðə"));
    if (tag == NLTag::preposition) {
        // Compiled on first use and kept; if it could not be compiled the rule is skipped. The
        // match is read as «versus», without the token's tag or stress.
        static const auto versus = makeRegularExpression(QStringLiteral("(?i)vs\\.?$"));
        if (versus && versus->containsMatch(word))
            return lookupEntry(QStringLiteral("versus"), std::nullopt, std::nullopt, context);
    }
    if (is({"used", "Used", "USED"})) {
        const auto found = golds.constFind(QStringLiteral("used"));
        // Needs a tagged gold entry; a missing or plain one leaves the word to the ordinary
        // lookup.
        const auto* tagged = found == golds.constEnd() ? nullptr : std::get_if<TaggedPhonemes>(&*found);
        if (!tagged)
            return {};
        // With a «to» ahead, a verb or adjective tag picks the VBD form, as in «used to go». A
        // missing or null VBD falls through to DEFAULT.
        if ((tag == NLTag::verb || tag == NLTag::adjective) && context.futureTo) {
            if (const auto* past = taggedValue(*tagged, QStringLiteral("VBD")); past && *past)
                return fixed(**past);
        }
        if (const auto* fallback = taggedValue(*tagged, QStringLiteral("DEFAULT")); fallback && *fallback)
            return fixed(**fallback);
        return {};
    }
    return {};
}

// Says whether lookupEntry is worth trying, not whether an entry exists: single letters and words
// in capitals count as known because they can be spelled out.
bool Lexicon::isKnown(const QString& word) const
{
    if (golds.contains(word) || lexiconWordTables().lexiconSymbolWords.contains(word) || silvers.contains(word))
        return true;
    const std::vector<char32_t>& allowed = lexiconInventories().lexiconCharacters;
    qsizetype count = 0;
    bool allAllowed = true;
    forEachCharacter(word, [&](QStringView character) {
        ++count;
        // A character is judged by its last code point, so a surrogate pair has to be joined
        // first.
        char32_t last = character.back().unicode();
        if (character.size() > 1 && character.back().isLowSurrogate()
            && character[character.size() - 2].isHighSurrogate())
            last = QChar::surrogateToUcs4(character[character.size() - 2], character.back());
        // The result is overwritten for each character, so the walk must stop at the first false;
        // the returned value asks for that.
        allAllowed = std::find(allowed.begin(), allowed.end(), last) != allowed.end();
        return allAllowed;
    });
    if (!allAllowed)
        return false;
    if (count == 1)
        return true;
    if (isUpperCase(word) && golds.contains(lower(word)))
        return true;
    // Capitals after the first character suffice, so both «NASA» and «iOS» are known, while
    // «iPhone» is not.
    return isUpperCase(droppingFirstCharacter(word));
}

LexiconResult Lexicon::lookupEntry(const QString& given, std::optional<NLTag> tag, std::optional<double> stress,
                                   const std::optional<TokenContext>& context) const
{
    QString word = given;
    bool properNoun = false;
    // Capitals absent from gold are looked up in lower case. A named entity is remembered, because
    // an ordinary word of the same letters may be the wrong reading for it.
    if (isUpperCase(word) && !golds.contains(word)) {
        word = lower(word);
        properNoun = tag && isNamedEntityTag(tag);
    }

    const LexiconEntry* entry = nullptr;
    qint64 rating = 4;
    if (const auto gold = golds.constFind(word); gold != golds.constEnd()) {
        entry = &*gold;
    } else if (!properNoun) {
        rating = 3;
        if (const auto silver = silvers.constFind(word); silver != silvers.constEnd())
            entry = &*silver;
    }

    std::optional<QString> phonemes;
    if (entry) {
        if (const auto* plain = std::get_if<QString>(entry)) {
            phonemes = *plain;
        } else {
            const auto& tagged = std::get<TaggedPhonemes>(*entry);
            // The tag is resolved with the spelling as given, not the lowered one. A «None» form
            // takes precedence when a context is present but nothing is known to follow.
            QString key = parentTag(tag, given);
            if (context && !context->futureVowel && tagged.contains(QStringLiteral("None")))
                key = QStringLiteral("None");
            // A key stored with null stops the search: DEFAULT is used only when the key is
            // missing, so the null leads to spelling below.
            if (const auto* value = taggedValue(tagged, key))
                phonemes = *value;
            else if (const auto* fallback = taggedValue(tagged, QStringLiteral("DEFAULT")))
                phonemes = *fallback;
        }
    }

    // A named entity whose gold form lacks a primary stress is spelled as well. If spelling fails,
    // for instance on an apostrophe, the phonemes found so far, if any, are kept.
    if (!phonemes || (properNoun && !phonemes->contains(primary))) {
        LexiconResult letters = spellLetters(word);
        if (letters.found())
            return letters;
    }
    return {applyStress(phonemes, stress), rating};
}

// Joins the gold entries of the upper-case letters, skipping dots. One non-letter, or one letter
// without a plain entry, voids the whole reading.
LexiconResult Lexicon::spellLetters(const QString& word) const
{
    QString joined;
    for (const QString& character : characters(word)) {
        if (character == QLatin1String("."))
            continue;
        if (!isLetterCharacter(character))
            return {};
        const auto letter = plainEntry(golds, upper(character));
        if (!letter)
            return {};
        joined += *letter;
    }
    if (joined.isEmpty())
        return {};
    QString stressed = applyStress(joined, 0.0).value_or(joined);
    // The last secondary mark turns primary, so the main stress falls late in the spelling: ˌjuˌɛs
    // becomes ˌjuˈɛs.
    const qsizetype last = stressed.lastIndexOf(secondary);
    if (last >= 0)
        stressed.replace(last, secondary.size(), primary);
    return {stressed, 3};
}

LexiconResult Lexicon::stemS(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                             const std::optional<TokenContext>& context) const
{
    if (word.size() < 3 || !word.endsWith(u's'))
        return {};
    // The shortest cut comes first: «cats» gives «cat», «boxes» gives «box» once «boxe» is
    // unknown, «cities» gives «city». A double s is not an ending, so «glass» is not cut to
    // «glas».
    QString stem;
    if (!word.endsWith(QLatin1String("ss")) && isKnown(word.chopped(1)))
        stem = word.chopped(1);
    else if ((word.endsWith(QLatin1String("'s"))
              || (word.size() > 4 && word.endsWith(QLatin1String("es")) && !word.endsWith(QLatin1String("ies"))))
             && isKnown(word.chopped(2)))
        stem = word.chopped(2);
    else if (word.size() >= 5 && word.endsWith(QLatin1String("ies")) && isKnown(word.chopped(3) + u'y'))
        stem = word.chopped(3) + u'y';
    else
        return {};
    // If the stem has no phonemes, appendS passes the absence on and the caller sees nothing
    // found.
    const LexiconResult entry = lookupEntry(stem, tag, stress, context);
    return {appendS(entry.phonemes), entry.rating};
}

LexiconResult Lexicon::stemEd(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                              const std::optional<TokenContext>& context) const
{
    if (word.size() < 4 || !word.endsWith(u'd'))
        return {};
    // «baked» loses d to give «bake»; «walked» loses ed because «walke» is unknown. Words in eed
    // may lose only the d, as «agreed» to «agree».
    QString stem;
    if (!word.endsWith(QLatin1String("dd")) && isKnown(word.chopped(1)))
        stem = word.chopped(1);
    else if (word.size() >= 5 && word.endsWith(QLatin1String("ed")) && !word.endsWith(QLatin1String("eed"))
             && isKnown(word.chopped(2)))
        stem = word.chopped(2);
    else
        return {};
    const LexiconResult entry = lookupEntry(stem, tag, stress, context);
    return {appendEd(entry.phonemes), entry.rating};
}

LexiconResult Lexicon::stemIng(const QString& word, std::optional<NLTag> tag, std::optional<double> stress,
                               const std::optional<TokenContext>& context) const
{
    if (word.size() < 5 || !word.endsWith(QLatin1String("ing")))
        return {};
    static const auto doubled = makeRegularExpression(QStringLiteral("([bcdgklmnprstvxz])\\1ing$|cking$"));
    // Tried in turn: «walking» to «walk», «making» to «make», then «running» to «run» and
    // «panicking» to «panic», where the doubled consonant or added k goes too.
    QString stem;
    if (word.size() > 5 && isKnown(word.chopped(3)))
        stem = word.chopped(3);
    else if (isKnown(word.chopped(3) + u'e'))
        stem = word.chopped(3) + u'e';
    else if (word.size() >= 6 && doubled && doubled->containsMatch(word) && isKnown(word.chopped(4)))
        stem = word.chopped(4);
    else
        return {};
    const LexiconResult entry = lookupEntry(stem, tag, stress, context);
    return {appendIng(entry.phonemes), entry.rating};
}

std::optional<QString> Lexicon::appendS(const std::optional<QString>& phonemes) const
{
    if (!phonemes || phonemes->isEmpty())
        return std::nullopt;
    // The ending follows the last sound: kˈæt takes s, dˈɔɡ takes z, and hissing sounds need a
    // vowel before the z. That vowel differs by dialect, as the British inventory has no ᵻ.
    const QString last = lastCharacter(*phonemes);
    if (last.size() == 1 && QStringLiteral("ptkfθ").contains(last))
        return *phonemes + u's';
    if (last.size() == 1 && QStringLiteral("szʃʒʧʤ").contains(last))
        return *phonemes + (british ? QStringLiteral("ɪz") : QStringLiteral("ᵻz"));
    return *phonemes + u'z';
}

std::optional<QString> Lexicon::appendEd(const std::optional<QString>& phonemes) const
{
    if (!phonemes || phonemes->isEmpty())
        return std::nullopt;
    // Voiceless sounds other than t take t and most others take d; after d or t a vowel is needed
    // to keep the ending audible.
    const QString last = lastCharacter(*phonemes);
    if (last.size() == 1 && QStringLiteral("pkfθʃsʧ").contains(last))
        return *phonemes + u't';
    if (last == QLatin1String("d"))
        return *phonemes + (british ? QStringLiteral("ɪd") : QStringLiteral("ᵻd"));
    if (last != QLatin1String("t"))
        return *phonemes + u'd';
    const QString stem = phonemes->chopped(1);
    if (british || stem.isEmpty())
        return *phonemes + QStringLiteral("ɪd");
    // American t after one of these vowels becomes a tap: wˈAt gives wˈAɾᵻd, whereas wˈɔnt has n
    // before its t and gives wˈɔntᵻd.
    if (lexiconInventories().usTauVowels.contains(lastCharacter(stem)))
        return stem + QStringLiteral("ɾᵻd");
    return *phonemes + QStringLiteral("ᵻd");
}

std::optional<QString> Lexicon::appendIng(const std::optional<QString>& phonemes) const
{
    if (!phonemes || phonemes->isEmpty())
        return std::nullopt;
    const QString last = lastCharacter(*phonemes);
    // British stems ending in ə or ː get no ing form here, so stemIng reports nothing found for
    // them.
    if (british && (last == QStringLiteral("ə") || last == QStringLiteral("ː")))
        return std::nullopt;
    // The same tap as in appendEd: mˈit becomes mˈiɾɪŋ. The length test ensures a character is
    // left before the t.
    if (!british && last == QLatin1String("t") && phonemes->size() >= 2
        && lexiconInventories().usTauVowels.contains(lastCharacter(phonemes->chopped(1))))
        return phonemes->chopped(1) + QStringLiteral("ɾɪŋ");
    return *phonemes + QStringLiteral("ɪŋ");
}

// Folds detailed tags into the family keys lookupEntry searches for, so VBD is looked up as VERB.
// XX covers a missing tag and everything else; an entry without that key falls to DEFAULT.
QString Lexicon::parentTag(std::optional<NLTag> tag, const QString& word)
{
    if (!tag)
        return QStringLiteral("XX");
    const QString penn = pennTagForNLTag(tag, word);
    if (penn.startsWith(QLatin1String("VB")))
        return QStringLiteral("VERB");
    if (penn.startsWith(QLatin1String("NN")))
        return QStringLiteral("NOUN");
    if (penn.startsWith(QLatin1String("ADV")) || penn.startsWith(QLatin1String("RB")))
        return QStringLiteral("ADV");
    if (penn.startsWith(QLatin1String("ADJ")) || penn.startsWith(QLatin1String("JJ")))
        return QStringLiteral("ADJ");
    return QStringLiteral("XX");
}

} // namespace lumavoce
