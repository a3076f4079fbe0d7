#pragma once

// Packs the per-token phoneme strings of a segment into chunks of at most `limit` scalars, one
// model run each. Strings with word content start speech units (punctuation stays with the unit
// before it); a chunk ends after its last sentence break, else its last clause break, else the
// last unit that fits. Chunks rejoined with single spaces equal the strings joined so.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "pronunciation/languages/lexical/goruut_lexicon.h"

#include <QStringList>

#include <variant>

namespace lumavoce {

using GoruutChunkFailure = std::variant<OptionalSpeechError, CancellationError>;

Result<QStringList, GoruutChunkFailure> joinGoruutChunks(const QStringList& strings, qsizetype limit,
                                                         const QSet<char32_t>& allowed, const CancellationToken& token);

} // namespace lumavoce
