#pragma once

// The one error of the Japanese pronunciation front end (text normalisation, analysis, kana
// reading, chunking). It is declared here, below the front end, because the pack Kokoro engine
// classifies it. It carries no message of its own: users see the engine's failure reason.

#include <cstdint>

namespace lumavoce {

enum class JapaneseFrontendError : std::uint8_t {
    unavailable,         // nothing prepared after preparing
    unsafeAsset,         // a pack file is a link, not a regular file, hard-linked or of another size
    invalidAsset,        // a pack file failed its digest, did not decode, or the analyser refused it
    inputTooLong,        // the text is longer than one front-end call may take
    unsupportedText,     // the text holds characters the front end cannot read
    invalidTokenization, // the analysis does not cover the text exactly
    unsupportedReading,  // a morpheme has no reading the kana rules can turn into phonemes
    invalidChunks,       // the phonemes cannot be cut into chunks a voice reads in one run
};

} // namespace lumavoce
