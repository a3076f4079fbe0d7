#pragma once

// Cuts a Mandarin pronunciation into chunks a Kokoro voice reads in one run: whole words with the
// punctuation and space after them, each chunk within the phoneme limit, ended preferably at a
// sentence mark, else at a clause mark, else as late as the limit allows.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "speech/mandarin/mandarin_frontend.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace lumavoce {

using MandarinChunkFailure = std::variant<MandarinSpeechChunkError, CancellationError>;

namespace MandarinSpeechChunks {

inline constexpr qsizetype maximumLimit = 510;

// A running phone count that can be carried from one piece of text to the next: white space
// counts one symbol only between two other symbols.
struct PhoneCount {
    qsizetype count = 0;
    bool pendingSpace = false;
};
PhoneCount countPhones(QStringView text, PhoneCount state = {});

// The last scalar of `text` that is neither white space nor a closing mark.
std::optional<char32_t> lastMarkScalar(QStringView text);

// The chunks, in order, covering the whole text and phoneme string. invalidLimit outside 1...510,
// invalidMapping for spans that do not tile both, indivisibleSpanExceedsLimit for a word too long
// alone, chunkWithoutPronunciation when nothing is spoken.
Result<QList<MandarinSpeechChunk>, MandarinChunkFailure> makeChunks(const MandarinPronunciation& pronunciation,
                                                                    qsizetype limit,
                                                                    const CancellationToken& token = {});

} // namespace MandarinSpeechChunks
} // namespace lumavoce
