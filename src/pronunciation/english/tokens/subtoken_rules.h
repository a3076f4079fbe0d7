#pragma once

// The rules retokenisation relies on: cutting a word into subtokens, three tests on a subtoken
// and its neighbours, a number-shape test, a whitespace fix-up around joiners and the mapping of
// punctuation characters to the punctuation the voice reads.

#include "foundation/result.h"
#include "pronunciation/english/tokens/english_g2p_error.h"
#include "pronunciation/english/tokens/m_token.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumavoce {

// «v.5» gives «v», «.», «5»; «1.5» and a leading «.5» stay whole. Fails with unresolvedToken
// when the pieces do not tile the text.
Result<QStringList, EnglishG2PError> subtokenize(const QString& text);

// A one-character word hyphen glued between two letters («well-known»).
bool isHyphenBetweenLetters(qsizetype position, const TokenList& tokens);
// A one-character apostrophe glued between two letters («rock'n»).
bool isApostropheBetweenLetters(qsizetype position, const TokenList& tokens);
// «re-sign», «re-cover», «re-enter», «re-read» (first part «re» or «Re») as a word of its own.
bool isReHyphenWord(qsizetype position, const TokenList& tokens);
// Digits with "," and at most one ".", after an optional leading "-" («-1,234.5»).
bool isNumberLike(const QString& text);
// Gives the token before `position` and the token at it a space where they have none (the
// first token gets none before it, the last none after it).
void spaceAroundJoiner(qsizetype position, const TokenList& tokens);
// Brackets dropped, dashes to «—», quotes to curly double quotes, «：» to «:», other punctuation
// kept; absent when a character is no punctuation.
std::optional<QString> mapPunctuation(const QString& text);

} // namespace lumavoce
