/*
 * Handles the pieces a word was split into: it settles whether they are read apart or as one word,
 * evens out their stresses and folds them into a single token. resolveTokens edits the pieces in
 * place, and the prespace flags it sets decide where mergeTokens puts spaces in the joined
 * phonemes, so it has to run first for them to count. futureToContext carries what the word on the
 * left needs to know, and canFallback says whether a text may go to the speller. These functions
 * keep no state between calls.
 */
#include "pronunciation/english/g2p/english_g2p.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "pronunciation/english/tokens/character_walk.h"

#include <algorithm>
#include <set>

namespace lumavoce {

namespace {

const QString primaryStress = QStringLiteral("ˈ");
// Symbols that stressWeight counts twice. It compares single QChars, so each one must fit in one
// UTF-16 unit.
const QString heavyPhonemes = QStringLiteral("AIOQWYʤʧ");

// Capital letters weigh double.
qsizetype caseScore(const QString& text)
{
    qsizetype score = 0;
    forEachCharacter(text, [&](QStringView character) {
        const QString one = character.toString();
        score += one == lowercased(one) ? 1 : 2;
        return true;
    });
    return score;
}

// The last token's whitespace is left out; mergeTokens carries it over in its own field.
QString joinedText(const TokenList& tokens)
{
    QString text;
    for (size_t i = 0; i < tokens.size(); ++i) {
        text += tokens[i]->text;
        if (i + 1 < tokens.size())
            text += tokens[i]->whitespace;
    }
    return text;
}

} // namespace

// Without `unk` the merged token gets no phonemes, so it can still be looked up as a whole. An
// empty list gives a default token.
MToken EnglishG2P::mergeTokens(const TokenList& tokens, const std::optional<QString>& unk)
{
    MToken merged;
    if (tokens.empty())
        return merged;
    const MToken& first = *tokens.front();
    const MToken& last = *tokens.back();
    merged.text = joinedText(tokens);
    const qsizetype start = first.tokenRange.location;
    // Runs from the start of the first token to the end of the last: pieces at 4 (length 3) and 7
    // (length 2) give start 4, length 5.
    merged.tokenRange =
        TextRange{start, std::max<qsizetype>(0, last.tokenRange.location + last.tokenRange.length - start)};

    // The class comes from the piece with the highest caseScore, the earliest on a tie: «iPhone»
    // scores 7 and beats «cases» with 5. Starting at -1 lets even an empty text supply a tag.
    qsizetype bestScore = -1;
    for (const MToken* token : tokens) {
        const qsizetype score = caseScore(token->text);
        if (score > bestScore) {
            bestScore = score;
            merged.tag = token->tag;
        }
    }
    merged.whitespace = last.whitespace;
    if (unk) {
        QString phonemes;
        for (const MToken* token : tokens) {
            // An unresolved piece gets no space before its marker, and a space is never doubled or
            // put at the front.
            if (token->_.prespace && !phonemes.isEmpty() && !phonemes.back().isSpace() && token->phonemes)
                phonemes += u' ';
            phonemes += token->phonemes.value_or(*unk);
        }
        merged.phonemes = phonemes;
    }
    merged.start_ts = first.start_ts;
    merged.end_ts = last.end_ts;

    Underscore& u = merged._;
    u.is_head = first._.is_head;
    u.prespace = first._.prespace;
    std::set<double> stresses;
    std::optional<QString> currency;
    std::set<QChar> flags;
    bool allRated = true;
    std::optional<qint64> rating;
    for (const MToken* token : tokens) {
        if (token->_.stress)
            stresses.insert(*token->_.stress);
        // The greater string by character code wins, so the result does not depend on the order of
        // the pieces.
        if (token->_.currency && (!currency || *token->_.currency > *currency))
            currency = token->_.currency;
        for (const QChar flag : token->_.num_flags)
            flags.insert(flag);
        // The merged rating is the lowest one, and a single unrated piece leaves the whole
        // unrated: 4 and 3 give 3, 4 and none give none.
        if (!token->_.rating)
            allRated = false;
        else
            rating = rating ? std::min(*rating, *token->_.rating) : *token->_.rating;
    }
    // Pieces without a stress are ignored; the others must agree, or the merged token has none.
    if (stresses.size() == 1)
        u.stress = *stresses.begin();
    u.currency = currency;
    for (const QChar flag : flags)
        u.num_flags += flag;
    u.rating = allRated ? rating : std::nullopt;
    return merged;
}

TokenContext EnglishG2P::futureToContext(const TokenContext& context, const std::optional<QString>& phonemes,
                                         const MToken& token)
{
    const EnglishVocabulary& vocabulary = englishVocabulary();
    TokenContext next;
    // Kept when the phonemes are absent or hold no character that decides; otherwise the first
    // vowel, consonant or punctuation mark settles it, punctuation resetting it to unknown.
    next.futureVowel = context.futureVowel;
    if (phonemes) {
        forEachCharacter(*phonemes, [&](QStringView character) {
            if (vocabulary.nonQuotePunctuation.contains(character)) {
                next.futureVowel = std::nullopt;
                return false;
            }
            if (vocabulary.vowelPhonemes.contains(character)) {
                next.futureVowel = true;
                return false;
            }
            if (vocabulary.consonantPhonemes.contains(character)) {
                next.futureVowel = false;
                return false;
            }
            return true;
        });
    }
    // Judged from this token alone, never inherited from the old context.
    next.futureTo = token.text == QLatin1String("to") || token.text == QLatin1String("To")
        || (token.text == QLatin1String("TO") && (token.tag == NLTag::particle || token.tag == NLTag::preposition));
    return next;
}

bool EnglishG2P::canFallback(const MToken& token)
{
    if (token._.alias || token.text.isEmpty())
        return false;
    bool letters = true;
    forEachCharacter(token.text, [&](QStringView character) {
        // Apostrophes are passed over, so «don't» qualifies, while «mp3» stops at the digit.
        if (character == u"'" || character == u"\u2018" || character == u"\u2019")
            return true;
        letters = isLetter(firstScalarOf(character));
        return letters;
    });
    return letters;
}

qsizetype EnglishG2P::stressWeight(const std::optional<QString>& phonemes)
{
    if (!phonemes)
        return 0;
    qsizetype weight = 0;
    forEachCharacter(*phonemes, [&](QStringView character) {
        // Stress marks count as well: «kˈAt» weighs 1 + 1 + 2 + 1 = 5.
        weight += character.size() == 1 && heavyPhonemes.contains(character.front()) ? 2 : 1;
        return true;
    });
    return weight;
}

void EnglishG2P::resolveTokens(const TokenList& tokens)
{
    const QString text = joinedText(tokens);
    bool prespace = text.contains(u' ') || text.contains(u'/');
    if (!prespace) {
        const CharacterSet& junk = englishVocabulary().subtokenJunkCharacters;
        bool letters = false;
        bool numbers = false;
        bool others = false;
        forEachCharacter(text, [&](QStringView character) {
            if (junk.contains(character))
                return true;
            const char32_t scalar = firstScalarOf(character);
            if (isLetter(scalar))
                letters = true;
            else if (hasNumericType(scalar))
                numbers = true;
            else
                others = true;
            return true;
        });
        // Two kinds of character in one text, as in «mp3», mean the pieces are read apart.
        prespace = int(letters) + int(numbers) + int(others) > 1;
    }
    // The first piece keeps its flag, which concerns the token before the group.
    for (size_t i = 1; i < tokens.size(); ++i)
        tokens[i]->_.prespace = prespace;
    if (prespace)
        return;

    struct Entry {
        bool primary;
        qsizetype weight;
        size_t position;
    };
    // Pieces without phonemes take no part in the balance; `position` leads back to the token once
    // the entries are sorted.
    std::vector<Entry> entries;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const auto& phonemes = tokens[i]->phonemes;
        if (phonemes && !phonemes->isEmpty())
            entries.push_back({phonemes->contains(primaryStress), stressWeight(phonemes), i});
    }
    const auto weaken = [&](size_t position) {
        MToken& token = *tokens[position];
        token.phonemes = Lexicon::applyStress(token.phonemes, -0.5);
    };
    // After a one-character piece, as «e» in «e» + «mail», the second is weakened whatever the
    // stress count.
    if (entries.size() == 2 && composedCharacterCount(tokens[entries[0].position]->text) == 1) {
        weaken(entries[1].position);
        return;
    }
    if (entries.size() < 2)
        return;
    const size_t n = entries.size();
    const size_t stressed =
        size_t(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.primary; }));
    // Up to half the pieces, rounded up, may keep primary stress: two of three pass, three of
    // three do not.
    if (stressed <= (n + 1) / 2)
        return;
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.primary != b.primary)
            return !a.primary;
        return a.weight < b.weight;
    });
    // Pieces without primary stress come first, then the lightest. With three stressed pieces
    // weighing 5, 3 and 4, n / 2 is 1 and only the 3 is weakened.
    for (size_t k = 0; k < n / 2; ++k)
        weaken(entries[k].position);
}

} // namespace lumavoce
