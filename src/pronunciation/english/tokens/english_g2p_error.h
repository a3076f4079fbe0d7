#pragma once

namespace lumavoce {

// Every text the English pipeline cannot turn into tokens or phonemes ends the call with this
// one case; callers need no more detail than "this passage could not be pronounced".
enum class EnglishG2PError {
    unresolvedToken,
};

} // namespace lumavoce
