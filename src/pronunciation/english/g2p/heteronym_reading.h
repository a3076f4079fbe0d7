#pragma once

// Heteronyms read by their use in the sentence, before retokenisation.
//
// The dictionaries hold one reading for most of these words («read» is «red» in the American
// one and «reed» in the British one), and a tagged entry for a few («record», «present»,
// «object», «close», «minute»), which only helps where the tagger gave the right class. This
// stage looks at the words around each heteronym (what governs a verb, a determiner before a
// noun, the tense of the sentence, a set phrase such as «lead pipe») and settles its use. The
// token then takes its phonemes from the lexicon: the tagged entry under the class of that use,
// or the entry of a word the dictionaries read with that sound in both dialects (past «read» as
// «red», the metal «lead» as «led», the verb «live» as «liv»), with the plural or past ending
// added as the lexicon adds it.

#include "pronunciation/english/tokens/m_token.h"

namespace lumavoce {

class Lexicon;

void chooseHeteronymReadings(const TokenList& tokens, const Lexicon& lexicon);

} // namespace lumavoce
