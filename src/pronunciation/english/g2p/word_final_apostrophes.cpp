/*
 * Walks the tokens once, left to right, and decides for each closing single quote not yet given a
 * reading whether it ends a quotation or belongs to the word before it. Whether a quotation is
 * open carries over from mark to mark, so the order of the walk matters. A mark taken as an
 * apostrophe gets empty phonemes, and its word may get an alias; a closing mark is left unchanged.
 */
#include "pronunciation/english/g2p/word_final_apostrophes.h"

#include "pronunciation/english/g2p/token_neighbourhood.h"
#include "pronunciation/english/tokens/english_vocabulary.h"

namespace lumavoce {

using namespace token_neighbourhood;

namespace {

bool isSingleQuote(const MToken& token)
{
    return token.text == QStringLiteral("’") || token.text == QLatin1String("'");
}

bool opensSingleQuotation(const MToken& token)
{
    // The ASCII quote looks the same at both ends, so its tag has to tell which one it is.
    return token.text == QStringLiteral("‘") || (token.text == QLatin1String("'") && token.tag == NLTag::openQuote);
}

// A single quote that closes after `index`: a right quote or apostrophe that is not glued to a
// letter on its right.
bool closesLater(const TokenList& tokens, size_t index)
{
    for (size_t at = index + 1; at < tokens.size(); ++at) {
        if (isSingleQuote(*tokens[at]) && tokens[at]->tag == NLTag::closeQuote)
            return true;
    }
    return false;
}

} // namespace

void readWordFinalApostrophes(const TokenList& tokens)
{
    bool open = false;
    for (size_t index = 0; index < tokens.size(); ++index) {
        MToken& mark = *tokens[index];
        if (mark.phonemes || mark._.alias)
            continue;
        if (opensSingleQuotation(mark)) {
            open = true;
            continue;
        }
        if (!isSingleQuote(mark) || mark.tag != NLTag::closeQuote)
            continue;
        MToken* word = index > 0 ? tokens[index - 1] : nullptr;
        const bool glued = word && word->whitespace.isEmpty() && isWord(*word) && word->text.back().isLetter();
        if (!glued) {
            open = false;
            continue;
        }
        const MToken* next = wordAfter(tokens, index);
        // In «‘the dogs’ bowls are empty’» the mark after «dogs» passes every test and leaves the
        // quotation open; the last one follows a «y» and closes it.
        const bool pluralBeforeWord = word->text.back().toLower() == u's' && !mark.whitespace.isEmpty() && next
            && !isCapitalised(next->text) && closesLater(tokens, index);
        if (open && !pluralBeforeWord) {
            open = false;
            continue;
        }
        mark.phonemes = QString();
        mark._.rating = 4;
        // The alias takes an ASCII apostrophe even for a curly mark; a reading already set on the
        // word is kept.
        if (!word->_.alias && !word->phonemes && isLettersOrApostrophes(word->text))
            word->_.alias = word->text + u'\'';
    }
}

} // namespace lumavoce
