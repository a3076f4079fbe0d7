#pragma once

// What the reading stages ask about a token's neighbours in the tagged text, before
// retokenisation: the tokens are the tagger's words and marks in text order, so the token before
// a word is the word or mark that stood before it.

#include "pronunciation/english/tokens/m_token.h"

#include <QString>

#include <initializer_list>

namespace lumavoce::token_neighbourhood {

// Holds a letter or a digit and is no punctuation.
bool isWord(const MToken& token);
// «.», «!», «?» or «…» that still reads as a pause (a silenced abbreviation stop does not).
bool isSentenceEnd(const MToken& token);
// A mark that opens a quotation or a parenthesis.
bool isOpening(const MToken& token);
// A mark that closes a quotation or a parenthesis.
bool isClosing(const MToken& token);
// The text starts with an upper-case letter.
bool isCapitalised(const QString& text);
// The text starts with a digit.
bool startsWithDigit(const QString& text);
// The token's text in lower case, with ’ as '.
QString lowered(const MToken& token);
bool isOneOf(const QString& word, std::initializer_list<const char*> words);

// Nothing but opening marks stands between the token and the text's start or a sentence end.
bool startsSentence(const TokenList& tokens, size_t index);

// The word right before / after the token, or null where a mark or the text's edge stands.
const MToken* wordBefore(const TokenList& tokens, size_t index);
const MToken* wordAfter(const TokenList& tokens, size_t index);
// The word before the token, passing over adverbs such as «never» or «already»; null where a
// mark or the text's edge stands first.
const MToken* wordBeforeAdverbs(const TokenList& tokens, size_t index);

// The range of the sentence that holds the token: [first, last] token indices.
struct SentenceSpan {
    size_t first = 0;
    size_t last = 0;
};
SentenceSpan sentenceAround(const TokenList& tokens, size_t index);

} // namespace lumavoce::token_neighbourhood
