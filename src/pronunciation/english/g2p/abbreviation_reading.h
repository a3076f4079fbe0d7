#pragma once

// Known abbreviations in the tagged tokens, read before retokenisation.
//
// The full stop that closes one («Mr.», «St.», «e.g.», «etc.», «vs.», «No. 5», «Jan.») is read
// silently, so the voice makes no sentence pause in the middle of «Mr. Hale», unless the sentence
// really ends there: at the text's end, or, after an abbreviation that may close a sentence
// («etc.», «U.S.», a month, «St.» as a street), before a capitalised word. Where the
// abbreviation's own entry would mislead, it takes the word it stands for as its alias: «Dr.»
// before a capitalised name is «doctor», «St.» before a name «saint» and after one «street»,
// «No.» before a number «number», a month beside a number its full name; letter groups such as
// «e.g.» keep their stops so that the lexicon reads them letter by letter.

#include "pronunciation/english/tokens/m_token.h"

namespace lumavoce {

void readAbbreviations(const TokenList& tokens);

} // namespace lumavoce
