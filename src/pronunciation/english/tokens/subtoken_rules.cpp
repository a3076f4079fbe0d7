/*
 * Cuts a word into subtokens, judges subtokens by their neighbours and maps punctuation to what
 * the voice reads. The tests that take a position read the whitespace stored on the tokens as well
 * as their text, so they give meaningful answers only once that whitespace is set.
 * spaceAroundJoiner changes it in place, after which the same joiner no longer counts as glued.
 * The vocabulary's pattern and character sets are shared and only read here.
 */
#include "pronunciation/english/tokens/subtoken_rules.h"

#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "pronunciation/english/tokens/english_vocabulary.h"

namespace lumavoce {

namespace {

const QString& joiners()
{
    static const QString characters = QStringLiteral("_'-\u2010\u2011\u2018\u2019@/\\=+%#$");
    return characters;
}

// First scalar of the text's first / last character; absent for the empty text.
std::optional<char32_t> firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return scalarAt(text, 0);
}

std::optional<char32_t> lastCharacter(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Steps back to where the last composed character starts, so an "e" followed by a combining
    // accent gives the "e" and not the accent, and a surrogate pair is read whole.
    return scalarAt(text, composedCharacterAt(text, text.size() - 1).location);
}

bool isLetterAt(const std::optional<char32_t>& scalar)
{
    return scalar && isLetter(*scalar);
}

bool isLetterOrNumber(char32_t scalar)
{
    return isLetter(scalar) || hasNumericType(scalar);
}

bool isIn(const QString& characters, char32_t scalar)
{
    // The range check comes first because the cast keeps only 16 bits: U+1002D would be cut to
    // U+002D and pass for a hyphen.
    return scalar <= 0xFFFF && characters.contains(QChar(char16_t(scalar)));
}

bool isGluedBetweenLetters(qsizetype position, const TokenList& tokens, const QString& glue)
{
    // A glued character needs a neighbour on both sides, so the first and last tokens never
    // qualify.
    if (position <= 0 || position >= qsizetype(tokens.size()) - 1)
        return false;
    const MToken& token = *tokens[position];
    const MToken& before = *tokens[position - 1];
    if (token.text.size() != 1 || !glue.contains(token.text.front()))
        return false;
    // A token's whitespace is what follows it, so the gap on the left is stored on the token
    // before and the gap on the right on the joiner itself.
    if (!before.whitespace.isEmpty() || !token.whitespace.isEmpty())
        return false;
    return isLetterAt(lastCharacter(before.text)) && isLetterAt(firstCharacter(tokens[position + 1]->text));
}

// Texts the pattern always leaves whole, told without running it: one character, plain ASCII
// digits, or ASCII letters in one of the three plain cases («word», «Word», «WORD»); any other
// mix of cases can split («camelCase», «ABc»).
bool staysWhole(const QString& text)
{
    // A lone surrogate is no whole character, so it is left to the pattern.
    if (text.size() == 1)
        return !text.front().isSurrogate();
    bool digits = true;
    bool lower = true;
    bool upper = true;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        const bool isLower = unit >= u'a' && unit <= u'z';
        const bool isUpper = unit >= u'A' && unit <= u'Z';
        digits = digits && unit >= u'0' && unit <= u'9';
        // A capital is allowed at the first position only. «Word» keeps `lower` true to the end,
        // while «ABc» loses it at "B" and loses `upper` at "c", so it goes on to the pattern.
        lower = lower && (isLower || (index == 0 && isUpper));
        upper = upper && isUpper;
    }
    return digits || lower || upper;
}

} // namespace

Result<QStringList, EnglishG2PError> subtokenize(const QString& text)
{
    // The empty text has to be kept out: the flags in staysWhole start true, so it would come back
    // as a list with one empty piece.
    if (!text.isEmpty() && staysWhole(text))
        return QStringList{text};
    const auto& pattern = englishVocabulary().subtokenPattern;
    if (!pattern)
        return fail(EnglishG2PError::unresolvedToken);
    QStringList pieces;
    qsizetype expected = 0;
    bool ok = true;
    pattern->forEachMatch(text, [&](const RegularExpressionMatch& match) {
        const TextRange range = match.range();
        // Each match must start exactly where the one before ended. A gap, an overlap or an empty
        // match means that the pieces would not add up to the text.
        if (range.isEmpty() || range.location != expected || range.end() > text.size()) {
            ok = false;
            return false;
        }
        const QString piece = match.text();
        expected = range.end();
        bool split = false;
        // A stop with digits is cut in two only after a letter. With «v» already in the list, ".5"
        // becomes "." and "5"; at the start of the text the list is empty and ".5" stays whole.
        if (piece.startsWith(QLatin1Char('.')) && composedCharacterCount(piece) > 1 && !pieces.isEmpty()
            && isLetterAt(lastCharacter(pieces.back()))) {
            split = true;
            forEachComposedCharacter(piece.mid(1), [&](TextRange character) {
                // The ranges count from the second unit of the piece, hence the + 1. The first
                // character without a numeric type clears `split` and ends the walk.
                split = hasNumericType(scalarAt(piece, character.location + 1));
                return split;
            });
        }
        if (split) {
            pieces << QStringLiteral(".") << piece.mid(1);
        } else {
            pieces << piece;
        }
        return true;
    });
    // Also catches a tail that no match reached.
    if (!ok || expected != text.size() || (pieces.isEmpty() && !text.isEmpty()))
        return fail(EnglishG2PError::unresolvedToken);
    return pieces;
}

bool isHyphenBetweenLetters(qsizetype position, const TokenList& tokens)
{
    return isGluedBetweenLetters(position, tokens, QStringLiteral("-\u2010\u2011"));
}

bool isApostropheBetweenLetters(qsizetype position, const TokenList& tokens)
{
    return isGluedBetweenLetters(position, tokens, QStringLiteral("'\u2018\u2019"));
}

// Takes the position of the first part and expects the hyphen and the second part in the next two
// tokens. Case counts: «Re-sign» passes, «RE-sign» and «re-Sign» do not.
bool isReHyphenWord(qsizetype position, const TokenList& tokens)
{
    const qsizetype count = qsizetype(tokens.size());
    if (position < 0 || position + 2 >= count)
        return false;
    const MToken& first = *tokens[position];
    if ((first.text != QLatin1String("re") && first.text != QLatin1String("Re")) || isNamedEntityTag(first.tag))
        return false;
    if (!isHyphenBetweenLetters(position + 1, tokens))
        return false;
    const MToken& second = *tokens[position + 2];
    static const QStringList secondParts = {QStringLiteral("sign"), QStringLiteral("cover"), QStringLiteral("enter"),
                                            QStringLiteral("read")};
    if (!secondParts.contains(second.text))
        return false;
    // With no space in front, the token before decides whether a longer word is running. An
    // opening bracket, as in «(re-sign», is no obstacle; a letter, number, joiner or full stop is.
    if (position > 0 && tokens[position - 1]->whitespace.isEmpty()) {
        if (const auto last = lastCharacter(tokens[position - 1]->text)) {
            if (isLetterOrNumber(*last) || isIn(joiners(), *last) || *last == U'.')
                return false;
        }
    }

    const qsizetype secondIndex = position + 2;
    if (secondIndex == count - 1 || !second.whitespace.isEmpty())
        return true;
    const MToken& next = *tokens[secondIndex + 1];
    const auto nextFirst = firstCharacter(next.text);
    if (!nextFirst)
        return true;
    if (isLetterOrNumber(*nextFirst) || isIn(joiners(), *nextFirst))
        return false;
    // Other punctuation, such as a comma, ends the word at once. A full stop is undecided, since
    // it may close a sentence or sit inside a longer name.
    if (*nextFirst != U'.')
        return true;
    // After a full stop: the word ends there unless a letter or number is glued on.
    const qsizetype stopIndex = secondIndex + 1;
    if (stopIndex == count - 1 || !next.whitespace.isEmpty())
        return true;
    const auto afterStop = firstCharacter(tokens[stopIndex + 1]->text);
    return !(afterStop && isLetterOrNumber(*afterStop));
}

bool isNumberLike(const QString& text)
{
    const QString rest = text.startsWith(QLatin1Char('-')) ? text.mid(1) : text;
    if (rest.isEmpty())
        return false;
    bool anyNumeric = false;
    bool valid = true;
    int stops = 0;
    forEachComposedCharacter(rest, [&](TextRange character) {
        const char32_t scalar = scalarAt(rest, character.location);
        const bool single = character.length == 1;
        // Commas are passed over wherever they stand, so «1,,2» is accepted. A comma or stop with
        // a combining mark is longer than one unit and fails at the numeric test.
        if (single && scalar == U',') {
        } else if (single && scalar == U'.') {
            ++stops;
        } else if (hasNumericType(scalar)) {
            anyNumeric = true;
        } else {
            valid = false;
        }
        return valid;
    });
    // «-1,234.5» has digits and one stop and passes; «1.2.3» fails with two stops, and «,» fails
    // for want of a digit.
    return valid && anyNumeric && stops <= 1;
}

void spaceAroundJoiner(qsizetype position, const TokenList& tokens)
{
    const qsizetype count = qsizetype(tokens.size());
    if (position < 0 || position >= count)
        return;
    // The space before the joiner belongs to the preceding token. Tokens are shared by pointer, so
    // other lists that hold them see the change.
    if (position > 0 && tokens[position - 1]->whitespace.isEmpty())
        tokens[position - 1]->whitespace = QStringLiteral(" ");
    if (position < count - 1 && tokens[position]->whitespace.isEmpty())
        tokens[position]->whitespace = QStringLiteral(" ");
}

// A character that is in more than one set takes the first branch that fits, so the order of the
// tests matters. Text made of brackets alone gives an empty string, which is a valid result and
// differs from an absent one.
std::optional<QString> mapPunctuation(const QString& text)
{
    const EnglishVocabulary& vocabulary = englishVocabulary();
    QString mapped;
    bool valid = true;
    forEachComposedCharacter(text, [&](TextRange range) {
        const QStringView character = QStringView(text).mid(range.location, range.length);
        if (vocabulary.bracketCharacters.contains(character)) {
        } else if (vocabulary.hyphenCharacters.contains(character)) {
            mapped += QChar(0x2014);
        } else if (character.size() == 1 && vocabulary.quoteCharacterMap.contains(character.front())) {
            mapped += vocabulary.quoteCharacterMap.value(character.front());
        } else if (character == QStringView(u"\uFF1A")) {
            mapped += QLatin1Char(':');
        } else if (vocabulary.punctuationCharacters.contains(character)) {
            mapped += character;
        } else {
            // One character that fits no branch discards the whole result, including what was
            // already mapped.
            valid = false;
        }
        return valid;
    });
    return valid ? std::optional<QString>(mapped) : std::nullopt;
}

} // namespace lumavoce
