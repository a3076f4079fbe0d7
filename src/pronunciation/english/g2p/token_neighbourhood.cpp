/*
 * Answers what stands around a token by looking outward from an index in the list, without
 * changing any token. The word lookups give null when the neighbour is no word, so punctuation
 * blocks them, while the sentence scans run on to a sentence end or the list's edge. Wordhood
 * rests on the tag and the first character, a sentence end on the text and the phonemes. Returned
 * pointers refer to the list's own tokens.
 */
#include "pronunciation/english/g2p/token_neighbourhood.h"

#include "platform/text/unicode_properties.h"
#include "pronunciation/english/tokens/english_vocabulary.h"

namespace lumavoce::token_neighbourhood {

namespace {

// At most this many adverbs are passed over between a verb and what governs it.
constexpr int adverbReach = 3;

bool isAdverb(const MToken& token)
{
    if (token.tag == NLTag::adverb)
        return true;
    // Catches the listed words when they carry some other tag.
    return isOneOf(lowered(token),
                   {"not", "never", "also", "just", "already", "always", "often", "still", "ever", "only", "even",
                    "really", "once", "rarely", "seldom", "usually", "sometimes"});
}

} // namespace

bool isWord(const MToken& token)
{
    if (token.text.isEmpty() || isPunctuationTag(token.tag))
        return false;
    // Read as a whole scalar, so that a letter stored as a surrogate pair counts too.
    const char32_t first = scalarAt(token.text, 0);
    return isLetter(first) || hasNumericType(first);
}

bool isSentenceEnd(const MToken& token)
{
    if (token.phonemes && token.phonemes->isEmpty())
        return false;
    return token.text == QLatin1String(".") || token.text == QLatin1String("!") || token.text == QLatin1String("?")
        || token.text == QStringLiteral("…") || token.text == QLatin1String("...");
}

bool isOpening(const MToken& token)
{
    return token.tag == NLTag::openQuote || token.tag == NLTag::openParenthesis;
}

bool isClosing(const MToken& token)
{
    return token.tag == NLTag::closeQuote || token.tag == NLTag::closeParenthesis;
}

bool isCapitalised(const QString& text)
{
    return !text.isEmpty() && text.front().isUpper();
}

bool startsWithDigit(const QString& text)
{
    return !text.isEmpty() && text.front().isDigit();
}

QString lowered(const MToken& token)
{
    QString lower = token.text.toLower();
    lower.replace(QChar(0x2019), QLatin1Char('\''));
    return lower;
}

bool isOneOf(const QString& word, std::initializer_list<const char*> words)
{
    // The match is exact and case-sensitive, so text from a token should go through lowered()
    // first.
    for (const char* candidate : words) {
        if (word == QLatin1String(candidate))
            return true;
    }
    return false;
}

bool startsSentence(const TokenList& tokens, size_t index)
{
    for (size_t at = index; at > 0; --at) {
        const MToken& before = *tokens[at - 1];
        if (isOpening(before))
            continue;
        return isSentenceEnd(before);
    }
    return true;
}

const MToken* wordBefore(const TokenList& tokens, size_t index)
{
    // An index equal to the list's size is accepted and asks about the last token.
    if (index == 0 || index > tokens.size())
        return nullptr;
    const MToken* before = tokens[index - 1];
    return isWord(*before) ? before : nullptr;
}

const MToken* wordAfter(const TokenList& tokens, size_t index)
{
    if (index + 1 >= tokens.size())
        return nullptr;
    const MToken* after = tokens[index + 1];
    return isWord(*after) ? after : nullptr;
}

const MToken* wordBeforeAdverbs(const TokenList& tokens, size_t index)
{
    size_t at = index;
    // Runs once more than the reach: from «gone» in «had not really ever gone», three adverbs are
    // passed and the fourth look returns «had». A fourth adverb in a row gives null.
    for (int passed = 0; passed <= adverbReach; ++passed) {
        const MToken* before = wordBefore(tokens, at);
        if (!before || !isAdverb(*before))
            return before;
        --at;
    }
    return nullptr;
}

SentenceSpan sentenceAround(const TokenList& tokens, size_t index)
{
    // An end mark belongs to the sentence it closes: in «Go . Stay .» index 1 gives [0, 1] and
    // index 2 gives [2, 3].
    SentenceSpan span{index, index};
    while (span.first > 0 && !isSentenceEnd(*tokens[span.first - 1]))
        --span.first;
    while (span.last + 1 < tokens.size() && !isSentenceEnd(*tokens[span.last]))
        ++span.last;
    return span;
}

} // namespace lumavoce::token_neighbourhood
