#pragma once

// The first token list of a pipeline call: the tagger's ranges become tokens with their
// attribute records, whitespace between tokens becomes one " " on the token before it, and the
// preprocessing features are applied to the tokens they cover.

#include "foundation/result.h"
#include "platform/language/lexical_class_tagger.h"
#include "pronunciation/english/tokens/english_g2p_error.h"
#include "pronunciation/english/tokens/m_token.h"
#include "pronunciation/english/tokens/text_preprocessing.h"

#include <QString>

#include <vector>

namespace lumavoce {

// Sets the tagger's text (so one tagger tokenises one text at a time) and makes the tokens in
// `store`. A tagging that cannot be turned into tokens (overlapping, empty or out-of-range
// ranges; visible text and no token) fails with unresolvedToken.
Result<TokenList, EnglishG2PError> tokenize(LexicalClassTagger& tagger, TokenStore& store, const QString& text,
                                            const std::vector<PreprocessFeature>& features);

} // namespace lumavoce
