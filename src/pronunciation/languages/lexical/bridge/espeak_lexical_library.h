#pragma once

// The lexical library on espeak-ng: building reads the language's "language.json" through the
// file access (the description must be there), pre-processing is canonical composition and the
// language's lower-casing, and phonemizing asks the process's espeak-ng service for the word in
// the language's voice, with language-switch markers such as "(en)" removed. It answers one
// source piece (the word) and one phoneme piece.
//
// espeak-ng reads its own data folder, not the pack's weights: the pack's "weights4.json.zlib"
// is tested by the folder checks but never read.

#include "pronunciation/languages/lexical/bridge/lexical_library.h"

namespace lumavoce::lexical {

std::unique_ptr<LexicalLibrary> makeEspeakLexicalLibrary(std::shared_ptr<const DiskGetter> files);

} // namespace lumavoce::lexical
