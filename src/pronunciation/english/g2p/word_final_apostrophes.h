#pragma once

// A right single quote («’») or an ASCII apostrophe glued to the end of a word is either the
// word's own apostrophe («the dogs’ bowls», «goin’») or the close of a single quotation
// («‘full,’», «‘the end’»). It closes a quotation only while one is open, and not after a plural
// («‘the dogs’ bowls are empty’») when a word follows and the quotation closes later on. As an
// apostrophe it is silent and the word is looked up with it («dogs'» reads as «dog's»); as a
// closing mark it stays punctuation and maps to a closing quote.

#include "pronunciation/english/tokens/m_token.h"

namespace lumavoce {

void readWordFinalApostrophes(const TokenList& tokens);

} // namespace lumavoce
